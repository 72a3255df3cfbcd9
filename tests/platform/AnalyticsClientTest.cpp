/*
 * Tests the analytics client in two parts: the process-wide shared client, which tests can swap
 * out and restore, and the file client, which appends each event to a log as one JSON object per
 * line. Each test drives a client with logEvent and setUserProperty. It then calls flush, or
 * destroys the client, so queued events reach the disk, and reads the file back through jsonLines.
 * Other groups check the folder picked from XDG_STATE_HOME and HOME, the permission modes of what
 * the client creates, rotation to a single backup under a size cap, and how a failed write is
 * reported on stderr while the file keeps only whole lines.
 */
#include "platform/AnalyticsClient.h"
#include "platform/AnalyticsClientFile.h"

#include "support/RecordingAnalyticsClient.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>
#include <memory>

namespace tidewell {
namespace {

using test::ScopedEnv;
using test::TempDir;

// Converts a filesystem path to the QString form that the client's constructor and QDir take.
QString qpath(const std::filesystem::path& path)
{
    return QString::fromStdString(path.string());
}

// Every line of the file parsed as a JSON object; a line that is not one fails the test.
std::vector<QJsonObject> jsonLines(const QString& path)
{
    QFile file(path);
    std::vector<QJsonObject> objects;
    // A file that cannot be opened gives no objects, so a test that expects lines fails on the
    // count check that follows.
    if (!file.open(QIODevice::ReadOnly)) {
        return objects;
    }
    const QByteArray content = file.readAll();
    // The content must end in a newline, so a last line cut short by a failed write is caught
    // here.
    EXPECT_TRUE(content.isEmpty() || content.endsWith('\n'));
    for (const QByteArray& line : content.split('\n')) {
        // Splitting on '\n' leaves an empty piece after the final newline; skipping it keeps the
        // count equal to the number of events.
        if (line.isEmpty()) {
            continue;
        }
        QJsonParseError error;
        const QJsonDocument document = QJsonDocument::fromJson(line, &error);
        EXPECT_EQ(error.error, QJsonParseError::NoError) << line.toStdString();
        EXPECT_TRUE(document.isObject()) << line.toStdString();
        // A line that failed to parse still adds an (empty) object, so the indexes used by the
        // tests stay aligned with the file's lines.
        objects.push_back(document.object());
    }
    return objects;
}

TEST(AnalyticsClientShared, InstallReplacesAndRestoresTheProcessWideClient)
{
    // Kept so that the test can check that the scoped replacement puts back this very client, not
    // just some client.
    const auto before = AnalyticsClient::shared();
    ASSERT_NE(before, nullptr);
    {
        // Installs a recording client for this block only; the check after the block shows the
        // previous client returns when it ends.
        test::ScopedRecordingAnalytics analytics;
        EXPECT_EQ(AnalyticsClient::shared().get(), &analytics.client());
        AnalyticsClient::shared()->logEvent("app_open");
        EXPECT_EQ(analytics->events, (std::vector<test::RecordedEvent>{{"app_open", std::nullopt}}));
    }
    EXPECT_EQ(AnalyticsClient::shared(), before);
}

TEST(AnalyticsClientShared, DefaultIsTheFileClient)
{
    // Installing nullptr makes shared() fall back to a file client; install returns the client it
    // replaced, so the test can put it back.
    const auto previous = AnalyticsClient::install(nullptr);
    EXPECT_NE(dynamic_cast<AnalyticsClientFile*>(AnalyticsClient::shared().get()), nullptr);
    AnalyticsClient::install(previous);
}

TEST(AnalyticsClientFileFolder, FollowsXdgStateHome)
{
    TempDir dir;
    {
        ScopedEnv state("XDG_STATE_HOME", dir.path().string());
        // A set XDG_STATE_HOME holds the app folder directly under it.
        EXPECT_EQ(AnalyticsClientFile::standardFolder(), QDir(qpath(dir.path())).filePath("Tidewell"));
    }
    {
        // When XDG_STATE_HOME is unset, the folder falls back to .local/state under HOME.
        ScopedEnv state("XDG_STATE_HOME", std::nullopt);
        ScopedEnv home("HOME", dir.path().string());
        EXPECT_EQ(AnalyticsClientFile::standardFolder(), QDir(qpath(dir.path())).filePath(".local/state/Tidewell"));
    }
    {
        // A relative XDG_STATE_HOME is treated as if it were unset, so the result is the same
        // HOME-based folder.
        ScopedEnv state("XDG_STATE_HOME", "relative/state");
        ScopedEnv home("HOME", dir.path().string());
        EXPECT_EQ(AnalyticsClientFile::standardFolder(), QDir(qpath(dir.path())).filePath(".local/state/Tidewell"));
    }
}

TEST(AnalyticsClientFileLines, EachEventIsOneJsonObjectWithParametersAndUserProperties)
{
    TempDir dir;
    // The client must create the missing parent folders itself on its first write.
    const QString folder = qpath(dir / "state/Tidewell");  // does not exist yet
    AnalyticsClientFile client(folder);
    client.configure();
    client.setCollectionEnabled(true);
    client.logEvent("app_open");
    client.setUserProperty("app_version", "1.2.3");
    // A quote and a newline must be escaped in the JSON, or the event would break into two lines
    // of the file.
    client.setUserProperty("os_version", "Line \"one\"\nand two");
    // 9007199254740993 is 2^53 + 1, which a double cannot hold exactly, so reading it back
    // unchanged shows the integer is not written through a double.
    client.logEvent("click", QVariantMap{{"button_name", QString("quit \"now\"")},
                                         {"big", qint64(9007199254740993)},
                                         {"ratio", 0.25},
                                         {"ok", false}});
    client.flush();

    const auto lines = jsonLines(client.filePath());
    ASSERT_EQ(lines.size(), 2u);

    EXPECT_EQ(lines[0]["event"].toString(), "app_open");
    // An event logged with no parameters has no "parameters" key at all, and it has an empty
    // user_properties object because no property was set yet.
    EXPECT_FALSE(lines[0].contains("parameters"));
    EXPECT_TRUE(lines[0]["user_properties"].toObject().isEmpty());
    EXPECT_TRUE(QDateTime::fromString(lines[0]["time"].toString(), Qt::ISODateWithMs).isValid());

    EXPECT_EQ(lines[1]["event"].toString(), "click");
    const QJsonObject parameters = lines[1]["parameters"].toObject();
    EXPECT_EQ(parameters["button_name"].toString(), "quit \"now\"");
    EXPECT_EQ(parameters["big"].toInteger(), 9007199254740993);
    EXPECT_EQ(parameters["ratio"].toDouble(), 0.25);
    EXPECT_TRUE(parameters["ok"].isBool());
    // User properties set between two events are attached to every later event, collected into one
    // object.
    EXPECT_EQ(lines[1]["user_properties"].toObject(),
              (QJsonObject{{"app_version", "1.2.3"}, {"os_version", "Line \"one\"\nand two"}}));
}

TEST(AnalyticsClientFileLines, OnlyTheUserMayReadWhatTheLogHolds)
{
    // The log names the processes the user ended. A permissive umask shows that the modes are
    // the log's own choice, not the environment's.
    namespace fs = std::filesystem;
    TempDir dir;
    // The pre-existing folder is given 0755, so the test can show that the client leaves alone a
    // folder it did not create.
    fs::create_directories(dir / "existing");
    fs::permissions(dir / "existing", fs::perms(0755));
    // With umask 0, new files and folders would be open to everyone unless the client asks for
    // narrower modes itself.
    const mode_t previousMask = ::umask(0);
    {
        // Each scan line carries 100 'x' characters, so four of them exceed the 300-byte cap, and
        // the backup analytics.jsonl.1 must also get mode 600.
        AnalyticsClientFile client(qpath(dir / "existing/state/Tidewell"), 300);
        for (int i = 0; i < 4; ++i) {
            client.logEvent("scan", QVariantMap{{"text", QString(100, QChar('x'))}});  // rotates
        }
        client.flush();
    }
    ::umask(previousMask);

    // The permission bits in octal, as `ls` and chmod write them.
    const auto mode = [](const fs::path& path) {
        // Masking with perms::all (0777) drops the setuid, setgid and sticky bits, so a folder
        // prints as "700".
        return QString::number(static_cast<unsigned>(fs::status(path).permissions() & fs::perms::all), 8)
            .toStdString();
    };
    const fs::path folder = dir / "existing/state/Tidewell";
    EXPECT_EQ(mode(dir / "existing/state"), "700");
    EXPECT_EQ(mode(folder), "700");
    EXPECT_EQ(mode(folder / "analytics.jsonl"), "600");
    EXPECT_EQ(mode(folder / "analytics.jsonl.1"), "600");
    EXPECT_EQ(mode(dir / "existing"), "755") << "a folder that was there keeps its mode";
}

TEST(AnalyticsClientFileLines, KeepTheOrderOfManyEvents)
{
    TempDir dir;
    AnalyticsClientFile client(qpath(dir.path()));
    // Each event carries its index n, so the read-back can check the order one event at a time.
    for (int i = 0; i < 500; ++i) {
        client.logEvent("e", QVariantMap{{"n", qint64(i)}});
    }
    client.flush();
    const auto lines = jsonLines(client.filePath());
    ASSERT_EQ(lines.size(), 500u);
    for (int i = 0; i < 500; ++i) {
        EXPECT_EQ(lines[i]["parameters"]["n"].toInteger(), i);
    }
}

TEST(AnalyticsClientFileLines, DestroyingTheClientWritesWhatIsQueued)
{
    TempDir dir;
    QString path;
    {
        AnalyticsClientFile client(qpath(dir.path()));
        path = client.filePath();
        for (int i = 0; i < 100; ++i) {
            // There is no flush: the destructor alone must write all 100 queued events.
            client.logEvent("e");
        }
    }
    EXPECT_EQ(jsonLines(path).size(), 100u);
}

TEST(AnalyticsClientFileLines, DisabledCollectionKeepsNothing)
{
    TempDir dir;
    AnalyticsClientFile client(qpath(dir.path()));
    // An event logged while collection is off is dropped, not held back until collection is turned
    // on again.
    client.setCollectionEnabled(false);
    client.logEvent("app_open");
    client.setCollectionEnabled(true);
    client.logEvent("popover_opened");
    client.flush();
    const auto lines = jsonLines(client.filePath());
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0]["event"].toString(), "popover_opened");
}

