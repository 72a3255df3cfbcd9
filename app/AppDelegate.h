#pragma once

#include <QMetaObject>
#include <QObject>
#include <QStringList>

#include <functional>
#include <memory>

#include "app/AppState.h"

class QIcon;
class QQmlEngine;
class QQuickItem;

namespace tidewell {

class DesktopAppearance;
class LoginItem;
class Popover;
class StatusItem;
class UserDefaults;
class VersionManager;

// The application's delegate: runs the launch in its fixed order, owns the tray icon, the
// panel's window and the one AppState, and opens and closes the panel. Opening the panel is what
// starts scanning; closing it stops the refresh.
//
// The program calls, in this order: the constructor, applicationWillFinishLaunching(), and
// applicationDidFinishLaunching() from the running event loop. The launch schedules
// setupStatusBar() for a later turn of the loop. Quitting the application (the engine's quit
// signal, which the panel's quit button sends, or the desktop session ending) runs
// applicationWillTerminate().
//
// The panel's root view is made by name from the QML module Tidewell.MenuBar, which this layer
// does not link: the program links it and imports its plugin. Tests hand in a view of their own.
//
// GUI thread only.
class AppDelegate : public QObject {
    Q_OBJECT

public:
    // Makes the panel's root view in `engine`, with `state` as its required `appState`
    // property; null when it cannot (having said why on standard error).
    using RootViewFactory = std::function<QQuickItem*(QQmlEngine& engine, AppState& state)>;

    // What the delegate works with. Each member left empty is the application's own.
    struct Environment {
        UserDefaults* defaults = nullptr;  // the standard store
        LoginItem* loginItem = nullptr;    // the running program's autostart entry
        AppState::Scanner scanner;         // PortScanner::scanPorts
        std::function<VersionManager&()> versionManager;  // VersionManager::shared
        RootViewFactory rootView;                        // createMenuBarView
        std::function<bool()> trayAvailable;             // StatusItem::isTrayAvailable
        // The symbols tried for the tray icon, in order, before the drawn initial letter.
        QStringList iconSymbols = {QStringLiteral("network.badge.shield.half.filled"), QStringLiteral("network")};
    };

    explicit AppDelegate(QObject* parent = nullptr);
    explicit AppDelegate(Environment environment, QObject* parent = nullptr);
    ~AppDelegate() override;
    AppDelegate(const AppDelegate&) = delete;
    AppDelegate& operator=(const AppDelegate&) = delete;

    void applicationWillFinishLaunching();
    void applicationDidFinishLaunching();
    void setupStatusBar();
    void applicationWillTerminate();

    // The tray icon's click: closes the panel when it is shown, otherwise opens it.
    void togglePopover();
    void showPopover();
    void closePopover();
    // A press outside the panel, an Escape that nothing in it took, or the panel losing the
    // keyboard focus.
    void handleOutsideClick();
    // Another start of the program asked for the panel: opens it unless it is shown already (or
    // the set-up has not run yet).
    void showPopoverIfClosed();

    // Closing a window never ends the application.
    static constexpr bool applicationShouldTerminateAfterLastWindowClosed() { return false; }

    // The root view of the installed panel: MenuBarView of Tidewell.MenuBar.
    static QQuickItem* createMenuBarView(QQmlEngine& engine, AppState& state);

    // Each absent until setupStatusBar() has run.
    StatusItem* statusItem() const { return statusItem_.get(); }
    Popover* popover() const { return popover_.get(); }
    AppState* appState() const { return appState_.get(); }
    QQmlEngine* engine() const { return engine_.get(); }

    // Whether the panel's outside presses and focus loss reach handleOutsideClick().
    bool isEventMonitorInstalled() const { return bool(eventMonitor_); }

private:
    // The tray icon: the first symbol that can be drawn, else the application name's initial.
    QIcon trayIcon(bool announceFallback) const;

    Environment environment_;
    std::unique_ptr<UserDefaults> ownDefaults_;
    std::unique_ptr<LoginItem> ownLoginItem_;
    UserDefaults* defaults_;
    LoginItem* loginItem_;

    // Destroyed in reverse order: the panel's window and its view go before the engine that made
    // the view, and both before the state the view reads.
    // The desktop's light or dark preference, followed from the launch on.
    std::unique_ptr<DesktopAppearance> appearance_;
    std::unique_ptr<AppState> appState_;
    std::unique_ptr<QQmlEngine> engine_;
    std::unique_ptr<StatusItem> statusItem_;
    std::unique_ptr<Popover> popover_;
    QMetaObject::Connection eventMonitor_;
};

}  // namespace tidewell
