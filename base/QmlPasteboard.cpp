/*
 * Exposes the Pasteboard it owns to QML, forwarding setString unchanged.
 */
#include "base/QmlPasteboard.h"

namespace tidewell {

QmlPasteboard::QmlPasteboard(QObject* parent)
    : QObject(parent)
{
}

void QmlPasteboard::setString(const QString& text)
{
    pasteboard_.setString(text);
}

}  // namespace tidewell
