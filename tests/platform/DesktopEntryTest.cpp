/*
 * Tests the desktop entry reader. fromText parses the text of a desktop file, value and contains
 * look up keys of its [Desktop Entry] group, and execArguments splits the Exec key into the
 * argument list a launcher would run.
 */
#include <gtest/gtest.h>

#include <QString>
#include <QStringList>

#include <string>
#include <vector>

#include "platform/DesktopEntry.h"

namespace tidewell {
namespace {

// Converts to standard strings, so gtest can compare and print whole argument lists.
std::vector<std::string> strings(const QStringList& list)
{
    std::vector<std::string> result;
    for (const QString& item : list) {
        result.push_back(item.toStdString());
    }
    return result;
}

TEST(DesktopEntry, ExecSplitsIntoTheArgumentsALauncherPasses)
{
    // The cases cover several rules. Field codes such as %U, %f and %i are dropped, and %% gives a
    // literal %. \s is a string escape resolved before splitting, so it splits
    // /opt/with\sspace/run into two arguments. A quoted "" still counts as one empty argument.
    const struct {
        const char* exec;  // as written in the file
        std::vector<std::string> arguments;
    } cases[] = {
        {"/usr/bin/editor --new-window %U", {"/usr/bin/editor", "--new-window"}},
        {"editor %f --line=%%1", {"editor", "--line=%1"}},
        {R"("/opt/My Editor/editor" %F)", {"/opt/My Editor/editor"}},
        {R"("/opt/a\\"b/run" "" x)", {"/opt/a\"b/run", "", "x"}},
        {R"(sh -c "echo \\$HOME")", {"sh", "-c", "echo $HOME"}},
        {R"(/opt/with\sspace/run)", {"/opt/with", "space/run"}},
        {"  spaced\targs  ", {"spaced", "args"}},
        {"%i %c %k", {}},
        {"", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.exec);
        const DesktopEntry entry =
            DesktopEntry::fromText(QStringLiteral("[Desktop Entry]\nExec=") + QString::fromUtf8(c.exec) + u'\n');
        EXPECT_EQ(strings(entry.execArguments()), c.arguments);
    }
}

TEST(DesktopEntry, ReadsTheUnlocalisedKeysOfItsOwnGroupOnly)
{
    const DesktopEntry entry = DesktopEntry::fromText(QStringLiteral(
        "# comment\n"
        "[Desktop Action new-window]\n"
        "Exec=/usr/bin/other\n"
        "Icon=action-icon\n"
        "[Desktop Entry]\r\n"
        "Type=Application\r\n"
        "Name[de]=Bearbeiter\n"
        "Name=Editor\n"
        "Icon = editor-icon \n"
        "Comment=line\\none\\\\two\n"
        "Icon=second-icon\n"
        "[Another Group]\n"
        "TryExec=/usr/bin/another\n"));
    EXPECT_EQ(entry.value(QStringLiteral("Type")), QStringLiteral("Application"));
    EXPECT_EQ(entry.value(QStringLiteral("Name")), QStringLiteral("Editor"));
    EXPECT_EQ(entry.value(QStringLiteral("Icon")), QStringLiteral("editor-icon"));
    EXPECT_EQ(entry.value(QStringLiteral("Comment")), QStringLiteral("line\none\\two"));
    // Exec appears only in the action group, so the main entry has no Exec and no arguments.
    EXPECT_FALSE(entry.contains(QStringLiteral("Exec")));
    EXPECT_FALSE(entry.contains(QStringLiteral("TryExec")));
    EXPECT_TRUE(entry.execArguments().isEmpty());

    // A key before any group header belongs to no group and is not read.
    EXPECT_FALSE(DesktopEntry::fromText(QStringLiteral("Type=Application\n")).contains(QStringLiteral("Type")));
}

}  // namespace
}  // namespace tidewell
