#include "app/AppDelegate.h"

#include <QCoreApplication>
#include <QDebug>
#include <QIcon>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QSizeF>

#include <cstdio>
#include <string>
#include <utility>

#include "app/AnalyticsManager.h"
#include "app/SettingsStore.h"
#include "app/VersionManager.h"
#include "platform/ActivationPolicy.h"
#include "platform/AnalyticsClient.h"
#include "platform/DesktopAppearance.h"
#include "platform/LoginItem.h"
#include "platform/Popover.h"
#include "platform/StatusItem.h"
#include "platform/UserDefaults.h"
#include "services/DebugLog.h"

namespace tidewell {

namespace {

const QString toolTip = QStringLiteral("Tidewell - Click to view running ports");

void print(const QString& line)
{
    DebugLog::print(line.toStdString());
}

const char* yesNo(bool value)
{
    return value ? "true" : "false";
}

// Qt's text form of a size, "QSizeF(18, 18)".
QString sizeText(const QSizeF& size)
{
    QString text;
    QDebug(&text).nospace() << size;
    return text;
}

// Said on standard error when the desktop shows no tray icons, so that a person who started the
// program from a terminal learns why nothing appears.
void explainMissingTray()
{
    std::fputs("Tidewell: this desktop shows no tray icons: it runs neither an X11 system tray nor a "
               "StatusNotifier host (on GNOME, the AppIndicator extension is one). Tidewell keeps running "
               "and its icon appears once an X11 system tray starts.\n",
               stderr);
    std::fflush(stderr);
}

}  // namespace

AppDelegate::AppDelegate(QObject* parent) : AppDelegate(Environment{}, parent) {}

AppDelegate::AppDelegate(Environment environment, QObject* parent)
    : QObject(parent), environment_(std::move(environment))
{
    if (!environment_.versionManager) {
        environment_.versionManager = &VersionManager::shared;
    }
    if (!environment_.rootView) {
        environment_.rootView = &AppDelegate::createMenuBarView;
    }
    if (!environment_.trayAvailable) {
        environment_.trayAvailable = &StatusItem::isTrayAvailable;
    }
    if (environment_.defaults == nullptr) {
        ownDefaults_ = std::make_unique<UserDefaults>();
    }
    if (environment_.loginItem == nullptr) {
        ownLoginItem_ = std::make_unique<LoginItem>();
    }
    defaults_ = environment_.defaults != nullptr ? environment_.defaults : ownDefaults_.get();
    loginItem_ = environment_.loginItem != nullptr ? environment_.loginItem : ownLoginItem_.get();

    // However the application comes to quit (the panel's quit button, the session ending), the
    // terminate path runs once, as the event loop ends.
    if (QCoreApplication::instance() != nullptr) {
        connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, this,
                &AppDelegate::applicationWillTerminate);
    }
    print(QStringLiteral("Tidewell: AppDelegate init"));
}

AppDelegate::~AppDelegate() = default;

void AppDelegate::applicationWillFinishLaunching()
{
    print(QStringLiteral("Tidewell: applicationWillFinishLaunching called"));
    ActivationPolicy::set(ActivationPolicy::Policy::accessory);
}

void AppDelegate::applicationDidFinishLaunching()
{
    print(QStringLiteral("Tidewell: applicationDidFinishLaunching called"));
    ActivationPolicy::set(ActivationPolicy::Policy::accessory);

    const std::shared_ptr<AnalyticsClient> analytics = AnalyticsClient::shared();
    analytics->configure();
    analytics->setCollectionEnabled(true);
    AnalyticsManager::setDefaultUserProperties();
    analytics->logEvent(QStringLiteral("app_open"));

    // The desktop's light or dark preference is asked for now, without waiting, so that its
    // answer is in force by the time the panel first opens.
    appearance_ = std::make_unique<DesktopAppearance>();

    // The update check starts on a later turn of the loop and is not waited for.
    QMetaObject::invokeMethod(
        this, [versionManager = environment_.versionManager] { versionManager().checkForUpdates(); },
        Qt::QueuedConnection);

    const bool showDockIcon = SettingsStore(*defaults_).load(SettingsStore::showDockIcon);
    ActivationPolicy::set(showDockIcon ? ActivationPolicy::Policy::regular : ActivationPolicy::Policy::accessory);

    // The tray icon and the panel come on a later turn still, after the launch has returned;
    // nothing happens if the delegate is gone by then.
    QMetaObject::invokeMethod(this, &AppDelegate::setupStatusBar, Qt::QueuedConnection);
}

