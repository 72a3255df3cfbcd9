#pragma once

#include <QDateTime>
#include <QLocale>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace tidewell {

// The header's line for the last completed scan, "Last scan: " and the time of day in the
// locale's short time format, always without seconds; as the singleton `LastScanText` of
// Tidewell.Panel:
//
//     Text { text: LastScanText.of(appState.lastScanTime) }
class LastScanText : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    explicit LastScanText(QObject* parent = nullptr);

    // The line in the default locale (which QML's Qt.locale() follows); empty for an invalid
    // time, which stands for no scan yet.
    Q_INVOKABLE QString of(const QDateTime& scanned) const;

    // The line in `locale`, the time read in local time.
    static QString text(const QDateTime& scanned, const QLocale& locale);

    // A time format less its seconds: "ss" (with any fraction after it, as in "ss.zzz") and the
    // separator before it go; quoted literals stay as they are. Some locales' short format
    // carries seconds (the C locale's is "HH:mm:ss").
    static QString withoutSeconds(const QString& format);
};

}  // namespace tidewell
