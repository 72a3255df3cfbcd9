/*
 * Drives AppDelegate through its lifecycle with everything it touches replaced. User defaults and
 * the config home sit in a temporary directory, alongside a scripted port scanner, a recording
 * analytics client, a local HTTP responder as the update service, and a chosen tray availability
 * and root view. The fixture builds the delegate from an Environment; launch() makes the two
 * launch calls and waits for the set-up, which runs on a later event-loop turn, to produce the
 * popover. Tests check the printed launch lines, the order of analytics events, the activation
 * policy, the icon fallback, each way the panel opens and closes, and the quit path.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <memory>
#include <string>
#include <vector>

#include "app/AppDelegate.h"
#include "app/VersionManager.h"
#include "platform/ActivationPolicy.h"
#include "platform/Bundle.h"
#include "platform/LoginItem.h"
#include "platform/Popover.h"
#include "platform/StatusItem.h"
#include "platform/UserDefaults.h"
#include "support/HttpResponder.h"
#include "support/RecordingAnalyticsClient.h"
#include "support/StateFakes.h"
#include "support/TestSupport.h"

namespace tidewell {
namespace {

using test::HttpResponder;
using test::port;
using test::process;

// The panel's root view in these tests: a plain item with the required state.
QQuickItem* standInView(QQmlEngine& engine, AppState& state)
{
    QQmlComponent component(&engine);
    component.setData("import QtQuick\nRectangle { color: \"white\"; required property QtObject appState }\n", QUrl());
    // Creation fails unless the required appState property is given here; the delegate's factory
    // supplies the state, and tests read it back through this property.
    QObject* created = component.createWithInitialProperties({{QStringLiteral("appState"), QVariant::fromValue(&state)}});
    EXPECT_NE(created, nullptr) << component.errorString().toStdString();
    // Null when creation failed or the root is not an item; the check above reports the
    // component's error text.
    return qobject_cast<QQuickItem*>(created);
}

// A root view with what the panel opens inside its window: a menu and a modal alert of Qt Quick
// Controls, both closed.
QQuickItem* viewWithPopups(QQmlEngine& engine, AppState& state)
{
    QQmlComponent component(&engine);
    // The alert uses NoAutoClose, so neither an outside press nor Escape closes it by itself. The
    // menu keeps its default close policy and, in the Escape test, takes the first Escape. focus:
    // true lets key presses reach the view.
    component.setData(R"(
        import QtQuick
        import QtQuick.Controls
        Rectangle {
            required property QtObject appState
            focus: true
            Menu { objectName: "menu"; MenuItem { text: "Copy" } }
            Popup { objectName: "alert"; modal: true; closePolicy: Popup.NoAutoClose; width: 200; height: 100 }
        }
    )",
                      QUrl());
    QObject* created = component.createWithInitialProperties({{QStringLiteral("appState"), QVariant::fromValue(&state)}});
    EXPECT_NE(created, nullptr) << component.errorString().toStdString();
    return qobject_cast<QQuickItem*>(created);
}

// The delegate over its own user defaults, autostart folder, scripted scanner, recording
// analytics client and an update service on 127.0.0.1, with a tray unless told otherwise.
class AppDelegateTest : public ::testing::Test {
protected:
    // The software renderer lets the panel window be created and shown without a GPU.
    static void SetUpTestSuite() { QQuickWindow::setGraphicsApi(QSGRendererInterface::Software); }

    // The update service keeps its answer back, so that no "version_check" comes between the
    // events a test looks at.
    AppDelegateTest() { responder_.hold(); }

    // Each call replaces any earlier delegate, which is destroyed once delegate_ takes the new
    // one.
    AppDelegate& makeDelegate(bool trayAvailable = true, QStringList iconSymbols = {},
                              AppDelegate::RootViewFactory rootView = &standInView)
    {
        AppDelegate::Environment environment;
        environment.defaults = &defaults_;
        environment.loginItem = &loginItem_;
        // The lambda holds its own share of the scanner, so scripting scanner_ later changes what
        // the delegate's scans return.
        environment.scanner = [scanner = scanner_] { return (*scanner)(); };
        // The delegate uses the fixture's manager, which talks to the local responder.
        environment.versionManager = [this]() -> VersionManager& { return versions_; };
        environment.rootView = std::move(rootView);
        environment.trayAvailable = [trayAvailable] { return trayAvailable; };
        // An empty list leaves the delegate's own icon symbols in place.
        if (!iconSymbols.isEmpty()) {
            environment.iconSymbols = iconSymbols;
        }
        delegate_ = std::make_unique<AppDelegate>(std::move(environment));
        return *delegate_;
    }

    // The launch as the program runs it, up to the end of the set-up.
    void launch()
    {
        delegate_->applicationWillFinishLaunching();
        delegate_->applicationDidFinishLaunching();
        // The set-up runs on a later turn, so QTRY_VERIFY spins the loop until the popover exists.
        QTRY_VERIFY(delegate_->popover() != nullptr);
    }

    // These three dereference without a check, so tests call them only after launch().
    Popover& popover() { return *delegate_->popover(); }
    AppState& state() { return *delegate_->appState(); }
    test::RecordingAnalyticsClient& analytics() { return analytics_.client(); }

    // Opens the panel with a tray click and waits for its scan to finish.
    void openWithClick(QSystemTrayIcon::ActivationReason reason = QSystemTrayIcon::Trigger)
    {
        // Scripts one node process on port 3000, so the scan that opening starts finds exactly one
        // port.
        scanner_->returns({port(3000, process(41, "node"))});
        // Emits the tray icon's activated signal with the given reason, the signal a click on the
        // icon produces.
        emit delegate_->statusItem()->trayIcon().activated(reason);
        ASSERT_TRUE(popover().isShown());
        // The panel shows at once, while the open flag, the end of the scan and the filtered count
        // arrive later, hence QTRY.
        QTRY_VERIFY(state().isPopoverOpen() && !state().isScanning() && state().filteredPortCount() == 1);
    }

    // After a close: exactly one "popover_closed" once the close has run, no timer, flag clear.
    void expectClosedOnce()
    {
        EXPECT_FALSE(popover().isShown());
        QTRY_VERIFY(!state().isPopoverOpen());
        // A count of exactly one catches a close that is reported twice; the null timer shows that
        // closing stopped periodic refresh.
        EXPECT_EQ(analytics().eventNames().count(QStringLiteral("popover_closed")), 1);
        EXPECT_EQ(state().refreshTimer(), nullptr);
    }

    // Declaration order matters: dir_ comes before the members whose paths lie inside it, and
    // responder_ comes before versions_, which takes its base URL. Members are destroyed in
    // reverse, so delegate_ goes before everything it points at.
    test::TempDir dir_;
    // Points XDG_CONFIG_HOME into the temporary directory for as long as the fixture lives.
    test::ScopedEnv configHome_{"XDG_CONFIG_HOME", (dir_.path() / "config").string()};
    test::ScopedRecordingAnalytics analytics_;
    UserDefaults defaults_{QString::fromStdString((dir_.path() / "settings" / "Tidewell.conf").string())};
    LoginItem loginItem_;
    std::shared_ptr<test::ScriptedScanner> scanner_ = std::make_shared<test::ScriptedScanner>();
    HttpResponder responder_;
    // Update requests go to the local responder, which holds each one back until a test releases
    // it.
    VersionManager versions_{responder_.baseURL(), Bundle::main()};
    std::unique_ptr<AppDelegate> delegate_;
};

// ---------------------------------------------------------------------------------------------
// Launch

TEST_F(AppDelegateTest, LaunchPrintsItsLinesInOrderAndSetsUpOnALaterTurn)
{
    test::CapturedOutput output;
    AppDelegate& delegate = makeDelegate();
    delegate.applicationWillFinishLaunching();
    delegate.applicationDidFinishLaunching();
    // Right after the two calls nothing is built yet; the status item and the state appear only on
    // a later turn.
    EXPECT_EQ(delegate.statusItem(), nullptr);
    EXPECT_EQ(delegate.appState(), nullptr);
    QTRY_VERIFY(delegate.popover() != nullptr);
    const std::vector<std::string> lines = output.finishLines();

    // Every line, in order: the construction line, both launch calls, then the status item and
    // popover set-up.
    EXPECT_EQ(lines, (std::vector<std::string>{
                         "Tidewell: AppDelegate init",
                         "Tidewell: applicationWillFinishLaunching called",
                         "Tidewell: applicationDidFinishLaunching called",
                         "Tidewell: Creating status bar item...",
                         "Tidewell: Status item created: true",
                         "Tidewell: Status button available: true",
                         "Tidewell: Image set: true",
                         "Tidewell: Image size: QSizeF(18, 18)",
                         "Tidewell: Button action: true",
                         "Tidewell: Button target: true",
                         "Tidewell: Setting up button appearance...",
                         "Tidewell: Popover setup complete",
                     }));
    EXPECT_EQ(delegate.statusItem()->trayIcon().toolTip(), "Tidewell - Click to view running ports");
    EXPECT_FALSE(delegate.statusItem()->trayIcon().icon().isNull());
    // The panel window is 520 by 560.
    EXPECT_EQ(delegate.popover()->window()->size(), QSize(520, 560));
    EXPECT_FALSE(delegate.popover()->isShown());
    // The root view holds the one state; set-up scans nothing and starts no timer.
    ASSERT_NE(delegate.popover()->content(), nullptr);
    // The root view holds the delegate's own state object, so views and delegate share one state.
    EXPECT_EQ(delegate.popover()->content()->property("appState").value<QObject*>(), delegate.appState());
    EXPECT_EQ(scanner_->calls(), 0);
    EXPECT_EQ(delegate.appState()->refreshTimer(), nullptr);
    EXPECT_TRUE(delegate.isEventMonitorInstalled());
}

TEST_F(AppDelegateTest, AppOpenComesOnceAfterTheUserPropertiesAndBeforeTheUnawaitedUpdateRequest)
{
    QStringList journalAtRequest;
    // Snapshots the analytics journal the first time the manager starts loading, which is when the
    // update request goes out.
    QObject::connect(&versions_, &VersionManager::isLoadingChanged, &versions_, [&] {
        if (versions_.isLoading() && journalAtRequest.isEmpty()) {
            journalAtRequest = analytics().journal;
        }
    });
    makeDelegate();
    launch();

    // Before the request: configure, collection on, the four user properties, then app_open, and
    // nothing else.
    EXPECT_EQ(journalAtRequest, (QStringList{"configure", "collection on", "property os_version", "property app_version",
                                             "property current_version", "property build_number", "event app_open"}));
    EXPECT_EQ(analytics().eventNames(), QStringList{"app_open"});
    // The set-up is done while the update service has not answered yet.
    QTRY_COMPARE(responder_.waitingCount(), std::size_t(1));
    EXPECT_TRUE(versions_.isLoading());
    EXPECT_TRUE(responder_.requests().front().startsWith("GET /app/version "));
    // Releasing the answer ends loading, and app_open stays at one, so the answer does not log it
    // again.
    responder_.release(HttpResponder::response(
        200, R"({"latest_version":"1.0.0","recommend_version":"1.0.0","require_version":"1.0.0"})", "OK"));
    QTRY_VERIFY(!versions_.isLoading());
    EXPECT_EQ(analytics().eventNames().count("app_open"), 1);
}

TEST_F(AppDelegateTest, StoredDockIconSettingChoosesTheActivationPolicy)
{
    // Stored showDockIcon value, or none, against the policy expected after launch.
    const struct {
        const char* name;
        std::optional<bool> stored;
        ActivationPolicy::Policy expected;
    } cases[] = {
        {"on", true, ActivationPolicy::Policy::regular},
        {"off", false, ActivationPolicy::Policy::accessory},
        {"absent", std::nullopt, ActivationPolicy::Policy::accessory},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own defaults file, so a value stored by one case cannot reach the
        // next.
        test::TempDir folder;
        UserDefaults defaults(QString::fromStdString((folder.path() / "Tidewell.conf").string()));
        if (c.stored) {
            defaults.setBool(QStringLiteral("showDockIcon"), *c.stored);
        }
        AppDelegate::Environment environment;
        environment.defaults = &defaults;
        environment.loginItem = &loginItem_;
        environment.versionManager = [this]() -> VersionManager& { return versions_; };
        environment.rootView = &standInView;
        AppDelegate delegate(std::move(environment));
        // Starting from regular shows that the will-finish step itself switches to accessory.
        ActivationPolicy::set(ActivationPolicy::Policy::regular);
        delegate.applicationWillFinishLaunching();
        EXPECT_EQ(ActivationPolicy::current(), ActivationPolicy::Policy::accessory);
        delegate.applicationDidFinishLaunching();
        // Only the did-finish step applies the stored setting; with nothing stored the policy
        // stays accessory.
        EXPECT_EQ(ActivationPolicy::current(), c.expected);
    }
}

TEST_F(AppDelegateTest, WithoutAnySymbolTheIconIsTheDrawnInitialAnnouncedOnce)
{
    test::CapturedOutput output;
    // Neither symbol exists, so the icon must fall back to a drawn letter.
    makeDelegate(true, {"no.such.symbol", "nor.this.one"});
    launch();
    const std::vector<std::string> lines = output.finishLines();
    // The fallback is announced once, between the button check and the image lines.
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "Tidewell: Creating fallback text icon..."), 1);
    const auto fallback = std::find(lines.begin(), lines.end(), "Tidewell: Creating fallback text icon...");
    ASSERT_NE(fallback, lines.end());
    EXPECT_EQ(*(fallback - 1), "Tidewell: Status button available: true");
    EXPECT_EQ(*(fallback + 1), "Tidewell: Image set: true");
    EXPECT_EQ(*(fallback + 2), "Tidewell: Image size: QSizeF(18, 18)");
    // The 18 by 18 pixmap at scale 1 equals the drawn letter "T".
    EXPECT_EQ(delegate_->statusItem()->trayIcon().icon().pixmap(QSize(18, 18), 1.0).toImage(),
              StatusItem::letterImage(QStringLiteral("T"), 1.0));
}

TEST_F(AppDelegateTest, WithoutATrayItSaysWhatIsMissingAndKeepsRunning)
{
    test::CapturedOutput output;
    // Standard error is captured too, since that is where the missing-tray message goes.
    test::CapturedOutput errors(STDERR_FILENO);
    makeDelegate(false);
    launch();
    const std::string said = errors.finish();
    const std::vector<std::string> lines = output.finishLines();

    // The first three lines (construction and the two launch calls) are skipped. With no tray the
    // button check fails and the image lines never come.
    EXPECT_EQ(std::vector<std::string>(lines.begin() + 3, lines.end()),
              (std::vector<std::string>{
                  "Tidewell: Creating status bar item...",
                  "Tidewell: Status item created: true",
                  "Tidewell: Status button available: false",
                  "Tidewell: ERROR - Failed to get status button",
                  "Tidewell: Popover setup complete",
              }));
    EXPECT_NE(said.find("X11 system tray"), std::string::npos) << said;
    EXPECT_NE(said.find("StatusNotifier host"), std::string::npos) << said;
    // The state and the panel exist; the icon is ready for a tray that comes later.
    EXPECT_NE(delegate_->appState(), nullptr);
    EXPECT_EQ(delegate_->statusItem()->trayIcon().toolTip(), "Tidewell - Click to view running ports");
    // A click while no tray is available is ignored: the panel stays hidden.
    emit delegate_->statusItem()->trayIcon().activated(QSystemTrayIcon::Trigger);
    EXPECT_FALSE(popover().isShown());
    // One turn of the loop lets any delayed event show up before the event names are compared.
    QTest::qWait(0);
    EXPECT_EQ(analytics().eventNames(), QStringList{"app_open"});
}

// ---------------------------------------------------------------------------------------------
// Opening and closing

TEST_F(AppDelegateTest, ClickOpensWithTheEventBeforeTheScanAndStartsTheTimer)
{
    makeDelegate();
    launch();
    QStringList eventsAtScanStart;
    // Records the events at the moment scanning begins, to show that popover_opened is logged
    // before the scan.
    QObject::connect(&state(), &AppState::isScanningChanged, &state(), [&] {
        if (state().isScanning()) {
            eventsAtScanStart = analytics().eventNames();
        }
    });
    openWithClick();

    EXPECT_EQ(eventsAtScanStart, (QStringList{"app_open", "popover_opened"}));
    // port_scan_completed follows once the scripted scan ends.
    EXPECT_EQ(analytics().eventNames(), (QStringList{"app_open", "popover_opened", "port_scan_completed"}));
    ASSERT_NE(state().refreshTimer(), nullptr);
    EXPECT_TRUE(state().refreshTimer()->isActive());
    // Opening starts a refresh every 5000 ms.
    EXPECT_EQ(state().refreshTimer()->interval(), 5000);
    EXPECT_EQ(scanner_->calls(), 1);
}

TEST_F(AppDelegateTest, LeftAndRightClicksToggle)
{
    // Every opening reason with every closing reason, four runs, each on a fresh delegate.
    const QSystemTrayIcon::ActivationReason reasons[] = {QSystemTrayIcon::Trigger, QSystemTrayIcon::Context};
    for (const auto opening : reasons) {
        for (const auto closing : reasons) {
            SCOPED_TRACE(testing::Message() << "open " << opening << ", close " << closing);
            // The recording client outlives each delegate, so clearing it keeps each run's
            // closed-event count separate.
            analytics().clear();
            makeDelegate();
            launch();
            openWithClick(opening);
            emit delegate_->statusItem()->trayIcon().activated(closing);
            expectClosedOnce();
        }
    }
}

TEST_F(AppDelegateTest, PressOutsideClosesOncePressInsideDoesNot)
{
    makeDelegate();
    launch();
    openWithClick();
    QWindow* window = popover().window();
    // (200, 300) lies inside the 520 by 560 window, so the panel stays shown.
    QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, QPoint(200, 300));
    EXPECT_TRUE(popover().isShown());

    // (-40, 700) lies outside the window; a right-button press closes as a left one does.
    QTest::mousePress(window, Qt::RightButton, Qt::NoModifier, QPoint(-40, 700));
    QTest::mouseRelease(window, Qt::RightButton, Qt::NoModifier, QPoint(-40, 700));
    expectClosedOnce();

    // Another press outside, with the panel closed, changes nothing.
    delegate_->handleOutsideClick();
    QTest::mousePress(window, Qt::LeftButton, Qt::NoModifier, QPoint(-40, 700));
    QTest::qWait(0);
    EXPECT_EQ(analytics().eventNames().count(QStringLiteral("popover_closed")), 1);
    EXPECT_FALSE(state().isPopoverOpen());
}

TEST_F(AppDelegateTest, PressOutsideClosesOnceWhateverIsOpenInsideAndClosesThatToo)
{
    // Runs once with the menu open and once with the modal NoAutoClose alert open.
    for (const char* open : {"menu", "alert"}) {
        SCOPED_TRACE(open);
        analytics().clear();
        makeDelegate(true, {}, &viewWithPopups);
        launch();
        openWithClick();
        QObject* popup = popover().content()->findChild<QObject*>(QString::fromLatin1(open));
        ASSERT_NE(popup, nullptr);
        QMetaObject::invokeMethod(popup, "open");
        QTRY_VERIFY(popup->property("opened").toBool());

        // The outside press closes the panel once and also closes the popup, even the alert that
        // would not close itself.
        QTest::mouseClick(popover().window(), Qt::LeftButton, Qt::NoModifier, QPoint(-40, 700));
        expectClosedOnce();
        EXPECT_FALSE(popup->property("visible").toBool()) << "nothing is left open for the next showing";
    }
}

TEST_F(AppDelegateTest, EscapeThatNothingInsideTakesClosesOnce)
{
    makeDelegate(true, {}, &viewWithPopups);
    launch();
    openWithClick();
    // Key presses go to the active window, so the test waits for activation first.
    QTRY_VERIFY(popover().window()->isActive());

    // A menu takes the first Escape itself.
    QObject* menu = popover().content()->findChild<QObject*>(QStringLiteral("menu"));
    ASSERT_NE(menu, nullptr);
    QMetaObject::invokeMethod(menu, "open");
    QTRY_VERIFY(menu->property("opened").toBool());
    // The open menu takes this Escape: it closes and the panel stays shown.
    QTest::keyClick(popover().window(), Qt::Key_Escape);
    QTRY_VERIFY(!menu->property("visible").toBool());
    EXPECT_TRUE(popover().isShown());

    // Nothing inside takes the second Escape, so the panel closes.
    QTest::keyClick(popover().window(), Qt::Key_Escape);
    expectClosedOnce();
}

TEST_F(AppDelegateTest, LosingTheFocusClosesOnce)
{
    makeDelegate();
    launch();
    openWithClick();
    QTRY_VERIFY(popover().window()->isActive());

    // Showing and activating another window takes the focus from the panel, which closes it.
    QWindow elsewhere;
    elsewhere.resize(100, 100);
    elsewhere.show();
    elsewhere.requestActivate();
    QTRY_VERIFY(!popover().window()->isActive());
    expectClosedOnce();
}

TEST_F(AppDelegateTest, AnotherStartOpensThePanelOnlyWhenItIsClosed)
{
    makeDelegate();
    delegate_->showPopoverIfClosed();  // before the set-up: nothing to open
    launch();
    // Only app_open: the early call neither opened the panel nor logged anything.
    EXPECT_EQ(analytics().eventNames(), QStringList{"app_open"});

    scanner_->returns({port(3000, process(41, "node"))});
    delegate_->showPopoverIfClosed();
    EXPECT_TRUE(popover().isShown());
    QTRY_VERIFY(state().isPopoverOpen() && !state().isScanning());
    // A second call while the panel is shown does nothing, leaving one popover_opened and one
    // scan.
    delegate_->showPopoverIfClosed();
    QTest::qWait(0);
    EXPECT_EQ(analytics().eventNames().count(QStringLiteral("popover_opened")), 1);
    EXPECT_EQ(scanner_->calls(), 1);
}

TEST_F(AppDelegateTest, OutsideClickBeforeTheSetUpDoesNothing)
{
    makeDelegate();
    // Before launch there is no popover, so neither call logs anything, even after a turn of the
    // loop.
    delegate_->handleOutsideClick();
    delegate_->togglePopover();
    QTest::qWait(0);
    EXPECT_TRUE(analytics().eventNames().isEmpty());
}

// ---------------------------------------------------------------------------------------------
// Quitting

TEST_F(AppDelegateTest, EngineQuitEndsTheLoopThroughTheTerminatePath)
{
    makeDelegate();
    launch();
    openWithClick();
    ASSERT_NE(state().refreshTimer(), nullptr);

    // The quit signal is emitted on the loop's first turn, so exec() below is already running when
    // it fires.
    QTimer::singleShot(0, delegate_->engine(), [this] { emit delegate_->engine()->quit(); });
    QTimer guard;  // never hang the suite
    guard.setSingleShot(true);
    // Exiting with 1 makes a hang fail the check on exec() rather than stall the suite.
    QObject::connect(&guard, &QTimer::timeout, [] { QCoreApplication::exit(1); });
    guard.start(10000);
    // Zero means the quit ended the loop through the delegate's terminate path, not through the
    // guard.
    EXPECT_EQ(QCoreApplication::exec(), 0);

    // Terminating stopped the refresh timer and removed the event monitor.
    EXPECT_EQ(state().refreshTimer(), nullptr);
    EXPECT_FALSE(delegate_->isEventMonitorInstalled());
    // With the monitor gone, presses outside no longer close the panel.
    QTest::mousePress(popover().window(), Qt::LeftButton, Qt::NoModifier, QPoint(-40, 700));
    EXPECT_TRUE(popover().isShown());
}

}  // namespace
}  // namespace tidewell
