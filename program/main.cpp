// The program: Tidewell in the system tray.

#include <QApplication>
#include <QMetaObject>
#include <QtQml/qqmlextensionplugin.h>

#include <cstdio>
#include <cstdlib>

#include "app/AppDelegate.h"
#include "base/QuickSetup.h"
#include "platform/SingleInstance.h"

// The panel's views and the settings sheet are compiled into the program as static QML modules.
Q_IMPORT_QML_PLUGIN(Tidewell_BasePlugin)
Q_IMPORT_QML_PLUGIN(Tidewell_PanelPlugin)
Q_IMPORT_QML_PLUGIN(Tidewell_SettingsPlugin)
Q_IMPORT_QML_PLUGIN(Tidewell_MenuBarPlugin)

namespace {

bool isSet(const char* name)
{
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0';
}

// Qt aborts with a long message when it finds no display; say plainly what is missing instead.
// A platform chosen by hand (QT_QPA_PLATFORM) is left to Qt.
bool hasGraphicalSession()
{
    if (isSet("QT_QPA_PLATFORM") || isSet("DISPLAY") || isSet("WAYLAND_DISPLAY")) {
        return true;
    }
    std::fputs("Tidewell needs a graphical session, but neither DISPLAY nor WAYLAND_DISPLAY is set: "
               "start it from your desktop session.\n",
               stderr);
    return false;
}

}  // namespace

int main(int argc, char** argv)
{
    if (!hasGraphicalSession()) {
        return EXIT_FAILURE;
    }
    tidewell::prepareQuick();
    QApplication application(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Tidewell"));
    QApplication::setApplicationName(QStringLiteral("Tidewell"));
    QApplication::setQuitOnLastWindowClosed(tidewell::AppDelegate::applicationShouldTerminateAfterLastWindowClosed());

    // One Tidewell per session: a second start opens the running one's panel and ends.
    tidewell::SingleInstance instance;
    switch (instance.claim()) {
    case tidewell::SingleInstance::Claim::first:
        break;
    case tidewell::SingleInstance::Claim::alreadyRunning:
        std::puts("Tidewell is already running: its panel is now open from the tray icon.");
        return EXIT_SUCCESS;
    case tidewell::SingleInstance::Claim::noAnswer:
        std::fputs("Tidewell is already running but does not answer; end it, or wait until it has started.\n",
                   stderr);
        return EXIT_FAILURE;
    }

    tidewell::AppDelegate delegate;
    QObject::connect(&instance, &tidewell::SingleInstance::showRequested, &delegate,
                     &tidewell::AppDelegate::showPopoverIfClosed);
    delegate.applicationWillFinishLaunching();
    // The launch proper runs once the event loop does.
    QMetaObject::invokeMethod(&delegate, &tidewell::AppDelegate::applicationDidFinishLaunching, Qt::QueuedConnection);
    return QApplication::exec();
}
