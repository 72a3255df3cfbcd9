// The program: Tidewell in the system tray.

#include <QApplication>
#include <QMetaObject>
#include <QtQml/qqmlextensionplugin.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>

#include <fcntl.h>
#include <unistd.h>

#include "app/AppDelegate.h"
#include "base/QuickSetup.h"
#include "platform/QuitSignals.h"
#include "platform/SingleInstance.h"

// The panel's views and the settings sheet are compiled into the program as static QML modules.
Q_IMPORT_QML_PLUGIN(Tidewell_BasePlugin)
Q_IMPORT_QML_PLUGIN(Tidewell_PanelPlugin)
Q_IMPORT_QML_PLUGIN(Tidewell_SettingsPlugin)
Q_IMPORT_QML_PLUGIN(Tidewell_MenuBarPlugin)

namespace {

// Some session starters hand the program closed standard streams (`tidewell >&-`). The next
// file or socket opened would then take descriptor 0, 1 or 2, and the debug lines or error
// messages would go into it (the X connection, say). So before anything opens one, a closed
// standard descriptor is opened on /dev/null.
void openClosedStandardStreams()
{
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
        if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) {
            continue;
        }
        // The lowest free descriptor is this one, as all below it are open.
        const int opened = ::open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
        if (opened != fd && opened >= 0) {
            ::close(opened);
        }
    }
}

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
    openClosedStandardStreams();
    // A reader of standard output that has gone (`tidewell | head`) must not end the program:
    // writes to it fail instead, and the debug lines that cannot be written are dropped.
    std::signal(SIGPIPE, SIG_IGN);
    if (!hasGraphicalSession()) {
        return EXIT_FAILURE;
    }
    tidewell::prepareQuick();
    QApplication application(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Tidewell"));
    QApplication::setApplicationName(QStringLiteral("Tidewell"));
    QApplication::setQuitOnLastWindowClosed(tidewell::AppDelegate::applicationShouldTerminateAfterLastWindowClosed());

    // SIGTERM, SIGHUP and SIGINT take the way out that Quit takes: the event loop ends, the
    // instance lock and socket are released and the running commands ended as the objects
    // below go, and the status says which signal it was, as a shell expects.
    tidewell::QuitSignals quitSignals;
    QObject::connect(&quitSignals, &tidewell::QuitSignals::received, &application, &QCoreApplication::quit);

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
    case tidewell::SingleInstance::Claim::unchecked:
        std::fputs("Tidewell found no private folder for its instance lock (XDG_RUNTIME_DIR and the cache "
                   "folder are not usable), so it does not check whether it is already running.\n",
                   stderr);
        break;
    }

    tidewell::AppDelegate delegate;
    QObject::connect(&instance, &tidewell::SingleInstance::showRequested, &delegate,
                     &tidewell::AppDelegate::showPopoverIfClosed);
    delegate.applicationWillFinishLaunching();
    // The launch proper runs once the event loop does.
    QMetaObject::invokeMethod(&delegate, &tidewell::AppDelegate::applicationDidFinishLaunching, Qt::QueuedConnection);
    const int status = QApplication::exec();
    return quitSignals.number() != 0 ? 128 + quitSignals.number() : status;
}
