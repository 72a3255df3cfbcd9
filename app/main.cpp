// The program: Tidewell in the system tray.

#include <QApplication>
#include <QMetaObject>
#include <QtQml/qqmlextensionplugin.h>

#include "app/AppDelegate.h"
#include "panel/QuickSetup.h"

// The panel's views and the settings sheet are compiled into the program as static QML modules.
Q_IMPORT_QML_PLUGIN(Tidewell_PanelPlugin)
Q_IMPORT_QML_PLUGIN(Tidewell_SettingsPlugin)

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
