/*
 * Checks a JSON-file-backed store of booleans and byte data: values written by one store read back
 * in a fresh one; missing keys, a missing file and values of the wrong type read as absent; a
 * damaged file is set aside as a copy and replaced on the next write; changes made to the file by
 * others are seen; and a failed write is reported to stderr and stored by the next write that
 * succeeds. The last two tests check the standard location, which follows XDG_CONFIG_HOME or falls
 * back to HOME. Each test gets its own temporary folder through the fixture.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/UserDefaults.h"
#include "support/TestSupport.h"

namespace tidewell {
namespace {

using test::CapturedOutput;
using test::readFile;
using test::ScopedEnv;
using test::TempDir;
using test::writeFile;

// A fresh TempDir for each test, so no two tests ever share a store file.
class UserDefaultsTest : public testing::Test {
protected:
    // filePath() is the form UserDefaults takes and file() the form the test helpers take; both
    // must name the same file.
    QString filePath() const { return QString::fromStdString((dir_ / "Tidewell.json").string()); }
    std::filesystem::path file() const { return dir_ / "Tidewell.json"; }

    TempDir dir_;
};

TEST_F(UserDefaultsTest, BooleansAndDataSurviveAFreshStore)
{
    // The explicit length of 11 keeps every byte, including ones a NUL-terminated constructor
    // would cut off.
    const QByteArray binary("\x00\xff[80,443]\n", 11);
    {
        // The scope ends this store before a second one opens the file, so the reopened values can
        // only have come from disk.
        UserDefaults defaults(filePath());
        defaults.setBool("showDockIcon", true);
        defaults.setBool("launchAtLogin", false);
        defaults.setData("favorites", binary);
        defaults.setData("empty", QByteArray());
        defaults.setBool("showDockIcon", false);  // replaces the earlier value
    }
    UserDefaults reopened(filePath());
    EXPECT_EQ(reopened.boolValue("showDockIcon"), std::optional<bool>(false));
    // A stored false reads back as false, not as absent.
    EXPECT_EQ(reopened.boolValue("launchAtLogin"), std::optional<bool>(false));
    EXPECT_EQ(reopened.dataValue("favorites"), std::optional<QByteArray>(binary));
    EXPECT_EQ(reopened.dataValue("empty"), std::optional<QByteArray>(QByteArray()));

    // Booleans are JSON Booleans in the file, so their type survives.
    const QJsonObject object =
        QJsonDocument::fromJson(QByteArray::fromStdString(readFile(file()))).object();
    EXPECT_TRUE(object.value("launchAtLogin").isBool());
    // Written through a temporary file renamed into place: nothing else is left beside it.
    EXPECT_EQ(QDir(QString::fromStdString(dir_.path().string())).entryList(QDir::Files | QDir::Hidden),
              QStringList{"Tidewell.json"});
}

TEST_F(UserDefaultsTest, MissingKeysAndMissingFileReadAsAbsent)
{
    // No file exists yet, so both reads must come back absent without failing.
    UserDefaults defaults(filePath());
    EXPECT_EQ(defaults.boolValue("showDockIcon"), std::nullopt);
    EXPECT_EQ(defaults.dataValue("favorites"), std::nullopt);

    // This write creates the file, so the next read checks a missing key in a file that exists.
    defaults.setBool("showDockIcon", true);
    EXPECT_EQ(defaults.boolValue("showSystemProcesses"), std::nullopt);
}

TEST_F(UserDefaultsTest, ValuesOfAnotherTypeReadAsAbsent)
{
    // Only "flag" is a JSON Boolean, and only "bytes" has the accepted shape for data: an object
    // whose single key "data" holds valid base64. Every other key comes close to one of these
    // shapes without matching it.
    writeFile(file(), R"({
        "text": "true",
        "number": 1,
        "zero": 0,
        "date": "2024-05-01T10:00:00Z",
        "untaggedBase64": "WzgwXQ==",
        "badTag": {"data": "not base64 !"},
        "otherObject": {"data": "WzgwXQ==", "extra": 1},
        "array": [true],
        "null": null,
        "flag": true,
        "bytes": {"data": "WzgwXQ=="}
    })");
    UserDefaults defaults(filePath());
    // Each loop covers every key except the one valid value for that reader, so a valid value of
    // the other type must also read as absent.
    for (const char* key : {"text", "number", "zero", "date", "untaggedBase64", "badTag", "otherObject",
                            "array", "null", "bytes"}) {
        EXPECT_EQ(defaults.boolValue(key), std::nullopt) << key;
    }
    for (const char* key : {"text", "number", "zero", "date", "untaggedBase64", "badTag", "otherObject",
                            "array", "null", "flag"}) {
        EXPECT_EQ(defaults.dataValue(key), std::nullopt) << key;
    }
    EXPECT_EQ(defaults.boolValue("flag"), std::optional<bool>(true));
    EXPECT_EQ(defaults.dataValue("bytes"), std::optional<QByteArray>("[80]"));

    // Writing one key keeps the values it does not understand as they were.
    defaults.setBool("showDockIcon", true);
    // The write at the line before rewrote the whole file; parsing it again shows which foreign
    // values came through unchanged.
    const QJsonObject object =
        QJsonDocument::fromJson(QByteArray::fromStdString(readFile(file()))).object();
    EXPECT_EQ(object.value("text"), QJsonValue("true"));
    EXPECT_EQ(object.value("number"), QJsonValue(1));
    EXPECT_EQ(object.value("otherObject"), QJsonValue(QJsonObject{{"data", "WzgwXQ=="}, {"extra", 1}}));
    EXPECT_EQ(object.value("showDockIcon"), QJsonValue(true));
}

TEST_F(UserDefaultsTest, DamagedFileReadsAsEmptyAndTheNextWriteReplacesIt)
{
    // Each damage in turn, in the same folder: every one keeps a copy of its own, none replaces
    // an earlier one; bytes kept already are not kept twice, and an empty file holds nothing to
    // keep.
    const std::string damaged[] = {"{\"showDockIcon\": tru", "not json at all", "[true, false]", "\"x\"", "",
                                   std::string("\x00\xff\xfe", 3), "not json at all"};
    std::vector<std::string> kept;
    for (const std::string& content : damaged) {
        SCOPED_TRACE(content);
        writeFile(file(), content);
        {
            // A damaged file reads as holding nothing, and the write that follows replaces it.
            UserDefaults defaults(filePath());
            EXPECT_EQ(defaults.boolValue("showDockIcon"), std::nullopt);
            defaults.setBool("showDockIcon", true);
        }
        UserDefaults reopened(filePath());
        EXPECT_EQ(reopened.boolValue("showDockIcon"), std::optional<bool>(true));
        // After the write the store file must be valid JSON again, whatever it held before.
        QJsonParseError error{};
        QJsonDocument::fromJson(QByteArray::fromStdString(readFile(file())), &error);
        EXPECT_EQ(error.error, QJsonParseError::NoError);
        // Builds the expected copies: empty content is skipped and a repeat is added once.
        if (!content.empty() && std::find(kept.begin(), kept.end(), content) == kept.end()) {
            kept.push_back(content);
        }
    }

    std::vector<std::string> copies;
    // Every file other than the store must be a damaged copy; its contents are collected for
    // comparison.
    for (const auto& entry : std::filesystem::directory_iterator(dir_.path())) {
        const std::string name = entry.path().filename().string();
        if (name != "Tidewell.json") {
            EXPECT_TRUE(name.starts_with("Tidewell.json.damaged-")) << name;
            copies.push_back(readFile(entry.path()));
        }
    }
    // Both lists are sorted because directory iteration order is unspecified.
    std::sort(copies.begin(), copies.end());
    std::sort(kept.begin(), kept.end());
    EXPECT_EQ(copies, kept);
}

TEST_F(UserDefaultsTest, SeesChangesMadeToTheFileByOthers)
{
    UserDefaults defaults(filePath());
    defaults.setBool("showDockIcon", true);
    // The file is replaced behind the store's back; the next read sees it without reopening, and
    // the string "no" reads as absent.
    writeFile(file(), R"({"showDockIcon": false, "launchAtLogin": "no"})");
    EXPECT_EQ(defaults.boolValue("showDockIcon"), std::optional<bool>(false));
    EXPECT_EQ(defaults.boolValue("launchAtLogin"), std::nullopt);
}

TEST_F(UserDefaultsTest, FailedWriteIsPrintedKeptAndWrittenWithTheNextOne)
{
    // A regular file where the store's folder should be: the folder cannot be created.
    writeFile(dir_ / "config", "in the way");
    const QString path = QString::fromStdString((dir_ / "config" / "Tidewell" / "Tidewell.json").string());
    UserDefaults defaults(path);

    // Two failed writes of different keys: each must print exactly one line naming the path and
    // the cause.
    for (int attempt = 1; attempt <= 2; ++attempt) {
        SCOPED_TRACE(attempt);
        CapturedOutput errors(STDERR_FILENO);
        defaults.setBool(attempt == 1 ? "showDockIcon" : "launchAtLogin", false);
        const std::vector<std::string> lines = errors.finishLines();
        ASSERT_EQ(lines.size(), 1u) << testing::PrintToString(lines);
        EXPECT_NE(lines[0].find(path.toStdString() + ": its folder cannot be created"), std::string::npos)
            << lines[0];
    }
    EXPECT_EQ(defaults.boolValue("showDockIcon"), std::optional<bool>(false)) << "kept while the run lasts";

    // Once the folder can be made, the next write stores what the failed ones could not.
    std::filesystem::remove(dir_ / "config");
    CapturedOutput errors(STDERR_FILENO);
    defaults.setData("favorites", "[80]");
    EXPECT_EQ(errors.finish(), "");
    UserDefaults reopened(path);
    EXPECT_EQ(reopened.boolValue("showDockIcon"), std::optional<bool>(false));
    EXPECT_EQ(reopened.boolValue("launchAtLogin"), std::optional<bool>(false));
    EXPECT_EQ(reopened.dataValue("favorites"), std::optional<QByteArray>("[80]"));
}

TEST_F(UserDefaultsTest, StandardStoreLivesInTheXdgConfigFolder)
{
    // The config folder does not exist yet; the default store must create its "Tidewell" folder
    // inside it.
    ScopedEnv config("XDG_CONFIG_HOME", (dir_ / "config").string());
    UserDefaults().setBool("showDockIcon", true);
    const auto expected = dir_ / "config" / "Tidewell" / "Tidewell.json";
    // This text search relies on the writer putting one space after the colon.
    EXPECT_NE(readFile(expected).find("\"showDockIcon\": true"), std::string::npos);
    EXPECT_EQ(UserDefaults().boolValue("showDockIcon"), std::optional<bool>(true));
    EXPECT_EQ(UserDefaults(QString::fromStdString(expected.string())).boolValue("showDockIcon"),
              std::optional<bool>(true));
}

TEST_F(UserDefaultsTest, UnsetOrRelativeXdgConfigHomeFallsBackToTheHomeFolder)
{
    ScopedEnv home("HOME", dir_.path().string());
    const QString underHome = QString::fromStdString((dir_ / ".config" / "Tidewell" / "Tidewell.json").string());
    // Unset, empty and relative values are each expected to give the same path under HOME.
    for (const std::optional<std::string>& value : {std::optional<std::string>(), std::optional<std::string>(""),
                                                     std::optional<std::string>("relative/config")}) {
        ScopedEnv config("XDG_CONFIG_HOME", value);
        EXPECT_EQ(UserDefaults::standardFilePath(), underHome) << value.value_or("(unset)");
    }
}

}  // namespace
}  // namespace tidewell
