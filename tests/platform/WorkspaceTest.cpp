/*
 * Tests Workspace in three areas. It lists the application folders from XDG_DATA_HOME and
 * XDG_DATA_DIRS, and builds a map from installed program paths to the icons of the desktop entries
 * that start them. It answers icon requests only after that map has been built off the GUI thread
 * and iconsChanged has fired. It also hands valid absolute addresses to the shared UrlOpener. The
 * fixture writes programs, desktop entries and a one-directory icon theme into a temporary folder
 * and installs the theme process-wide. environment() points the data folders and PATH at that
 * folder for as long as the returned value lives.
 */
#include <gtest/gtest.h>

#include <QColor>
#include <QDir>
#include <QFileInfo>
#include <QIcon>
#include <QImage>
#include <QSignalSpy>
#include <QUrl>

#include <filesystem>
#include <map>
#include <optional>
#include <string>

#include "platform/Workspace.h"
#include "support/RecordingUrlOpener.h"
#include "support/TestSupport.h"

namespace tidewell {
namespace {

namespace fs = std::filesystem;
using test::ScopedEnv;
using test::TempDir;
using test::writeExecutable;
using test::writeFile;

// Copies the icon map into a std::map, so the comparison does not depend on iteration order and
// failures print readably.
std::map<std::string, std::string> sorted(const Workspace::ApplicationIcons& icons)
{
    std::map<std::string, std::string> result;
    for (auto it = icons.cbegin(); it != icons.cend(); ++it) {
        result.emplace(it.key().toStdString(), it.value().toStdString());
    }
    return result;
}

// Every key line passed in must end with a newline so that entries stay well formed.
std::string entry(const std::string& keys)
{
    return "[Desktop Entry]\nName=Fixture\n" + keys;
}

// Installed programs, their desktop entries in a data home and two data folders, and a small icon
// theme whose icons are each one solid colour. The folders are named through their canonical
// path, so that the paths a lookup gives back are the ones written here.
class WorkspaceTest : public testing::Test {
protected:
    // root_ is derived from dir_, which is valid only because dir_ is declared before root_; the
    // canonical path makes the paths a lookup returns match the ones built with path().
    WorkspaceTest()
        : root_(QFileInfo(QString::fromStdString(dir_.path().string())).canonicalFilePath().toStdString())
    {
        // Nine programs in bin, which environment() makes the whole of PATH.
        for (const char* program : {"tool", "hidden-app", "linked", "wrapped-app", "orphan", "sub-app", "painted",
                                    "later-app", "plain"}) {
            writeExecutable(root_ / "bin" / program, "#!/bin/sh\n");
        }
        // A folder name with a space, reached through the quoted Exec of editor.desktop.
        writeExecutable(root_ / "opt/My Editor/editor", "#!/bin/sh\n");
        writeExecutable(root_ / "opt/real-app", "#!/bin/sh\n");
        // bin/app-link points at opt/real-app; the expected map holds both the link and its
        // target.
        fs::create_symlink(root_ / "opt/real-app", root_ / "bin/app-link");

        const fs::path home = root_ / "data-home/applications";
        const fs::path first = root_ / "data-first/applications";
        const fs::path second = root_ / "data-second/applications";
        // Arguments, field codes and a quoted path with a space.
        writeFile(home / "editor.desktop",
                  entry("Type=Application\nExec=\"" + path("opt/My Editor/editor") +
                        "\" --new-window %U\nIcon=fixture-editor\n"));
        // Shadowed by the entry of the same ID in the data home.
        writeFile(first / "editor.desktop", entry("Type=Application\nExec=" + path("bin/plain") + "\nIcon=shadowed\n"));
        // A bare program name, found on PATH.
        writeFile(first / "tool.desktop", entry("Type=Application\nExec=tool --serve %f\nIcon=fixture-tool\n"));
        // Hidden and NoDisplay do not stop the mapping (hidden-app is expected in the map), but
        // its icon is not in the theme, so the asynchronous test expects no icon for it.
        writeFile(first / "hidden.desktop", entry("Type=Application\nHidden=true\nNoDisplay=true\nExec=" +
                                                  path("bin/hidden-app") + "\nIcon=fixture-hidden\n"));
        // A Link entry is not an application: bin/linked is absent from the expected map.
        writeFile(first / "link.desktop", entry("Type=Link\nExec=" + path("bin/linked") + "\nIcon=fixture-link\n"));
        // `env` is not on PATH here: only the program named by TryExec is mapped.
        writeFile(first / "wrapped.desktop",
                  entry("Type=Application\nTryExec=wrapped-app\nExec=env MODE=1 wrapped-app\nIcon=fixture-wrapped\n"));
        // TryExec names a program that is not installed, so the entry is skipped and bin/orphan
        // stays unmapped.
        writeFile(first / "uninstalled.desktop", entry("Type=Application\nTryExec=not-installed\nExec=" +
                                                       path("bin/orphan") + "\nIcon=fixture-orphan\n"));
        // Without an Icon key bin/plain is not mapped; the shadowed editor entry also names
        // bin/plain, so nothing maps it.
        writeFile(first / "no-icon.desktop", entry("Type=Application\nExec=" + path("bin/plain") + "\n"));
        // An entry in a subfolder is read too: bin/sub-app is expected in the map.
        writeFile(first / "kde/sub.desktop", entry("Type=Application\nExec=" + path("bin/sub-app") + "\nIcon=fixture-sub\n"));
        // An absolute icon path is kept as the path itself rather than as a theme name.
        writeFile(first / "painted.desktop",
                  entry("Type=Application\nExec=" + path("bin/painted") + "\nIcon=" + path("icons/painted.png") + "\n"));
        writeFile(first / "alias.desktop", entry("Type=Application\nExec=app-link\nIcon=fixture-real\n"));
        // missing-program is not on PATH, so this entry adds nothing.
        writeFile(first / "missing.desktop", entry("Type=Application\nExec=missing-program\nIcon=fixture-missing\n"));
        // Later folders add programs but change none that an earlier one mapped.
        writeFile(second / "second.desktop", entry("Type=Application\nExec=tool\nIcon=fixture-later\n"));
        writeFile(second / "only-later.desktop",
                  entry("Type=Application\nExec=" + path("bin/later-app") + "\nIcon=fixture-later\n"));

        // One fixed 16-pixel directory is enough for the 16×16 lookups done in colourOf.
        writeFile(root_ / "theme/tidewell-fixture/index.theme",
                  "[Icon Theme]\nName=Fixture\nDirectories=16x16/apps\n\n[16x16/apps]\nSize=16\nType=Fixed\n");
        saveIcon("theme/tidewell-fixture/16x16/apps/fixture-editor.png", Qt::red);
        saveIcon("theme/tidewell-fixture/16x16/apps/fixture-tool.png", Qt::green);
        // The theme also holds this generic icon, yet the cases expect "no icon" for unmapped
        // programs, so no fallback to it is expected.
        saveIcon("theme/tidewell-fixture/16x16/apps/application-x-executable.png", Qt::blue);
        saveIcon("icons/painted.png", Qt::yellow);
        // These theme settings are process-wide; the destructor restores the values captured in
        // themeName_ and themeSearchPaths_.
        QIcon::setThemeSearchPaths({qpath("theme")});
        QIcon::setThemeName(QStringLiteral("tidewell-fixture"));
    }

