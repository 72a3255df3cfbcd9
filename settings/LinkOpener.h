#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace tidewell {

// Opening an address given as text, for QML, as the singleton `LinkOpener` of
// Tidewell.Settings: a web address in the user's browser, a "mailto:" address in the mail
// program, through the process-wide workspace (and so through whatever UrlOpener is installed).
//
//     LinkOpener.open("mailto:" + supportEmail)
class LinkOpener : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    explicit LinkOpener(QObject* parent = nullptr);

    // Opens `address` when it parses as an absolute address; text that does not parse opens
    // nothing. True when the address was handed over.
    Q_INVOKABLE bool open(const QString& address) const;
};

}  // namespace tidewell
