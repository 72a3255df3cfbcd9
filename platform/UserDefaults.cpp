#include "platform/UserDefaults.h"

#include "platform/FileReplace.h"
#include "platform/XdgDirectories.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QIODevice>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QSettings>
#include <QVariant>

#include <cstdio>

namespace tidewell {

// Storage format
// --------------
// QSettings' INI format loses value types on Linux: a Boolean comes back as the text "true", so
// a flag could not be told from a text that happens to read "true". The store therefore uses a
// QSettings format of its own that keeps JSON types, in `<XDG config>/Tidewell/Tidewell.json`:
//
//     {
//         "favorites": { "data": "WzgwLDQ0M10=" },
//         "showDockIcon": false
//     }
//
// - a Boolean is a JSON true/false;
// - data (bytes) is an object with the single member "data" holding the bytes in base64;
// - anything else found in the file (text, numbers, other objects, arrays) is kept as it is and
//   written back unchanged, but reads as neither a Boolean nor data.
//
// QSettings writes the file through QSaveFile (a temporary file renamed into place), so a crash
// never leaves half a file. QSaveFile follows a symbolic link at the file and writes over what
// it points to, so a link found there is first replaced by a regular file holding what the link
// led to; nothing is synced while a link stays. A file that is not a JSON object reads as an empty store; the next
// write replaces it, so its bytes are first copied to `Tidewell.json.damaged-<time>` beside it,
// where they can still be mended by hand; every damage found keeps a copy of its own.

namespace {

const QString dataTag = QStringLiteral("data");

QVariant variantFromJson(const QJsonValue& value)
{
    if (value.isObject()) {
        const QJsonObject object = value.toObject();
        if (object.size() == 1 && object.contains(dataTag) && object.value(dataTag).isString()) {
            const auto decoded = QByteArray::fromBase64Encoding(object.value(dataTag).toString().toLatin1(),
                                                                QByteArray::AbortOnBase64DecodingErrors);
            if (decoded) {
                return QVariant(decoded.decoded);
            }
        }
    }
    // Booleans stay Booleans, text stays text; everything else keeps its JSON shape.
    return value.toVariant();
}

QJsonValue jsonFromVariant(const QVariant& value)
{
    if (value.typeId() == QMetaType::QByteArray) {
        return QJsonObject{{dataTag, QString::fromLatin1(value.toByteArray().toBase64())}};
    }
    return QJsonValue::fromVariant(value);
}

// Keeps the bytes of a damaged store beside it, each damage under a name of its own:
// `Tidewell.json.damaged-<UTC time>`, with "-2", "-3", ... after it when that name is taken. An
// earlier copy is never replaced, and bytes that are kept already are not kept again (the store
// may be read more than once before a write replaces it).
void keepDamagedCopy(QIODevice& device, const QByteArray& bytes)
{
    const auto* file = qobject_cast<QFile*>(&device);
    if (file == nullptr || bytes.isEmpty()) {
        return;  // an empty store holds nothing to mend
    }
    const QFileInfo store(file->fileName());
    const QDir folder = store.absoluteDir();
    const QString prefix = store.fileName() + QStringLiteral(".damaged-");
    for (const QFileInfo& kept : folder.entryInfoList({prefix + QLatin1Char('*')}, QDir::Files)) {
        QFile copy(kept.absoluteFilePath());
        if (kept.size() == bytes.size() && copy.open(QIODevice::ReadOnly) && copy.readAll() == bytes) {
            return;
        }
    }
    const QString name = prefix + QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'"));
    for (int attempt = 1; attempt <= 100; ++attempt) {
        QFile copy(folder.filePath(attempt == 1 ? name : name + QStringLiteral("-%1").arg(attempt)));
        // NewOnly: made here or not at all, so a copy of another moment is never written over.
        if (copy.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
            if (copy.write(bytes) != bytes.size() || !copy.flush()) {
                copy.remove();  // half a copy would mislead whoever mends the store
            }
            return;
        }
        if (!copy.exists()) {
            return;  // the folder takes no new file
        }
    }
}

bool readJsonSettings(QIODevice& device, QSettings::SettingsMap& map)
{
    const QByteArray bytes = device.readAll();
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    // A damaged file (or one that is not an object) reads as empty rather than as a failure:
    // QSettings would otherwise report a format error for the rest of the run.
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        keepDamagedCopy(device, bytes);
        return true;
    }
    const QJsonObject object = document.object();
    for (auto it = object.begin(); it != object.end(); ++it) {
        map.insert(it.key(), variantFromJson(it.value()));
    }
    return true;
}

bool writeJsonSettings(QIODevice& device, const QSettings::SettingsMap& map)
{
    QJsonObject object;
    for (auto it = map.begin(); it != map.end(); ++it) {
        object.insert(it.key(), jsonFromVariant(it.value()));
    }
    const QByteArray bytes = QJsonDocument(object).toJson(QJsonDocument::Indented);
    return device.write(bytes) == bytes.size();
}

QSettings::Format jsonFormat()
{
    static const QSettings::Format format =
        QSettings::registerFormat(QStringLiteral("json"), readJsonSettings, writeJsonSettings);
    return format;
}

std::unique_ptr<QSettings> openStore(const QString& filePath)
{
    auto settings = std::make_unique<QSettings>(filePath, jsonFormat());
    settings->setAtomicSyncRequired(true);
    return settings;
}

// Makes sure no symbolic link stands at the store's file, replacing one by a regular file with
// the content of its target (read through it, never written). False when a link stays.
bool replaceLinkAtStore(const QString& filePath)
{
    const QFileInfo file(filePath);
    if (!file.isSymLink()) {
        return true;
    }
    QByteArray bytes;
    // Only a regular file is read: a device or a pipe at the other end could hold the read.
    if (QFile linked(filePath); file.isFile() && linked.open(QIODevice::ReadOnly)) {
        bytes = linked.readAll();
    }
    return replaceFile(filePath, bytes).isEmpty();
}

// Why the store's file could not be written, as far as its folder and the file tell.
QString writeFailureReason(const QString& filePath)
{
    const QFileInfo file(filePath);
    const QFileInfo folder(file.absolutePath());
    if (!folder.isDir()) {
        return QStringLiteral("its folder cannot be created");
    }
    if (!folder.isWritable()) {
        return QStringLiteral("its folder is not writable");
    }
    if (file.isSymLink()) {
        return QStringLiteral("a symbolic link stands at the file and cannot be replaced");
    }
    if (file.exists() && !file.isWritable()) {
        return QStringLiteral("the file is not writable");
    }
    return QStringLiteral("the file could not be written");
}

}  // namespace

