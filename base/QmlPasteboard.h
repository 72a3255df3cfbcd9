#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include "platform/Pasteboard.h"

namespace tidewell {

// The system clipboard for QML, as the singleton `Pasteboard` of Tidewell.Base:
//
//     Pasteboard.setString("8080")   // clears the clipboard, then puts the plain text on it
class QmlPasteboard : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(Pasteboard)
    QML_SINGLETON

public:
    explicit QmlPasteboard(QObject* parent = nullptr);

    Q_INVOKABLE void setString(const QString& text);

private:
    Pasteboard pasteboard_;
};

}  // namespace tidewell