TEST(AnalyticsClientFileCap, RotatesToOneBackupAndStaysUnderTheCap)
{
    TempDir dir;
    const qint64 cap = 2000;
    // With a 2000-byte cap, 200 events fill the file several times over, so rotation happens more
    // than once.
    AnalyticsClientFile client(qpath(dir.path()), cap);
    const int events = 200;
    for (int i = 0; i < events; ++i) {
        client.logEvent("scan", QVariantMap{{"n", qint64(i)}});
    }
    client.flush();

    EXPECT_LE(QFileInfo(client.filePath()).size(), cap);
    EXPECT_LE(QFileInfo(client.backupFilePath()).size(), cap);
    // A backup over half the cap (more than 1000 of 2000 bytes) shows that rotation waits until
    // the file fills instead of happening early.
    EXPECT_GT(QFileInfo(client.backupFilePath()).size(), cap / 2);
    // Only the current file and one backup exist: older backups are not kept under other names.
    EXPECT_EQ(QDir(qpath(dir.path())).entryList(QDir::Files).size(), 2);

    // The backup holds the lines just before the current file's, with nothing lost between.
    const auto backup = jsonLines(client.backupFilePath());
    const auto current = jsonLines(client.filePath());
    ASSERT_FALSE(backup.empty());
    ASSERT_FALSE(current.empty());
    std::vector<qint64> numbers;
    // Backup lines followed by current lines must form one run of consecutive numbers ending at
    // 199; the run need not start at 0, since older lines were rotated away.
    for (const auto* part : {&backup, &current}) {
        for (const auto& line : *part) {
            numbers.push_back(line["parameters"]["n"].toInteger());
        }
    }
    EXPECT_EQ(numbers.back(), events - 1);
    for (std::size_t i = 1; i < numbers.size(); ++i) {
        EXPECT_EQ(numbers[i], numbers[i - 1] + 1);
    }
}

