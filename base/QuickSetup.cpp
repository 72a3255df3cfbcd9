/*
 * Picks the scene graph backend and the Controls style, unless environment variables already
 * choose them.
 */
#include "base/QuickSetup.h"

#include <QQuickStyle>
#include <QQuickWindow>
#include <QSGRendererInterface>

namespace tidewell {

void prepareQuick()
{
    // Either variable can name a backend, so if either one is set the software default is not
    // forced.
    if (qEnvironmentVariableIsEmpty("QT_QUICK_BACKEND") && qEnvironmentVariableIsEmpty("QMLSCENE_DEVICE")) {
        QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    }
    if (qEnvironmentVariableIsEmpty("QT_QUICK_CONTROLS_STYLE")) {
        QQuickStyle::setStyle(QStringLiteral("Fusion"));
    }
}

}  // namespace tidewell
