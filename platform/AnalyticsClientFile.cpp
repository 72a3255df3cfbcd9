#include "platform/AnalyticsClientFile.h"

#include "platform/XdgDirectories.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>

#include <utility>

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
constexpr QFileDevice::Permissions kFilePermissions = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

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
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append, kFilePermissions)) {
        return;
    }
    // One write call per line, so a line is never split by a concurrent writer.
    file.write(line);
}

}  // namespace tidewell