TEST(AnalyticsClientFileCap, ALineLargerThanTheCapIsDropped)
{
    TempDir dir;
    // A 400-character parameter cannot fit under a 300-byte cap even in an empty file, so that
    // event is dropped while the small events on either side are kept.
    AnalyticsClientFile client(qpath(dir.path()), 300);
    client.logEvent("small");
    client.logEvent("large", QVariantMap{{"text", QString(400, QChar('x'))}});
    client.logEvent("small");
    client.flush();
    const auto lines = jsonLines(client.filePath());
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[1]["event"].toString(), "small");
}

TEST(AnalyticsClientFileFailure, UnwritableFolderLosesEventsAndSaysSoOnce)
{
    TempDir dir;
    // A folder that cannot be made: its parent is a regular file.
    test::writeFile(dir / "plain-file", "x");
    // A log file that cannot be opened for appending: a folder stands in its place.
    const auto folder = dir / "state";
    // A folder named like the log file sits inside "state", so the folder exists but the log
    // cannot be opened for appending.
    std::filesystem::create_directories(folder / AnalyticsClientFile::fileName.toStdString());
    const std::pair<const char*, std::filesystem::path> cases[] = {
        {"no folder", dir / "plain-file/Tidewell"},
        {"a folder in the file's place", folder},
    };
    for (const auto& [title, path] : cases) {
        SCOPED_TRACE(title);
        // Captures stderr only for this case, so each case's messages are counted on their own.
        test::CapturedOutput errors(STDERR_FILENO);
        AnalyticsClientFile client(qpath(path));
        client.logEvent("app_open");
        client.logEvent("popover_opened");
        client.flush();
        const std::vector<std::string> lines = errors.finishLines();
        // Two events and a flush give a single message, not one per lost event.
        ASSERT_EQ(lines.size(), 1u) << testing::PrintToString(lines);
        EXPECT_TRUE(lines[0].starts_with("Failed to write usage events to " + client.filePath().toStdString() + ": "))
            << lines[0];
        // In neither case does a log file exist afterwards.
        EXPECT_FALSE(QFileInfo(client.filePath()).isFile());
    }
}

