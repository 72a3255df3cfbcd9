#include "platform/AnalyticsClientFile.h"

#include "platform/FileReplace.h"
#include "platform/XdgDirectories.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tidewell {

namespace {

QJsonObject textObject(const QMap<QString, QString>& values)
{
    QJsonObject object;
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        object.insert(it.key(), it.value());
    }
    return object;
}

// The log names the processes the user ended, so only the user may read it: folders that have
// to be made are made 0700 (those that exist keep their modes), the file is made 0600.
constexpr QFileDevice::Permissions kFolderPermissions =
    QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;
constexpr mode_t kFileMode = 0600;

// Makes `path` and every missing folder above it; true when it is a folder afterwards.
bool makeFolder(const QString& path)
{
    const QFileInfo folder(path);
    if (folder.isDir()) {
        return true;
    }
    const QString parent = folder.absolutePath();
    if (parent != folder.absoluteFilePath() && !makeFolder(parent)) {
        return false;
    }
    return QDir().mkdir(folder.absoluteFilePath(), kFolderPermissions) || QFileInfo(path).isDir();
}

}  // namespace

AnalyticsClientFile::AnalyticsClientFile() : AnalyticsClientFile(standardFolder()) {}

AnalyticsClientFile::AnalyticsClientFile(QString folder, qint64 sizeCap)
    : folder_(std::move(folder)), sizeCap_(sizeCap), worker_([this] { run(); })
{
}

AnalyticsClientFile::~AnalyticsClientFile()
{
    {
        const std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_one();
    worker_.join();
}

QString AnalyticsClientFile::standardFolder()
{
    return QDir(XdgDirectories::stateHome()).filePath(QStringLiteral("Tidewell"));
}

QString AnalyticsClientFile::filePath() const
{
    return QDir(folder_).filePath(fileName);
}

QString AnalyticsClientFile::backupFilePath() const
{
    return filePath() + QStringLiteral(".1");
}

void AnalyticsClientFile::configure()
{
    // The folder is made on the worker before each write; nothing else to set up.
}

void AnalyticsClientFile::setCollectionEnabled(bool enabled)
{
    collectionEnabled_ = enabled;
}

void AnalyticsClientFile::setUserProperty(const QString& name, const QString& value)
{
    userProperties_.insert(name, value);
}

void AnalyticsClientFile::logEvent(const QString& name, const std::optional<QVariantMap>& parameters)
{
    if (!collectionEnabled_) {
        return;
    }
    QJsonObject object;
    object.insert(QStringLiteral("time"),
                  QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs));
    object.insert(QStringLiteral("event"), name);
    if (parameters) {
        object.insert(QStringLiteral("parameters"), QJsonObject::fromVariantMap(*parameters));
    }
    object.insert(QStringLiteral("user_properties"), textObject(userProperties_));
    QByteArray line = QJsonDocument(object).toJson(QJsonDocument::Compact);
    line.append('\n');
    {
        const std::lock_guard lock(mutex_);
        queue_.push_back(std::move(line));
        ++queued_;
    }
    wake_.notify_one();
}

void AnalyticsClientFile::flush()
{
    std::unique_lock lock(mutex_);
    const std::uint64_t target = queued_;
    drained_.wait(lock, [&] { return written_ >= target; });
}

void AnalyticsClientFile::run()
{
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [&] { return stopping_ || !queue_.empty(); });
        if (queue_.empty()) {
            return;  // stopping, and everything is written
        }
        QByteArray line = std::move(queue_.front());
        queue_.pop_front();
        lock.unlock();
        write(line);
        lock.lock();
        ++written_;
        drained_.notify_all();
    }
}

void AnalyticsClientFile::write(const QByteArray& line)
{
    if (line.size() > sizeCap_) {
        return;  // would never fit under the cap
    }
    if (!makeFolder(folder_)) {
        reportFailure(QStringLiteral("its folder cannot be created"));
        return;
    }
    const QString path = filePath();
    const QFileInfo info(path);
    if (info.exists() && info.size() + line.size() > sizeCap_) {
        QFile::remove(backupFilePath());
        if (!QFile::rename(path, backupFilePath())) {
            QFile::remove(path);  // keep the cap even when the backup cannot be made
        }
    }
    // Never through a link planted at its name: the events would go wherever it points.
    const int fd = ::open(QFile::encodeName(path).constData(),
                          O_RDWR | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, kFileMode);
    if (fd < 0) {
        reportFailure(QString::fromLocal8Bit(std::strerror(errno)));
        return;
    }
    struct stat status {};
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        reportFailure(QStringLiteral("it is not a regular file"));
        ::close(fd);
        return;
    }
    // A file made by an older run, or by someone else's hand, may be open to others.
    if ((status.st_mode & 07777) != kFileMode) {
        ::fchmod(fd, kFileMode);
    }
    // A write that failed, here or in an earlier run, may have left the file inside a line: the
    // next line then starts on a line of its own rather than glued onto the cut one. (Opened
    // for reading as well, to look at the last byte.)
    QByteArray bytes = line;
    if (!endsWithLineFeed(fd)) {
        bytes.prepend('\n');
    }
    // The whole line in one call, so that no other writer can come between its parts; only
    // what a short write left is written after it.
    if (!writeAll(fd, bytes)) {
        reportFailure(QString::fromLocal8Bit(std::strerror(errno)));
        // Part of the line may be in the file: it goes, so that every line stays whole.
        cutToLastLineEnd(fd, status.st_size);
    }
    ::close(fd);
}

void AnalyticsClientFile::cutToLastLineEnd(int fd, off_t size)
{
    off_t end = size;
    char block[4096];
    while (end > 0) {
        const off_t start = end > off_t(sizeof block) ? end - off_t(sizeof block) : 0;
        const ssize_t got = ::pread(fd, block, static_cast<std::size_t>(end - start), start);
        if (got != end - start) {
            return;  // unreadable: better a cut line than a guess
        }
        for (ssize_t i = got; i > 0; --i) {
            if (block[i - 1] == '\n') {
                ::ftruncate(fd, start + i);
                return;
            }
        }
        end = start;
    }
    ::ftruncate(fd, 0);
}

bool AnalyticsClientFile::endsWithLineFeed(int fd)
{
    struct stat status {};
    if (::fstat(fd, &status) != 0 || status.st_size == 0) {
        return true;
    }
    char last = '\n';
    return ::pread(fd, &last, 1, status.st_size - 1) != 1 || last == '\n';
}

void AnalyticsClientFile::reportFailure(const QString& reason)
{
    // Once a run: a full disk would otherwise print a line for every event.
    if (failureReported_) {
        return;
    }
    failureReported_ = true;
    const QString text = QStringLiteral("Failed to write usage events to %1: %2\n").arg(filePath(), reason);
    const QByteArray bytes = text.toLocal8Bit();
    std::fwrite(bytes.constData(), 1, static_cast<std::size_t>(bytes.size()), stderr);
    std::fflush(stderr);
}

}  // namespace tidewell
