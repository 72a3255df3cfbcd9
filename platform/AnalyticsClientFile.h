#pragma once

#include "platform/AnalyticsClient.h"

#include <QByteArray>
#include <QMap>
#include <QString>

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <sys/types.h>
#include <thread>

namespace tidewell {

// The default usage-analytics client. Keeps events on this machine only: each event becomes one
// JSON object per line ("time", "event", "parameters" when given, "user_properties") appended to
// `analytics.jsonl` in the state folder ($XDG_STATE_HOME/Tidewell, else ~/.local/state/Tidewell).
// When a line would take the file past the size cap, the file is first moved to
// `analytics.jsonl.1` (replacing the older backup). Only the user may read them: missing
// folders are made 0700 and the file 0600 (a symbolic link at its name is not followed: events
// are lost instead). Lines are formed on the caller's thread and written in order by one worker
// thread, so a slow disk never holds up the caller. Each line goes to the file in one write; when
// a write is cut short (a full disk), the file is cut back to the end of its last whole line, and
// a file left inside a line by an earlier run gets its next line on a fresh line of its own. An event that cannot be written is lost; the first
// such loss of a run prints one line on standard error.
class AnalyticsClientFile : public AnalyticsClient {
public:
    static constexpr qint64 defaultSizeCap = 1024 * 1024;
    static inline const QString fileName = QStringLiteral("analytics.jsonl");

    // Writes into the standard state folder.
    AnalyticsClientFile();
    // Writes into `folder` with the given cap in bytes (tests).
    explicit AnalyticsClientFile(QString folder, qint64 sizeCap = defaultSizeCap);
    // Writes what is still queued, then stops the worker.
    ~AnalyticsClientFile() override;
    AnalyticsClientFile(const AnalyticsClientFile&) = delete;
    AnalyticsClientFile& operator=(const AnalyticsClientFile&) = delete;

    // The state folder: $XDG_STATE_HOME/Tidewell when XDG_STATE_HOME holds an absolute path,
    // otherwise ~/.local/state/Tidewell.
    static QString standardFolder();

    void configure() override;
    void setCollectionEnabled(bool enabled) override;
    void logEvent(const QString& name, const std::optional<QVariantMap>& parameters = std::nullopt) override;
    void setUserProperty(const QString& name, const QString& value) override;

    QString filePath() const;
    QString backupFilePath() const;

    // Blocks until every line handed over so far has been written or dropped.
    void flush();

private:
    void run();
    void write(const QByteArray& line);
    // Whether the open file is empty or ends with a line feed (true when that cannot be told).
    static bool endsWithLineFeed(int fd);
    // Cuts the open file back to the end of the last whole line within its first `size` bytes
    // (to nothing without one).
    static void cutToLastLineEnd(int fd, off_t size);
    // Prints why events are lost, the first time only (worker thread).
    void reportFailure(const QString& reason);

    const QString folder_;
    const qint64 sizeCap_;
    bool collectionEnabled_ = true;
    QMap<QString, QString> userProperties_;

    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable drained_;
    std::deque<QByteArray> queue_;
    std::uint64_t queued_ = 0;
    std::uint64_t written_ = 0;
    bool stopping_ = false;
    bool failureReported_ = false;
    std::thread worker_;
};

}  // namespace tidewell