    ~WorkspaceTest() override
    {
        QIcon::setThemeName(themeName_);
        QIcon::setThemeSearchPaths(themeSearchPaths_);
    }

    std::string path(const std::string& relative) const { return (root_ / relative).string(); }
    QString qpath(const std::string& relative) const { return QString::fromStdString(path(relative)); }

    void saveIcon(const std::string& relative, Qt::GlobalColor color) const
    {
        fs::create_directories((root_ / relative).parent_path());
        // A solid 16×16 fill, so the centre pixel read by colourOf is the colour given here.
        QImage image(16, 16, QImage::Format_ARGB32);
        image.fill(color);
        ASSERT_TRUE(image.save(qpath(relative)));
    }

    // The workspace's environment: the fixture's data folders and PATH, for as long as it lives.
    struct Environment {
        ScopedEnv dataHome;
        ScopedEnv dataDirs;
        ScopedEnv path;
    };
    Environment environment() const
    {
        return {{"XDG_DATA_HOME", path("data-home")},
                {"XDG_DATA_DIRS", path("data-first") + ":relative/ignored:" + path("data-second")},
                {"PATH", path("bin")}};
    }

    TempDir dir_;
    fs::path root_;
    // Captured when the fixture is built, before the constructor body replaces the theme.
    QString themeName_ = QIcon::themeName();
    QStringList themeSearchPaths_ = QIcon::themeSearchPaths();
};

// A null icon gives no colour; otherwise the centre pixel of a 16×16 pixmap. For example, an icon
// drawn from a Qt::red fill gives #ff0000.
std::optional<QColor> colourOf(const QIcon& icon)
{
    if (icon.isNull()) {
        return std::nullopt;
    }
    return icon.pixmap(QSize(16, 16)).toImage().pixelColor(8, 8);
}

std::string describe(const std::optional<QColor>& colour)
{
    return colour ? colour->name().toStdString() : std::string("no icon");
}

TEST_F(WorkspaceTest, MapsEachInstalledProgramToTheIconOfTheFirstEntryThatStartsIt)
{
    const auto environment = this->environment();
    // Order is the data home first, then the data folders in the order listed, with the relative
    // one left out.
    EXPECT_EQ(Workspace::applicationDirectories(),
              (QStringList{qpath("data-home/applications"), qpath("data-first/applications"),
                           qpath("data-second/applications")}));

    // The static reader takes the folders and the program search folders explicitly, so the result
    // here does not wait on any event loop.
    const auto icons = Workspace::readApplicationIcons(Workspace::applicationDirectories(), {qpath("bin")});
    EXPECT_EQ(sorted(icons), (std::map<std::string, std::string>{
                                 {path("opt/My Editor/editor"), "fixture-editor"},
                                 {path("bin/tool"), "fixture-tool"},
                                 {path("bin/hidden-app"), "fixture-hidden"},
                                 {path("bin/wrapped-app"), "fixture-wrapped"},
                                 {path("bin/sub-app"), "fixture-sub"},
                                 {path("bin/painted"), path("icons/painted.png")},
                                 {path("bin/app-link"), "fixture-real"},
                                 {path("opt/real-app"), "fixture-real"},
                                 {path("bin/later-app"), "fixture-later"},
                             }));
}

TEST_F(WorkspaceTest, AnswersWithApplicationIconsOnlyOnceTheEntriesHaveBeenReadOffTheGuiThread)
{
    const auto environment = this->environment();
    // Built after the environment is set, so its background read sees the fixture's folders.
    Workspace workspace;
    QSignalSpy changed(&workspace, &Workspace::iconsChanged);

    // The index arrives through the event loop, which has not run yet.
    EXPECT_FALSE(workspace.isIconIndexReady());
    // Before the index is ready, even a program known to have an icon gives a null icon.
    EXPECT_EQ(describe(colourOf(workspace.applicationIcon(qpath("bin/tool")))), "no icon");

    // Waits up to five seconds for the signal, which must come exactly once.
    ASSERT_TRUE(changed.wait(5000));
    EXPECT_TRUE(workspace.isIconIndexReady());
    EXPECT_EQ(changed.count(), 1);

    const struct {
        QString path;
        const char* colour;
    } cases[] = {
        {qpath("opt/My Editor/editor"), "#ff0000"},
        {qpath("bin/tool"), "#00ff00"},  // asked again: the earlier answer is not kept
        {QStringLiteral("tool"), "#00ff00"},
        {qpath("bin/painted"), "#ffff00"},
        // An executable of no application, an application whose icon is not in the theme.
        {qpath("bin/plain"), "no icon"},
        {qpath("bin/hidden-app"), "no icon"},
        {QStringLiteral("/nonexistent/program"), "no icon"},
        {QStringLiteral("unknown-name"), "no icon"},
        {QString(), "no icon"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        EXPECT_EQ(describe(colourOf(workspace.applicationIcon(c.path))), c.colour);
    }
}

TEST(WorkspaceLinks, HandsValidAbsoluteAddressesToTheOpenerAndRefusesTheRest)
{
    // The recording opener replaces the shared one for this scope; pointing XDG_DATA_DIRS at an
    // empty folder keeps the icon index empty.
    test::ScopedRecordingUrlOpener opener;
    const TempDir noEntries;
    const ScopedEnv dataDirs("XDG_DATA_DIRS", noEntries.path().string());
    const Workspace workspace;

    EXPECT_TRUE(workspace.openUrl(QUrl(QStringLiteral("https://tidewell.example/releases"))));
    EXPECT_TRUE(workspace.openUrl(QUrl(QStringLiteral("mailto:support@tidewell.example"))));
    for (const QString& refused : {QString(), QStringLiteral("http://[::1"), QStringLiteral("not an address"),
                                   QStringLiteral("//tidewell.example/releases")}) {
        SCOPED_TRACE(refused.toStdString());
        EXPECT_FALSE(workspace.openUrl(QUrl(refused)));
    }
    EXPECT_EQ(opener->opened, (QList<QUrl>{QUrl(QStringLiteral("https://tidewell.example/releases")),
                                           QUrl(QStringLiteral("mailto:support@tidewell.example"))}));

    // The opener's answer becomes openUrl's result, even for an address that is otherwise
    // accepted.
    opener->answer = false;
    EXPECT_FALSE(workspace.openUrl(QUrl(QStringLiteral("https://tidewell.example"))));
}

TEST(WorkspaceLinks, TheRecordingOpenerStandsInOnlyWhileItIsInstalled)
{
    // The shared opener is captured first, so the check after the scope can confirm that it was
    // put back.
    const auto before = UrlOpener::shared();
    {
        test::ScopedRecordingUrlOpener opener;
        EXPECT_EQ(UrlOpener::shared().get(), &opener.opener());
    }
    EXPECT_EQ(UrlOpener::shared(), before);
}

}  // namespace
}  // namespace tidewell
