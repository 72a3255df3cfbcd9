// Tidewell's own files (settings, usage-event log, autostart entry) never write through a
// symbolic link planted at their names.

#include <gtest/gtest.h>

#include <QString>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

#include "platform/AnalyticsClientFile.h"
#include "platform/FileReplace.h"
#include "platform/LoginItem.h"
#include "platform/UserDefaults.h"
#include "support/TestSupport.h"

namespace tidewell {
namespace {

namespace fs = std::filesystem;
using test::TempDir;

QString qs(const fs::path& path)
{
    return QString::fromStdString(path.string());
}

TEST(OwnFiles, ALinkAtTheFileIsNeverWrittenThrough)
{
    struct Case {
        const char* label;
        const char* fileName;
        // Writes through the component, given the file's folder.
        std::function<void(const fs::path&)> write;
        bool linkReplaced;  // else the write is dropped and the link stays
    };
    const Case cases[] = {
        {"settings", "Tidewell.json",
         [](const fs::path& folder) { UserDefaults(qs(folder / "Tidewell.json")).setBool("showDockIcon", true); },
         true},
        {"autostart entry", "tidewell.desktop",
         [](const fs::path& folder) {
             test::writeFile(folder / "program", "#!/bin/sh\n");
             LoginItem(qs(folder), qs(folder / "program")).registerItem();
         },
         true},
        {"usage-event log", "analytics.jsonl",
         [](const fs::path& folder) {
             test::CapturedOutput errors(STDERR_FILENO);  // the lost event is reported there
             AnalyticsClientFile client(qs(folder));
             client.logEvent("app_open");
             client.flush();
         },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        TempDir dir;
        const fs::path target = dir / "target";
        test::writeFile(target, "{\"kept\": true}\n");
        ::chmod(target.c_str(), 0644);
        fs::create_directories(dir / "folder");
        const fs::path link = dir / "folder" / c.fileName;
        fs::create_symlink(target, link);

        c.write(dir / "folder");

        EXPECT_EQ(test::readFile(target), "{\"kept\": true}\n");
        EXPECT_EQ(fs::status(target).permissions() & fs::perms::mask, fs::perms(0644));
        EXPECT_EQ(fs::is_symlink(link), !c.linkReplaced);
        if (c.linkReplaced) {
            EXPECT_TRUE(fs::is_regular_file(link));
            EXPECT_NE(test::readFile(link), "{\"kept\": true}\n");
        }
        // No temporary file left beside it.
        for (const auto& entry : fs::directory_iterator(dir / "folder")) {
            EXPECT_EQ(entry.path().filename().string().find(".tmp-"), std::string::npos) << entry.path();
        }
    }
}

// A settings file behind a link keeps its values when the link is replaced by the file.
TEST(OwnFiles, SettingsBehindALinkKeepTheirValues)
{
    TempDir dir;
    const fs::path target = dir / "elsewhere.json";
    test::writeFile(target, "{\"launchAtLogin\": true}\n");
    fs::create_symlink(target, dir / "Tidewell.json");
    UserDefaults defaults(qs(dir / "Tidewell.json"));
    defaults.setBool("showDockIcon", false);
    UserDefaults fresh(qs(dir / "Tidewell.json"));
    EXPECT_EQ(fresh.boolValue("launchAtLogin"), std::optional<bool>(true));
    EXPECT_EQ(fresh.boolValue("showDockIcon"), std::optional<bool>(false));
    EXPECT_EQ(test::readFile(target), "{\"launchAtLogin\": true}\n");
}

TEST(OwnFiles, AReplacedFileKeepsItsPermissionsAndAFailedOneLeavesTheOld)
{
    TempDir dir;
    const fs::path file = dir / "store";
    test::writeFile(file, "old");
    ::chmod(file.c_str(), 0600);
    EXPECT_EQ(replaceFile(qs(file), "new"), QString());
    EXPECT_EQ(test::readFile(file), "new");
    EXPECT_EQ(fs::status(file).permissions() & fs::perms::mask, fs::perms(0600));

    // A folder in the file's place cannot be renamed over.
    fs::create_directories(dir / "folder" / "inside");
    EXPECT_NE(replaceFile(qs(dir / "folder"), "new"), QString());
    EXPECT_TRUE(fs::is_directory(dir / "folder" / "inside"));
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 2);
}

}  // namespace
}  // namespace tidewell