UserDefaults::UserDefaults()
    : UserDefaults(standardFilePath())
{
}

// Looked up afresh for each store, so that it follows XDG_CONFIG_HOME (QSettings' own lookup
// of the user folder is made once per process).
QString UserDefaults::standardFilePath()
{
    return XdgDirectories::configHome() + QStringLiteral("/Tidewell/Tidewell.json");
}

UserDefaults::UserDefaults(const QString& filePath)
    : filePath_(filePath), settings_(openStore(filePath))
{
}

UserDefaults::~UserDefaults() = default;

// Every read first syncs, so a change made to the file by another process is seen, and every
// write syncs at once, so nothing waits in memory for the end of the run. A write that cannot
// be stored is printed; its value stays in memory and goes to the file with the next write.

std::optional<bool> UserDefaults::boolValue(const QString& key) const
{
    if (replaceLinkAtStore(filePath_)) {
        settings_->sync();
    }
    const QVariant value = settings_->value(key);
    if (value.typeId() != QMetaType::Bool) {
        return std::nullopt;
    }
    return value.toBool();
}

void UserDefaults::setBool(const QString& key, bool value)
{
    store(key, value);
}

std::optional<QByteArray> UserDefaults::dataValue(const QString& key) const
{
    if (replaceLinkAtStore(filePath_)) {
        settings_->sync();
    }
    const QVariant value = settings_->value(key);
    if (value.typeId() != QMetaType::QByteArray) {
        return std::nullopt;
    }
    return value.toByteArray();
}

void UserDefaults::setData(const QString& key, const QByteArray& value)
{
    store(key, value);
}

void UserDefaults::store(const QString& key, const QVariant& value)
{
    // While a link stands at the file nothing goes to QSettings, which would write through it.
    if (replaceLinkAtStore(filePath_)) {
        // QSettings keeps the first error it meets for the rest of its life, so once a sync has
        // failed (also the sync of a read) the store is opened afresh, with the values not yet
        // written, for the status to tell how this write goes.
        if (settings_->status() != QSettings::NoError) {
            settings_ = openStore(filePath_);
            for (auto it = unwritten_.cbegin(); it != unwritten_.cend(); ++it) {
                settings_->setValue(it.key(), it.value());
            }
        }
        settings_->setValue(key, value);
        settings_->sync();
        if (settings_->status() == QSettings::NoError) {
            unwritten_.clear();
            return;
        }
    }
    unwritten_.insert(key, value);
    const QString line =
        QStringLiteral("Failed to save settings to %1: %2").arg(filePath_, writeFailureReason(filePath_));
    std::fprintf(stderr, "%s\n", line.toLocal8Bit().constData());
}

}  // namespace tidewell
