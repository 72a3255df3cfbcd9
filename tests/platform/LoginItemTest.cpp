/*
 * Tests the login item, which makes the program start at login. It writes an autostart desktop
 * entry, reports a status by reading that entry back, and removes it again. Each test gets a
 * temporary autostart folder and a stub executable. The written file is checked with this file's
 * own readers, entryKeys and parseExec, so the format is judged against the launcher's rules and
 * not against the code under test. Cases cover the keys written, how edited or foreign entries are
 * classed, failures with a reason, quoting of unusual program paths, and the default XDG location.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QString>

#include <map>
#include <optional>
#include <vector>

#include "platform/LoginItem.h"
#include "support/TestSupport.h"

namespace tidewell {
namespace {

namespace fs = std::filesystem;
using test::readFile;
using test::ScopedEnv;
using test::TempDir;
using test::writeExecutable;
using test::writeFile;
using Status = LoginItem::Status;

// Converts a path to the QString form that LoginItem's constructor and entryPath use.
QString qs(const fs::path& path)
{
    return QString::fromStdString(path.string());
}

// The keys of the [Desktop Entry] group of a desktop file (raw values, first one wins).
std::map<std::string, std::string> entryKeys(const std::string& text)
{
    std::map<std::string, std::string> keys;
    bool inGroup = false;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) {
            end = text.size();
        }
        const std::string line = text.substr(start, end - start);
        start = end + 1;
        // Values are not trimmed, so the raw text after '=' is what the tests compare, e.g.
        // "Hidden=false" gives "false".
        if (line.empty() || line[0] == '#') {
            continue;
        }
        if (line[0] == '[') {
            // Any group header ends the previous group; only the exact [Desktop Entry] header
            // starts reading keys again.
            inGroup = line == "[Desktop Entry]";
            continue;
        }
        const size_t equals = line.find('=');
        if (inGroup && equals != std::string::npos) {
            // emplace does nothing for a key already present, which is how the first value wins.
            keys.emplace(line.substr(0, equals), line.substr(equals + 1));
        }
    }
    return keys;
}

// The arguments of an Exec value as a launcher sees them: first the string-value escapes
// (\s \n \t \r \\), then the quoting rules of Exec (reserved characters only inside double
// quotes, where \" \` \$ \\ stand for the character), then %% for a literal %. Absent when the
// value breaks these rules.
std::optional<std::vector<std::string>> parseExec(const std::string& raw)
{
    std::string value;
    for (size_t i = 0; i < raw.size(); ++i) {
        if (raw[i] != '\\') {
            value += raw[i];
            continue;
        }
        // A backslash at the very end escapes nothing, so the value is rejected.
        if (++i == raw.size()) {
            return std::nullopt;
        }
        switch (raw[i]) {
        case 's': value += ' '; break;
        case 'n': value += '\n'; break;
        case 't': value += '\t'; break;
        case 'r': value += '\r'; break;
        case '\\': value += '\\'; break;
        // Any escape other than these five makes the whole value invalid.
        default: return std::nullopt;
        }
    }

    // Outside quotes only a space separates arguments; tab and newline are in the reserved list
    // and are rejected there.
    const std::string reserved = " \t\n\"'\\><~|&;$*?#()`";
    std::vector<std::string> arguments;
    std::optional<std::string> current;
    for (size_t i = 0; i < value.size(); ++i) {
        const char c = value[i];
        // A run of spaces gives no empty arguments, because an argument exists only once a
        // character or an opening quote starts it.
        if (c == ' ') {
            if (current) {
                arguments.push_back(*current);
            }
            current.reset();
        } else if (c == '"') {
            if (current) {
                return std::nullopt;  // a quote in the middle of an argument
            }
            // Starts the argument before reading its content, so "" still yields one empty
            // argument.
            current.emplace();
            for (++i;; ++i) {
                if (i == value.size()) {
                    return std::nullopt;  // unterminated
                }
                if (value[i] == '"') {
                    break;
                }
                if (value[i] == '\\') {
                    // Inside quotes a backslash may only precede one of these four characters,
                    // e.g. \$ gives $, while \a is rejected.
                    if (i + 1 == value.size() || std::string("\"`$\\").find(value[i + 1]) == std::string::npos) {
                        return std::nullopt;
                    }
                    ++i;
                }
                *current += value[i];
            }
            // A closing quote must be followed by a space or the end of the value, so "a"b is
            // rejected.
            if (i + 1 < value.size() && value[i + 1] != ' ') {
                return std::nullopt;
            }
        } else if (reserved.find(c) != std::string::npos) {
            return std::nullopt;  // reserved character outside quotes
        } else {
            if (!current) {
                current.emplace();
            }
            *current += c;
        }
    }
    if (current) {
        arguments.push_back(*current);
    }

    for (std::string& argument : arguments) {
        std::string expanded;
        for (size_t i = 0; i < argument.size(); ++i) {
            if (argument[i] == '%') {
                // A lone % starts a field code, which the written program path must never contain;
                // %% stands for one %, e.g. per%%cent gives per%cent.
                if (i + 1 == argument.size() || argument[i + 1] != '%') {
                    return std::nullopt;  // a field code: the program path must not hold one
                }
                ++i;
            }
            expanded += argument[i];
        }
        argument = expanded;
    }
    return arguments;
}

std::string replaced(std::string text, const std::string& from, const std::string& to)
{
    const size_t at = text.find(from);
    // Fails the test when the pattern is missing, so a case is not left silently unchanged and
    // still expected to behave as edited.
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) {
        text.replace(at, from.size(), to);
    }
    return text;
}

class LoginItemTest : public testing::Test {
protected:
    LoginItemTest()
    {
        // The stub exits 0, so the program path names a real executable file.
        writeExecutable(program_, "#!/bin/sh\nexit 0\n");
    }

    fs::path entry() const { return autostart_ / "tidewell.desktop"; }

    TempDir dir_;
    fs::path autostart_ = dir_ / "config" / "autostart";
    fs::path program_ = dir_ / "bin" / "tidewell";
    // Built from autostart_ and program_, which are declared above it and so are initialised
    // first.
    LoginItem item_{qs(autostart_), qs(program_)};
};

TEST_F(LoginItemTest, RegisterWritesAnEnabledEntryAndUnregisterRemovesIt)
{
    EXPECT_EQ(item_.status(), Status::notRegistered);
    EXPECT_EQ(item_.entryPath(), qs(entry()));

    QString error;
    ASSERT_TRUE(item_.registerItem(&error)) << error.toStdString();
    EXPECT_EQ(item_.status(), Status::enabled);

    const auto keys = entryKeys(readFile(entry()));
    // rfind with position 0 checks that the file starts with the group header.
    EXPECT_EQ(readFile(entry()).rfind("[Desktop Entry]\n", 0), 0u);
    EXPECT_EQ(keys.at("Type"), "Application");
    EXPECT_EQ(keys.at("Name"), "Tidewell");
    EXPECT_EQ(keys.at("Terminal"), "false");
    EXPECT_EQ(keys.at("Hidden"), "false");
    EXPECT_EQ(keys.at("X-GNOME-Autostart-enabled"), "true");
    EXPECT_EQ(keys.at("X-KDE-autostart-after"), "panel");
    EXPECT_EQ(keys.at("X-LXQt-Need-Tray"), "true");
    EXPECT_GT(std::stoi(keys.at("X-GNOME-Autostart-Delay")), 0);
    EXPECT_FALSE(keys.at("Icon").empty());
    EXPECT_FALSE(keys.at("Comment").empty());
    // Exec must parse to exactly one argument, the program path, with no field codes added.
    EXPECT_EQ(parseExec(keys.at("Exec")), std::optional(std::vector<std::string>{program_.string()}));

    // Registering again is fine; the file is replaced through a temporary one, none is left.
    EXPECT_TRUE(item_.registerItem());
    // QDir::Hidden is included, so a leftover dot-named temporary file would also be listed.
    EXPECT_EQ(QDir(qs(autostart_)).entryList(QDir::Files | QDir::Hidden), QStringList{"tidewell.desktop"});

    ASSERT_TRUE(item_.unregisterItem(&error)) << error.toStdString();
    EXPECT_FALSE(fs::exists(entry()));
    EXPECT_EQ(item_.status(), Status::notRegistered);
    EXPECT_TRUE(item_.unregisterItem());  // nothing left to remove is success
}

TEST_F(LoginItemTest, StatusOfEachKindOfEntry)
{
    ASSERT_TRUE(item_.registerItem());
    const std::string ours = readFile(entry());
    // A second real executable, so the "another program" case is rejected because it is a
    // different program, not because the file is missing.
    writeExecutable(dir_ / "bin" / "other", "#!/bin/sh\n");

    struct Case {
        const char* name;
        std::string content;
        Status expected;
    };
    // Built from the Exec line that was actually written, so the replacements below match it
    // exactly.
    const std::string exec = "Exec=" + entryKeys(ours).at("Exec");
    const Case cases[] = {
        {"ours", ours, Status::enabled},
        {"hidden", replaced(ours, "Hidden=false", "Hidden=true"), Status::requiresApproval},
        {"gnome disabled", replaced(ours, "X-GNOME-Autostart-enabled=true", "X-GNOME-Autostart-enabled=false"),
         Status::requiresApproval},
        {"minimal, extra arguments",
         "# by hand\n[Desktop Entry]\nType=Application\nName=T\nExec=" + program_.string() + " --quiet %U\n",
         Status::enabled},
        {"program missing", replaced(ours, exec, "Exec=" + (dir_ / "bin" / "gone").string()), Status::notFound},
        {"another program", replaced(ours, exec, "Exec=" + (dir_ / "bin" / "other").string()), Status::notFound},
        {"missing program, also hidden",
         replaced(replaced(ours, exec, "Exec=/nonexistent/tidewell"), "Hidden=false", "Hidden=true"),
         Status::notFound},
        {"no Exec", replaced(ours, exec, ""), Status::notFound},
        {"not an application", replaced(ours, "Type=Application", "Type=Link"), Status::notFound},
        {"keys outside the entry group", "[Other]\nType=Application\nExec=" + program_.string() + "\n",
         Status::notFound},
        {"not a desktop file", "\x7f" "ELF garbage", Status::notFound},
        {"empty", "", Status::notFound},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case overwrites the entry before status is read, so no case depends on the one
        // before.
        writeFile(entry(), c.content);
        EXPECT_EQ(item_.status(), c.expected);
    }

    // Registering over a broken entry writes a fresh enabled one; an entry the desktop has
    // switched off stays as the user left it.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeFile(entry(), c.content);
        ASSERT_TRUE(item_.registerItem());
        // registerItem still reports success but leaves a switched-off entry exactly as it found
        // it.
        if (c.expected == Status::requiresApproval) {
            EXPECT_EQ(item_.status(), Status::requiresApproval);
            EXPECT_EQ(readFile(entry()), c.content);
        } else {
            EXPECT_EQ(item_.status(), Status::enabled);
            // Every other entry is replaced by the same text the first registration wrote.
            EXPECT_EQ(readFile(entry()), ours);
        }
    }
}

TEST_F(LoginItemTest, ProgramRemovedAfterRegisteringIsNotFound)
{
    ASSERT_TRUE(item_.registerItem());
    // Status looks for the program on disk, not only at the path text in Exec.
    fs::remove(program_);
    EXPECT_EQ(item_.status(), Status::notFound);
    // An entry that points at a missing program is still removed by unregisterItem.
    EXPECT_TRUE(item_.unregisterItem());
    EXPECT_EQ(item_.status(), Status::notRegistered);
}

TEST_F(LoginItemTest, FailuresReportFalseWithAReason)
{
    // A regular file where the autostart folder should be: nothing can be created in it.
    writeFile(autostart_, "not a folder");
    QString error;
    EXPECT_FALSE(item_.registerItem(&error));
    EXPECT_TRUE(error.contains(qs(autostart_))) << error.toStdString();
    EXPECT_EQ(item_.status(), Status::notRegistered);
    // Without an error pointer the failure is only the return value.
    EXPECT_TRUE(item_.registerItem() == false);  // no message wanted: no crash either
    fs::remove(autostart_);

    // A folder (with content) at the entry's path can be neither replaced nor removed.
    writeFile(entry() / "keep", "x");
    // notFound rather than notRegistered, because something does exist at the entry's path.
    EXPECT_EQ(item_.status(), Status::notFound);
    error.clear();
    EXPECT_FALSE(item_.registerItem(&error));
    EXPECT_TRUE(error.contains(qs(entry()))) << error.toStdString();
    error.clear();
    EXPECT_FALSE(item_.unregisterItem(&error));
    EXPECT_TRUE(error.contains(qs(entry()))) << error.toStdString();
    EXPECT_TRUE(fs::exists(entry() / "keep"));
}

TEST_F(LoginItemTest, ExecNamesProgramPathsWithReservedCharactersAsOneArgument)
{
    // Each name becomes a folder in the program path, and the file is named "tide well", so every
    // path also holds a space.
    const std::string names[] = {
        "plain-name_1.0",
        "with space",
        "dollar$HOME",
        "quote\"d",
        "back\\slash",
        "per%cent %f %%",
        "tick`echo`",
        "single'quote",
        "shell;&|<>*?#()~",
        "tab\tand\nnewline",
        "ünïcödé",
    };
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        const fs::path program = dir_ / name / "tide well";
        writeExecutable(program, "#!/bin/sh\n");
        LoginItem item(qs(autostart_), qs(program));
        ASSERT_TRUE(item.registerItem());
        const auto keys = entryKeys(readFile(entry()));
        EXPECT_EQ(parseExec(keys.at("Exec")), std::optional(std::vector<std::string>{program.string()}));
        EXPECT_EQ(item.status(), Status::enabled);
        // The fixture's item reads the same entry, which names another program, so it reports
        // notFound.
        EXPECT_EQ(item_.status(), Status::notFound);  // an entry for another program is not ours
    }
}

TEST_F(LoginItemTest, ExecEscapesQuotedArgumentThenStringValue)
{
    // `\` is escaped inside the quotes and then once more as a string value; `%` is doubled.
    LoginItem item(qs(autostart_), R"(/opt/a b/x\y$z"%)");
    ASSERT_TRUE(item.registerItem());
    EXPECT_EQ(entryKeys(readFile(entry())).at("Exec"), R"("/opt/a b/x\\\\y\\$z\\"%%")");
}

TEST_F(LoginItemTest, DefaultItemIsTheRunningProgramInTheXdgAutostartFolder)
{
    // The default constructor takes the entry folder from XDG_CONFIG_HOME and the program from the
    // running executable.
    ScopedEnv config("XDG_CONFIG_HOME", (dir_ / "xdg").string());
    LoginItem item;
    const fs::path expected = dir_ / "xdg" / "autostart" / "tidewell.desktop";
    EXPECT_EQ(item.entryPath(), qs(expected));
    EXPECT_EQ(item.status(), Status::notRegistered);
    ASSERT_TRUE(item.registerItem());
    EXPECT_EQ(parseExec(entryKeys(readFile(expected)).at("Exec")),
              std::optional(std::vector<std::string>{QCoreApplication::applicationFilePath().toStdString()}));
    EXPECT_EQ(item.status(), Status::enabled);
    EXPECT_TRUE(item.unregisterItem());
    EXPECT_FALSE(fs::exists(expected));
}

TEST_F(LoginItemTest, RelativeXdgConfigHomeIsIgnored)
{
    ScopedEnv home("HOME", dir_.path().string());
    // A relative XDG_CONFIG_HOME is ignored, so the folder falls back to .config under HOME.
    ScopedEnv config("XDG_CONFIG_HOME", "relative/config");
    EXPECT_EQ(LoginItem().entryPath(), qs(dir_ / ".config" / "autostart" / "tidewell.desktop"));
}

}  // namespace
}  // namespace tidewell