// Lowers this process's file-size limit so that writes past `size` bytes are cut short or fail
// (EFBIG), as on a disk that has filled up; restores it when it goes.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t size)
    {
        ::getrlimit(RLIMIT_FSIZE, &saved_);
        previousHandler_ = std::signal(SIGXFSZ, SIG_IGN);  // EFBIG rather than the end of the test
        rlimit lowered = saved_;
        // Only the soft limit is lowered; the hard limit stays, so restoring the soft limit later
        // is allowed.
        lowered.rlim_cur = size;
        ::setrlimit(RLIMIT_FSIZE, &lowered);
    }
    ~FileSizeLimit()
    {
        ::setrlimit(RLIMIT_FSIZE, &saved_);
        // The destructor restores the limit first and then the SIGXFSZ handler, so a write past
        // the lowered limit can no longer raise the signal.
        std::signal(SIGXFSZ, previousHandler_);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit saved_{};
    void (*previousHandler_)(int) = nullptr;
};

// A disk that fills up inside a line: the part of it that was written goes again, so every
// line of the file stays whole, and the next event after that is written in full.
TEST(AnalyticsClientFileFailure, AFullDiskLeavesOnlyWholeLines)
{
    const struct {
        const char* label;
        // room 0 puts the limit exactly at the end of the file.
        rlim_t room;              // bytes left after the first line
        bool oldFragment;         // an earlier run left the file inside a line
    } cases[] = {
        {"full 20 bytes into a line", 20, false},
        {"full 1 byte into a line", 1, false},
        {"full right at the end of a line", 0, false},
        {"full inside a line, after a fragment an earlier run left", 20, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        TempDir dir;
        AnalyticsClientFile client(qpath(dir / "state"));
        client.logEvent("before");
        // One whole line is flushed first, so the file has a known size and a line that must
        // survive.
        client.flush();
        if (c.oldFragment) {
            QFile file(client.filePath());
            ASSERT_TRUE(file.open(QIODevice::Append));
            // Appends part of a line with no newline, as a crashed run would leave it; jsonLines
            // later fails on it unless the client has removed it.
            file.write("{\"event");
        }
        // When a fragment was appended, this size includes it, so the room is measured from after
        // the fragment.
        const auto sizeBefore = static_cast<rlim_t>(QFileInfo(client.filePath()).size());

        std::vector<std::string> errorLines;
        {
            test::CapturedOutput errors(STDERR_FILENO);
            // For example, room 20 lets only 20 bytes of the first while_full line reach the file
            // before writes fail with EFBIG.
            FileSizeLimit full(sizeBefore + c.room);
            for (int i = 0; i < 5; ++i) {
                client.logEvent("while_full", QVariantMap{{"i", i}});
            }
            client.flush();
            errorLines = errors.finishLines();
        }
        ASSERT_EQ(errorLines.size(), 1u) << testing::PrintToString(errorLines);
        EXPECT_TRUE(errorLines[0].starts_with("Failed to write usage events to ")) << errorLines[0];
        // The message carries the system's text for EFBIG, so the cause of the loss is visible.
        EXPECT_NE(errorLines[0].find(std::strerror(EFBIG)), std::string::npos) << errorLines[0];

        // The limit was lifted when the block ended, so this event must be written in full after
        // the cut-off bytes are gone.
        client.logEvent("after");
        client.flush();
        const std::vector<QJsonObject> lines = jsonLines(client.filePath());
        // Exactly two lines: none of the five while_full events is kept, not even in part.
        ASSERT_EQ(lines.size(), 2u);
        EXPECT_EQ(lines[0]["event"].toString(), "before");
        EXPECT_EQ(lines[1]["event"].toString(), "after");
    }
}

}  // namespace
}  // namespace tidewell