void AppDelegate::setupStatusBar()
{
    // An application without a window has nothing to bring to the front here: the panel asks
    // for the focus itself each time it opens.
    print(QStringLiteral("Tidewell: Creating status bar item..."));
    statusItem_ = std::make_unique<StatusItem>();
    print(QStringLiteral("Tidewell: Status item created: %1").arg(yesNo(statusItem_ != nullptr)));

    const bool hasButton = environment_.trayAvailable();
    print(QStringLiteral("Tidewell: Status button available: %1").arg(yesNo(hasButton)));
    const QIcon icon = trayIcon(hasButton);
    statusItem_->setIcon(icon);
    const QMetaObject::Connection action =
        connect(statusItem_.get(), &StatusItem::clicked, this, &AppDelegate::togglePopover);
    statusItem_->setToolTip(toolTip);
    // Shown once it has its icon (Qt shows no icon-less tray item).
    statusItem_->setVisible(true);
    if (hasButton) {
        const bool imageSet = !icon.isNull();
        const QSizeF imageSize = imageSet ? QSizeF(icon.actualSize(QSize(StatusItem::iconSize, StatusItem::iconSize)))
                                          : QSizeF(0, 0);
        print(QStringLiteral("Tidewell: Image set: %1").arg(yesNo(imageSet)));
        print(QStringLiteral("Tidewell: Image size: %1").arg(sizeText(imageSize)));
        print(QStringLiteral("Tidewell: Button action: %1").arg(yesNo(bool(action))));
        print(QStringLiteral("Tidewell: Button target: %1").arg(yesNo(bool(action))));
        // Left and right clicks both arrive as clicked().
        print(QStringLiteral("Tidewell: Setting up button appearance..."));
    } else {
        // The icon is set up all the same: an X11 system tray that starts later shows it, and
        // its clicks then work.
        print(QStringLiteral("Tidewell: ERROR - Failed to get status button"));
        explainMissingTray();
    }

    popover_ = std::make_unique<Popover>();
    appState_ = std::make_unique<AppState>(*defaults_, *loginItem_, environment_.scanner);
    engine_ = std::make_unique<QQmlEngine>();
    // The panel's quit button (Qt.quit()) quits the application, which runs the terminate path.
    connect(engine_.get(), &QQmlEngine::quit, QCoreApplication::instance(), &QCoreApplication::quit,
            Qt::QueuedConnection);
    popover_->setContent(environment_.rootView(*engine_, *appState_));
    print(QStringLiteral("Tidewell: Popover setup complete"));

    eventMonitor_ = connect(popover_.get(), &Popover::dismissRequested, this, &AppDelegate::handleOutsideClick);
}

void AppDelegate::applicationWillTerminate()
{
    // Done at once rather than on a later turn: the event loop has ended when this runs.
    if (appState_) {
        appState_->invalidateRefreshTimer();
    }
    if (eventMonitor_) {
        disconnect(eventMonitor_);
    }
}

void AppDelegate::togglePopover()
{
    if (!statusItem_ || !environment_.trayAvailable()) {
        return;
    }
    if (popover_ && popover_->isShown()) {
        closePopover();
    } else {
        showPopover();
    }
}

void AppDelegate::showPopover()
{
    // The open is logged and the scan started before the window shows: the panel's views log
    // their page views as they come on screen, after the open that brought them there, and the
    // first thing on screen is the scan's loading view, never the empty list of a panel that has
    // not scanned yet.
    AnalyticsClient::shared()->logEvent(QStringLiteral("popover_opened"));
    if (appState_) {
        appState_->setIsPopoverOpen(true);
        appState_->startAutoRefresh();
        appState_->scanPorts();
    }
    if (popover_) {
        popover_->show(statusItem_ ? statusItem_->geometry() : QRect(),
                       statusItem_ ? statusItem_->trayGeometry() : QRect());
    }
}

void AppDelegate::closePopover()
{
    if (popover_) {
        popover_->close();
    }
    AnalyticsClient::shared()->logEvent(QStringLiteral("popover_closed"));
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (appState_) {
                appState_->setIsPopoverOpen(false);
                appState_->invalidateRefreshTimer();
            }
        },
        Qt::QueuedConnection);
}

void AppDelegate::handleOutsideClick()
{
    if (popover_ && popover_->isShown()) {
        closePopover();
    }
}

void AppDelegate::showPopoverIfClosed()
{
    if (popover_ && !popover_->isShown()) {
        showPopover();
    }
}

QQuickItem* AppDelegate::createMenuBarView(QQmlEngine& engine, AppState& state)
{
    QQmlComponent component(&engine);
    component.setData(QByteArrayLiteral("import Tidewell.MenuBar\nMenuBarView {}\n"), QUrl());
    // A component in error must not be asked to create anything (Qt 6.4 crashes on it).
    QObject* created = component.isReady() ? component.beginCreate(engine.rootContext()) : nullptr;
    if (created != nullptr) {
        component.setInitialProperties(created, {{QStringLiteral("appState"), QVariant::fromValue(&state)}});
        component.completeCreate();
    }
    auto* view = qobject_cast<QQuickItem*>(created);
    if (view == nullptr || component.isError()) {
        std::fprintf(stderr, "Tidewell: the panel's view could not be made: %s\n",
                     qPrintable(component.errorString().trimmed()));
        delete created;
        return nullptr;
    }
    return view;
}

QIcon AppDelegate::trayIcon(bool announceFallback) const
{
    for (const QString& symbol : environment_.iconSymbols) {
        if (std::optional<QIcon> icon = StatusItem::symbolIcon(symbol)) {
            return *icon;
        }
    }
    if (announceFallback) {
        print(QStringLiteral("Tidewell: Creating fallback text icon..."));
    }
    return StatusItem::letterIcon(QCoreApplication::applicationName().left(1));
}

}  // namespace tidewell
