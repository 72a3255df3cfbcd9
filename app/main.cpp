// The program: Tidewell in the system tray.

#include <QApplication>
#include <QMetaObject>
#include <QtQml/qqmlextensionplugin.h>

#include "app/AppDelegate.h"
#include "panel/QuickSetup.h"

// The panel's views are compiled into the program as a static QML module.
Q_IMPORT_QML_PLUGIN(Tidewell_PanelPlugin)

int main(int argc, char** argv)
{
    tidewell::prepareQuick();
    QApplication application(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Tidewell"));
    QApplication::setApplicationName(QStringLiteral("Tidewell"));
    QApplication::setQuitOnLastWindowClosed(tidewell::AppDelegate::applicationShouldTerminateAfterLastWindowClosed());

    tidewell::AppDelegate delegate;
    delegate.applicationWillFinishLaunching();
    // The launch proper runs once the event loop does.
    QMetaObject::invokeMethod(&delegate, &tidewell::AppDelegate::applicationDidFinishLaunching, Qt::QueuedConnection);
    return QApplication::exec();
}
