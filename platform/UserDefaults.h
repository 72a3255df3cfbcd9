#pragma once

#include <QByteArray>
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <memory>
#include <optional>

class QSettings;

namespace tidewell {

// The application's user defaults: typed values under text keys, kept by QSettings in the
// XDG config directory (organisation and application "Tidewell"). A missing or damaged store
// reads as empty and never stops the application. A write that cannot be stored prints one
// line on standard error naming the file and the reason; its value is kept for the rest of the
// run and written with the next write. GUI thread only.
class UserDefaults {
public:
    // The application's standard store.
    UserDefaults();
    // A store in the given file (tests).
    explicit UserDefaults(const QString& filePath);
    ~UserDefaults();
    UserDefaults(const UserDefaults&) = delete;
    UserDefaults& operator=(const UserDefaults&) = delete;

    // The standard store's file: `<XDG config home>/Tidewell/Tidewell.json`.
    static QString standardFilePath();

    // The Boolean under `key`; absent when the key is missing or holds a value of another type.
    std::optional<bool> boolValue(const QString& key) const;
    void setBool(const QString& key, bool value);

    // The data (bytes) under `key`; absent when the key is missing or holds another type.
    std::optional<QByteArray> dataValue(const QString& key) const;
    void setData(const QString& key, const QByteArray& value);

private:
    void store(const QString& key, const QVariant& value);

    QString filePath_;
    std::unique_ptr<QSettings> settings_;
    // What failed writes left unstored, for the next attempt.
    QVariantMap unwritten_;
};

}  // namespace tidewell
