#include <gtest/gtest.h>

#include <QClipboard>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QProcess>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQuickItem>
#include <QSet>
#include <QSignalSpy>
#include <QTest>

#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/ActivationPolicy.h"
#include "platform/Popover.h"
#include "base/Theme.h"
#include "panel/PortListModel.h"
#include "support/QuickHarness.h"
#include "services/ProcessStat.h"
#include "support/SleepingChild.h"

using namespace tidewell;
using namespace tidewell::test;

namespace {

QStringList clickButtons(const RecordingAnalyticsClient& analytics)
{
    QStringList names;
    for (const RecordedEvent& event : analytics.events) {
        if (event.name == QStringLiteral("click") && event.parameters) {
            names.append(event.parameters->value(QStringLiteral("button_name")).toString());
        }
    }
    return names;
}

// The panel with a listed port, ready for a kill request.
class MenuBarViewTest : public ::testing::Test {
protected:
    QQuickItem* showPanel(std::vector<Port> ports)
    {
        harness_.scanner().returns(ports);
        harness_.appState().scanPorts();
        EXPECT_TRUE(QuickHarness::waitFor([&] { return harness_.appState().filteredPortCount() == int(ports.size()); }));
        return harness_.load(QStringLiteral("MenuBarView"), {}, QStringLiteral("Tidewell.MenuBar"));
    }

    void requestKill(const Port& port)
    {
        QMetaObject::invokeMethod(harness_.view(), "requestKill", Q_ARG(QVariant, QuickHarness::rowRoles(port)));
        QTest::qWait(0);
    }

    QuickHarness harness_;
};

}  // namespace

TEST_F(MenuBarViewTest, LoadingViewHidesTheListDuringAFullScanAndFiltersThatLeaveNothingShowTheEmptyState)
{
    QQuickItem* panel = showPanel({port(3000, process(10, "node")), port(22, process(11, "sshd", true))});
    ASSERT_NE(panel, nullptr);
    QQuickItem* loading = harness_.find(QStringLiteral("loadingView"));
    QQuickItem* empty = harness_.find(QStringLiteral("emptyStateView"));
    QQuickItem* list = harness_.find(QStringLiteral("processListView"));
    ASSERT_TRUE(loading && empty && list);
    EXPECT_TRUE(list->isVisible());

    {
        HeldScan scan(harness_.scanner(), {port(3000, process(10, "node"))});
        harness_.appState().scanPorts();
        EXPECT_TRUE(QuickHarness::waitFor([&] { return loading->isVisible(); }));
        EXPECT_FALSE(list->isVisible());
        EXPECT_FALSE(empty->isVisible());
    }
    EXPECT_TRUE(QuickHarness::waitFor([&] { return list->isVisible(); }));

    harness_.appState().setShowOnlyFavorites(true);
    EXPECT_TRUE(empty->isVisible());
    EXPECT_FALSE(list->isVisible());
}

TEST_F(MenuBarViewTest, KillRequestsWithAndWithoutTheAlert)
{
    enum class Owner { process, container, none };
    struct Case {
        const char* label;
        bool confirm;
        Owner owner;
        bool pressConfirm;  // with the alert: the destructive button, else "Cancel"
        QString button;     // the alert's destructive label, empty without an alert
        QString message;
        QStringList clicks;
        bool ends;          // the process or container is ended, and a full scan follows
    };
    const Case cases[] = {
        {"at once, process", false, Owner::process, false, {}, {}, {}, true},
        {"at once, container", false, Owner::container, false, {}, {}, {}, true},
        {"at once, no process", false, Owner::none, false, {}, {}, {}, false},
        {"alert, process", true, Owner::process, true, "Kill Process",
         "Are you sure you want to terminate \u2068sleep\u2069 (PID: %1) on port 3000?", {"confirm_kill_process"}, true},
        {"alert, container", true, Owner::container, true, "Stop Container",
         "Are you sure you want to stop the Docker container '\u2068web-db\u2069' (ID: 3f2a9c1b7d4e) on port 3000?",
         {"confirm_kill_process"}, true},
        {"alert, no process", true, Owner::none, true, "Kill Process",
         "Are you sure you want to terminate Unknown (PID: 0) on port 3000?", {"confirm_kill_process"}, false},
        {"alert, cancelled", true, Owner::process, false, "Kill Process",
         "Are you sure you want to terminate \u2068sleep\u2069 (PID: %1) on port 3000?", {"cancel_kill_process"}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        FakeTools tools;
        // The fake docker logs its arguments; `docker ps` finds nothing, so a stop succeeds.
        tools.add("docker", "echo \"$*\" >> '" + tools.file("docker.log").string() + "'\n");
        QuickHarness harness;
        SleepingChild child;
        Port target = port(3000);
        if (c.owner == Owner::process) {
            target.processInfo = process(child.pid(), "sleep");
            target.processInfo->startTime = ProcessStat::startTimeOf(child.pid());
        } else if (c.owner == Owner::container) {
            target.processInfo = process(child.pid(), "docker-proxy", false, webDatabase());
        }
        harness.appState().setShowConfirmationDialogs(c.confirm);
        harness.scanner().returns({target});
        harness.appState().scanPorts();
        ASSERT_TRUE(QuickHarness::waitFor([&] { return harness.appState().filteredPortCount() == 1; }));
        QQuickItem* panel = harness.load(QStringLiteral("MenuBarView"), {}, QStringLiteral("Tidewell.MenuBar"));
        ASSERT_NE(panel, nullptr);
        QSignalSpy finished(&harness.appState(), &AppState::killFinished);
        const int scansBefore = harness.scanner().calls();
        harness.scanner().returns({});
        harness.analytics().clear();

        QMetaObject::invokeMethod(panel, "requestKill", Q_ARG(QVariant, QuickHarness::rowRoles(target)));
        QTest::qWait(0);

        QQuickItem* alert = harness.find(QStringLiteral("killConfirmationMessage"));
        if (c.confirm) {
            QQuickItem* confirm = harness.find(QStringLiteral("confirmKillButton"));
            QQuickItem* cancel = harness.find(QStringLiteral("cancelKillButton"));
            QObject* popup = harness.findObject(QStringLiteral("killConfirmation"));
            ASSERT_TRUE(alert && confirm && cancel && popup);
            // Clicks count once the alert has finished opening.
            ASSERT_TRUE(QuickHarness::waitFor([&] { return popup->property("opened").toBool(); }));
            EXPECT_EQ(confirm->property("text").toString(), c.button);
            EXPECT_EQ(alert->property("text").toString(),
                      c.message.contains(QStringLiteral("%1")) ? c.message.arg(child.pid()) : c.message);
            harness.click(c.pressConfirm ? confirm : cancel);
            EXPECT_TRUE(QuickHarness::waitFor([&] { return !confirm->isVisible(); }));
        }
        EXPECT_EQ(clickButtons(harness.analytics()), c.clicks);
        if (c.clicks.contains(QStringLiteral("confirm_kill_process"))) {
            EXPECT_EQ(harness.analytics().events.front().parameters->value(QStringLiteral("port")), QVariant(qint64(3000)));
        }
        // No page view comes from the alert.
        EXPECT_FALSE(harness.analytics().eventNames().contains(QStringLiteral("page_view")));

        if (c.ends) {
            ASSERT_TRUE(finished.wait(10000));
            EXPECT_EQ(finished.front().front().toBool(), true);
            if (c.owner == Owner::container) {
                EXPECT_NE(readFile(tools.file("docker.log")).find("stop -- 3f2a9c1b7d4e"), std::string::npos);
                EXPECT_FALSE(child.hasEnded());
            } else {
                EXPECT_TRUE(QuickHarness::waitFor([&] { return child.hasEnded(); }));
            }
            // The full scan after the kill.
            EXPECT_TRUE(QuickHarness::waitFor([&] { return harness.scanner().calls() == scansBefore + 1; }));
        } else {
            QTest::qWait(50);
            EXPECT_EQ(finished.count(), 0);
            EXPECT_FALSE(child.hasEnded());
            EXPECT_EQ(readFile(tools.file("docker.log")), "");
            EXPECT_EQ(harness.scanner().calls(), scansBefore);
        }
    }
}

TEST_F(MenuBarViewTest, TheAlertAnswersReturnWithItsDefaultButtonEscapeWithCancelAndAnOutsideCloseWithNothing)
{
    // A port without a process: confirming logs its click and ends nothing.
    const Port target = port(3000);
    const struct {
        const char* name;
        std::function<void(QuickHarness&)> answer;
        QStringList clicks;
    } cases[] = {
        {"Return", [](QuickHarness& h) { h.key(Qt::Key_Return); }, {"confirm_kill_process"}},
        {"Enter", [](QuickHarness& h) { h.key(Qt::Key_Enter); }, {"confirm_kill_process"}},
        {"Escape", [](QuickHarness& h) { h.key(Qt::Key_Escape); }, {"cancel_kill_process"}},
        // The panel's window closing closes what is open inside it.
        {"closed with the panel",
         [](QuickHarness& h) { QMetaObject::invokeMethod(h.findObject("killConfirmation"), "close"); }, {}},
    };
    QQuickItem* panel = showPanel({target});
    ASSERT_NE(panel, nullptr);
    QObject* alert = harness_.findObject(QStringLiteral("killConfirmation"));
    ASSERT_NE(alert, nullptr);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        requestKill(target);
        ASSERT_TRUE(QuickHarness::waitFor([&] { return alert->property("opened").toBool(); }));
        EXPECT_TRUE(harness_.find(QStringLiteral("confirmKillButton"))->property("isDefault").toBool());
        harness_.analytics().clear();

        c.answer(harness_);
        // A second key while it fades out answers nothing more.
        harness_.key(Qt::Key_Return);
        ASSERT_TRUE(QuickHarness::waitFor([&] { return !alert->property("visible").toBool(); }));

        EXPECT_EQ(clickButtons(harness_.analytics()), c.clicks);
        EXPECT_FALSE(panel->property("showKillConfirmation").toBool());
        EXPECT_FALSE(panel->property("portToKill").isValid());
    }
}

TEST_F(MenuBarViewTest, EscapeFirstEmptiesTheSearchThenGoesOnToTheWindow)
{
    QQuickItem* panel = showPanel({port(3000, process(10, "node"))});
    ASSERT_NE(panel, nullptr);
    harness_.appState().setSearchText(QStringLiteral("node"));
    // Whether a press of Escape was taken inside the panel; one that was not closes the panel's
    // window.
    const auto escapeTaken = [&] {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        press.ignore();
        QCoreApplication::sendEvent(&harness_.window(), &press);
        return press.isAccepted();
    };
    ASSERT_TRUE(QuickHarness::waitFor([&] { return panel->hasActiveFocus(); }));

    EXPECT_TRUE(escapeTaken());
    EXPECT_EQ(harness_.appState().searchText(), QString());
    EXPECT_FALSE(escapeTaken());

    // The same from the search field, which keeps the focus.
    harness_.click(harness_.find(QStringLiteral("searchField")));
    harness_.type(QStringLiteral("no"));
    EXPECT_EQ(harness_.appState().searchText(), QStringLiteral("no"));
    EXPECT_TRUE(escapeTaken());
    EXPECT_EQ(harness_.appState().searchText(), QString());
    EXPECT_TRUE(harness_.find(QStringLiteral("searchField"))->hasActiveFocus());
    EXPECT_FALSE(escapeTaken());
}

// The row of a process that is gone does not linger: the list is read again.
TEST_F(MenuBarViewTest, AFailedKillPrintsOneLineAndReadsTheListAgain)
{
    // A process that has ended and been collected: `kill` finds no such process.
    QProcess gone;
    gone.start(QStringLiteral("true"));
    gone.waitForFinished();
    Port target = port(3000, process(static_cast<std::int32_t>(gone.processId()), "ghost"));
    target.processInfo->startTime = 1;  // as the scan read it, before the process ended
    harness_.appState().setShowConfirmationDialogs(false);
    QQuickItem* panel = showPanel({target});
    ASSERT_NE(panel, nullptr);
    QSignalSpy finished(&harness_.appState(), &AppState::killFinished);
    const int scans = harness_.scanner().calls();
    harness_.scanner().returns({});

    CapturedOutput output;
    requestKill(target);
    const bool ended = finished.count() > 0 || finished.wait(10000);
    const std::vector<std::string> lines = output.finishLines();
    ASSERT_TRUE(ended) << testing::PrintToString(lines);

    EXPECT_FALSE(finished.front().front().toBool());
    std::vector<std::string> failures;
    for (const std::string& line : lines) {
        if (line.rfind("Failed to kill process: ", 0) == 0) {
            failures.push_back(line);
        }
    }
    EXPECT_EQ(failures.size(), 1u) << testing::PrintToString(lines);
    EXPECT_TRUE(QuickHarness::waitFor([&] { return harness_.appState().filteredPortCount() == 0; }));
    EXPECT_EQ(harness_.scanner().calls(), scans + 1);
    EXPECT_TRUE(QuickHarness::waitFor([&] { return !harness_.appState().isScanning(); }));
}

TEST_F(MenuBarViewTest, LogsItsPageViewEachTimeThePanelComesOnScreen)
{
    QQuickItem* panel = showPanel({port(3000, process(10, "node"))});
    ASSERT_NE(panel, nullptr);
    const auto pageViews = [&] {
        int count = 0;
        for (const RecordedEvent& event : harness_.analytics().events) {
            count += event.name == QStringLiteral("page_view") && event.parameters &&
                             event.parameters->value(QStringLiteral("page_name")) == QStringLiteral("menu_bar_view")
                         ? 1
                         : 0;
        }
        return count;
    };
    EXPECT_EQ(pageViews(), 1);
    harness_.window().hide();
    QuickHarness::settle();
    harness_.window().show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&harness_.window()));
    EXPECT_TRUE(QuickHarness::waitFor([&] { return pageViews() == 2; }));

    // Hidden and shown again at once, as when its kind of window changes while it is open: it
    // never left the screen.
    harness_.window().hide();
    harness_.window().show();
    QuickHarness::settle();
    EXPECT_EQ(pageViews(), 2);
}

TEST(MenuBarViewPictures, PanelListEmptyStateAlertAndSettingsInLightAndDark)
{
    DockerInfo redis;
    redis.containerID = "9c1e0f3a7b21";
    redis.containerName = "cache-redis";
    redis.imageName = "redis:7-alpine";
    DockerInfo postgres = webDatabase();
    const std::vector<Port> ports = {
        port(3000, process(48211, "node")),
        port(5173, process(48302, "node")),
        port(8000, process(51877, "python3")),
        port(8080, process(1422, "java")),
        port(5432, process(2231, "docker-proxy", false, postgres)),
        port(6379, process(2250, "docker-proxy", false, redis)),
        port(9000, process(6021, "php-fpm")),
        port(22, process(911, "sshd", true)),
        port(631, process(1004, "cupsd", true)),
        port(1716, process(3310, "kdeconnectd")),
    };
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        const QString suffix = dark ? QStringLiteral("-dark") : QStringLiteral("-light");
        QuickHarness harness;
        harness.setDark(dark);
        harness.appState().setFavorites({3000, 5432});
        harness.scanner().returns(ports);
        harness.appState().scanPorts();
        ASSERT_TRUE(QuickHarness::waitFor([&] { return harness.appState().filteredPortCount() == 10; }));
        QQuickItem* panel = harness.load(QStringLiteral("MenuBarView"), {}, QStringLiteral("Tidewell.MenuBar"));
        ASSERT_NE(panel, nullptr);
        panel->setProperty("selectedPortId", QStringLiteral("8000-127.0.0.1"));
        QTest::qWait(400);  // let the rows' entry transitions finish before the picture
        EXPECT_TRUE(harness.save(QStringLiteral("panel") + suffix));

        QMetaObject::invokeMethod(panel, "requestKill", Q_ARG(QVariant, QuickHarness::rowRoles(ports[4])));
        QTest::qWait(300);
        EXPECT_TRUE(harness.save(QStringLiteral("panel-alert") + suffix));
        harness.click(harness.find(QStringLiteral("cancelKillButton")));
        QTest::qWait(300);
        EXPECT_FALSE(panel->property("showKillConfirmation").toBool());

        panel->setProperty("showSettings", true);
        QTest::qWait(400);
        EXPECT_TRUE(harness.save(QStringLiteral("panel-settings") + suffix));
        panel->setProperty("showSettings", false);
        QTest::qWait(300);

        harness.appState().setSearchText(QStringLiteral("no-such-thing"));
        QTest::qWait(300);
        EXPECT_TRUE(harness.save(QStringLiteral("panel-empty") + suffix));
    }
}

TEST_F(MenuBarViewTest, ContentViewsLogTheirPageViewWhenThePanelComesOnScreenNotWhileItIsHidden)
{
    QQuickItem* panel = showPanel({});
    ASSERT_NE(panel, nullptr);
    harness_.window().hide();
    harness_.analytics().clear();

    // Changes while the panel is hidden bring no view on screen.
    harness_.appState().setSearchText(QStringLiteral("x"));
    harness_.appState().setSearchText(QString());
    QTest::qWait(0);
    EXPECT_FALSE(harness_.analytics().eventNames().contains(QStringLiteral("page_view")));

    harness_.window().show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&harness_.window()));
    QStringList pages;
    for (const RecordedEvent& event : harness_.analytics().events) {
        if (event.name == QStringLiteral("page_view")) {
            pages.append(event.parameters->value(QStringLiteral("page_name")).toString());
        }
    }
    pages.sort();
    EXPECT_EQ(pages, (QStringList{"empty_state_view", "menu_bar_view"}));
}

// The list's page view counts the ports it shows when it comes back from the empty state, however
// it comes back.
TEST_F(MenuBarViewTest, TheListComingBackFromTheEmptyStateLogsThePortsItShows)
{
    std::vector<Port> ports;
    for (int number = 3000; number < 3009; ++number) {
        ports.push_back(port(number, process(100 + number, "node")));
    }
    QQuickItem* panel = showPanel(ports);
    ASSERT_NE(panel, nullptr);
    const auto lastListCount = [&]() -> std::optional<qint64> {
        std::optional<qint64> count;
        for (const RecordedEvent& event : harness_.analytics().events) {
            if (event.name == QStringLiteral("page_view") &&
                event.parameters->value(QStringLiteral("page_name")) == QStringLiteral("process_list_view")) {
                count = event.parameters->value(QStringLiteral("port_count")).toLongLong();
            }
        }
        return count;
    };
    const struct {
        const char* name;
        std::function<void()> empty;
        std::function<void()> back;
    } cases[] = {
        {"clearing the search", [&] { harness_.appState().setSearchText(QStringLiteral("no-such-port")); },
         [&] { harness_.appState().setSearchText(QString()); }},
        {"Escape", [&] { harness_.appState().setSearchText(QStringLiteral("no-such-port")); },
         [&] { harness_.key(Qt::Key_Escape); }},
        {"Favorites off", [&] { harness_.appState().setShowOnlyFavorites(true); },
         [&] { harness_.appState().setShowOnlyFavorites(false); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.empty();
        ASSERT_TRUE(QuickHarness::waitFor([&] { return harness_.find(QStringLiteral("emptyStateView"))->isVisible(); }));
        QuickHarness::settle();
        harness_.analytics().clear();
        c.back();
        ASSERT_TRUE(QuickHarness::waitFor([&] { return lastListCount().has_value(); }));
        EXPECT_EQ(lastListCount(), 9);
    }
}

// Switching "Show Dock icon" while the panel is open shows its window again as another kind of
// window: the panel never left the screen, and no view logs a page view for it.
TEST_F(MenuBarViewTest, TheDockIconSettingReShowingTheOpenPanelLogsNoPageView)
{
    harness_.scanner().returns({port(3000, process(10, "node"))});
    harness_.appState().scanPorts();
    ASSERT_TRUE(QuickHarness::waitFor([&] { return harness_.appState().filteredPortCount() == 1; }));
    QQmlComponent component(&harness_.engine());
    component.setData(QByteArrayLiteral("import Tidewell.MenuBar\nMenuBarView {}\n"), QUrl());
    QObject* created = component.beginCreate(harness_.engine().rootContext());
    ASSERT_NE(created, nullptr) << component.errorString().toStdString();
    component.setInitialProperties(created, {{QStringLiteral("appState"), QVariant::fromValue(&harness_.appState())}});
    component.completeCreate();
    ActivationPolicy::set(ActivationPolicy::Policy::accessory);
    Popover popover;
    popover.setContent(qobject_cast<QQuickItem*>(created));
    const auto pageViews = [&] {
        QStringList pages;
        for (const RecordedEvent& event : harness_.analytics().events) {
            if (event.name == QStringLiteral("page_view")) {
                pages.append(event.parameters->value(QStringLiteral("page_name")).toString());
            }
        }
        return pages;
    };
    harness_.analytics().clear();
    popover.show(QRect());
    ASSERT_TRUE(QuickHarness::waitFor([&] { return pageViews().size() == 2; }));
    EXPECT_EQ(pageViews(), (QStringList{"menu_bar_view", "process_list_view"}));

    for (const auto policy : {ActivationPolicy::Policy::regular, ActivationPolicy::Policy::accessory}) {
        ActivationPolicy::set(policy);
        ASSERT_TRUE(popover.isShown());
        QuickHarness::settle();
    }
    EXPECT_EQ(pageViews().size(), 2);
    popover.close();
}

namespace {

// The focus rings drawn now, anywhere in the window (sheets, alerts and menus included).
int ringsShown(QQuickItem* item)
{
    int count = item->objectName() == QStringLiteral("focusRing") && item->isVisible() ? 1 : 0;
    for (QQuickItem* child : item->childItems()) {
        count += ringsShown(child);
    }
    return count;
}

// The first focus ring drawn now, or null.
QQuickItem* shownRing(QQuickItem* item)
{
    if (item->objectName() == QStringLiteral("focusRing") && item->isVisible()) {
        return item;
    }
    for (QQuickItem* child : item->childItems()) {
        if (QQuickItem* ring = shownRing(child)) {
            return ring;
        }
    }
    return nullptr;
}

// The first shown item named `name` (delegates in the list's pool are hidden).
QQuickItem* shown(QQuickItem* item, const QString& name)
{
    if (!item->isVisible()) {
        return nullptr;
    }
    if (item->objectName() == name) {
        return item;
    }
    for (QQuickItem* child : item->childItems()) {
        if (QQuickItem* found = shown(child, name)) {
            return found;
        }
    }
    return nullptr;
}

// A part of the first row on screen.
QQuickItem* rowButton(QuickHarness& harness, const char* name)
{
    return shown(harness.window().contentItem(), QString::fromLatin1(name));
}

// The port rows on screen, in the order the tree holds them.
void collectShownRows(QQuickItem* item, QList<QQuickItem*>& rows)
{
    if (!item->isVisible()) {
        return;
    }
    if (item->objectName() == QStringLiteral("listEntry")) {
        rows.append(item);
        return;
    }
    for (QQuickItem* child : item->childItems()) {
        collectShownRows(child, rows);
    }
}

// Whether exactly `count` port rows are shown and none still fades, grows or moves (its place
// the same as at the last look), so that a click lands on a row that stays where it is. Call it
// again and again until it holds: `lastPlaces` keeps what the last look saw.
bool rowsAtRest(QuickHarness& harness, qsizetype count, QList<qreal>& lastPlaces)
{
    QList<QQuickItem*> rows;
    collectShownRows(harness.window().contentItem(), rows);
    QList<qreal> places;
    bool still = rows.size() == count;
    for (QQuickItem* row : rows) {
        places.append(row->y());
        still = still && row->opacity() == 1.0 && row->scale() == 1.0;
    }
    still = still && places == lastPlaces;
    lastPlaces = places;
    return still;
}

}  // namespace

// Typing, a click on one of the panel's controls (or a sheet, alert or menu opened and closed),
// then typing again: the keys reach the search field all along, and no ring is drawn.
TEST_F(MenuBarViewTest, AClickOrAClosedPopupLeavesTheKeyboardInTheSearchField)
{
    const struct {
        const char* name;
        std::function<void(QuickHarness&)> action;
    } cases[] = {
        {"star", [](QuickHarness& h) { h.click(rowButton(h, "favoriteButton")); }},
        {"star of a row that leaves the favourites",
         [](QuickHarness& h) {
             h.appState().setShowOnlyFavorites(true);
             h.click(rowButton(h, "favoriteButton"));
         }},
        {"stop, then Escape in the alert",
         [](QuickHarness& h) {
             h.click(rowButton(h, "stopButton"));
             ASSERT_TRUE(QuickHarness::waitFor([&] { return h.findObject("killConfirmation")->property("opened").toBool(); }));
             h.key(Qt::Key_Escape);
             ASSERT_TRUE(QuickHarness::waitFor([&] { return !h.findObject("killConfirmation")->property("visible").toBool(); }));
         }},
        {"stop, then Cancel in the alert",
         [](QuickHarness& h) {
             h.click(rowButton(h, "stopButton"));
             ASSERT_TRUE(QuickHarness::waitFor([&] { return h.findObject("killConfirmation")->property("opened").toBool(); }));
             h.click(h.find("cancelKillButton"));
             ASSERT_TRUE(QuickHarness::waitFor([&] { return !h.findObject("killConfirmation")->property("visible").toBool(); }));
         }},
        {"filter chip", [](QuickHarness& h) { h.click(h.find("devFirstToggle")); }},
        {"refresh", [](QuickHarness& h) { h.click(h.find("refreshButton")); }},
        {"settings, then Escape in the sheet",
         [](QuickHarness& h) {
             h.click(h.find("settingsButton"));
             ASSERT_TRUE(QuickHarness::waitFor([&] { return h.findObject("settingsView") != nullptr && h.findObject("settingsView")->property("opened").toBool(); }));
             h.click(h.find("tab_display"));
             h.key(Qt::Key_Escape);
             ASSERT_TRUE(QuickHarness::waitFor([&] { return h.findObject("settingsView") == nullptr; }));
         }},
        {"copy from the port's menu",
         [](QuickHarness& h) {
             h.rightClick(rowButton(h, "portColumn"));
             ASSERT_TRUE(QuickHarness::waitFor([&] { return h.find("copyPortNumberItem") != nullptr && h.find("copyPortNumberItem")->isVisible(); }));
             h.click(h.find("copyPortNumberItem"));
             ASSERT_TRUE(QuickHarness::waitFor([&] { return !h.findObject("portMenu")->property("visible").toBool(); }));
         }},
    };
    QQuickItem* panel = showPanel({port(5173, process(41, "vite")), port(5174, process(42, "vite")),
                                   port(3000, process(43, "node"))});
    ASSERT_NE(panel, nullptr);
    QQuickItem* field = harness_.find(QStringLiteral("searchField"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        harness_.appState().setFavorites({5173, 5174});
        harness_.appState().setShowOnlyFavorites(false);
        harness_.appState().setSearchText({});
        harness_.click(field);
        harness_.type(QStringLiteral("vi"));
        // The two vite rows, with the node row gone: a row on its way out takes no click.
        QList<qreal> places;
        ASSERT_TRUE(QuickHarness::waitFor([&] { return rowsAtRest(harness_, 2, places); }));

        c.action(harness_);
        harness_.type(QStringLiteral("t"));

        EXPECT_EQ(harness_.appState().searchText(), QStringLiteral("vit"));
        EXPECT_TRUE(field->hasActiveFocus());
        EXPECT_EQ(ringsShown(harness_.window().contentItem()), 0);
    }
}

// Tab and Shift+Tab from the search field through the panel, and through the settings sheet:
// one ring, in the accent colour, round the control that has the keyboard; none after a click.
TEST_F(MenuBarViewTest, TabAndShiftTabDrawARingRoundTheControlThatHasTheKeyboard)
{
    QQuickItem* panel = showPanel({port(3000, process(43, "node"))});
    ASSERT_NE(panel, nullptr);
    const auto holder = [&] { return harness_.window().activeFocusItem(); };
    // The one ring drawn goes round the control that has the keyboard, in the accent colour.
    const auto ringRoundHolder = [&] {
        QQuickItem* ring = shownRing(harness_.window().contentItem());
        if (ring == nullptr || holder() == nullptr) {
            return false;
        }
        QQuickItem* around = ring->parentItem();
        const QColor colour = ring->property("border").value<QObject*>()->property("color").value<QColor>();
        return colour == Theme::accentColor() && (around == holder() || around->isAncestorOf(holder()) ||
                                                  holder()->isAncestorOf(around));
    };
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        harness_.setDark(dark);
        const QString suffix = dark ? QStringLiteral("-dark") : QStringLiteral("-light");
        harness_.click(harness_.find(QStringLiteral("searchField")));
        EXPECT_EQ(ringsShown(harness_.window().contentItem()), 0) << "a click draws no ring";

        // Through the panel: the filter chips, the row's buttons, and back.
        const QStringList forward = {"systemToggle", "favoritesToggle", "devFirstToggle", "favoriteButton",
                                     "stopButton"};
        QStringList reached;
        for (int step = 0; step < forward.size(); ++step) {
            harness_.key(Qt::Key_Tab);
            reached.append(holder() != nullptr ? holder()->objectName() : QString());
            EXPECT_EQ(ringsShown(harness_.window().contentItem()), 1) << reached.last().toStdString();
            EXPECT_TRUE(ringRoundHolder()) << reached.last().toStdString();
            EXPECT_TRUE(harness_.save(QStringLiteral("panel-tab-") + QString::number(step + 1) + suffix));
        }
        EXPECT_EQ(reached, forward);
        for (int step = 0; step < forward.size(); ++step) {
            harness_.key(Qt::Key_Backtab);
        }
        EXPECT_EQ(holder(), harness_.find(QStringLiteral("searchField")));
        EXPECT_EQ(ringsShown(harness_.window().contentItem()), 1) << "the search bar's ring";
        EXPECT_TRUE(ringRoundHolder());
        EXPECT_TRUE(harness_.save(QStringLiteral("panel-backtab-search") + suffix));
        harness_.key(Qt::Key_Backtab);
        EXPECT_EQ(holder(), harness_.find(QStringLiteral("quitButton")));
        EXPECT_EQ(ringsShown(harness_.window().contentItem()), 1);
        EXPECT_TRUE(harness_.save(QStringLiteral("panel-backtab-quit") + suffix));

        // Clicks on a chip leave the keyboard, and its ring, with the quit button.
        harness_.click(harness_.find(QStringLiteral("favoritesToggle")));
        harness_.click(harness_.find(QStringLiteral("favoritesToggle")));
        EXPECT_EQ(ringsShown(harness_.window().contentItem()), 1) << "the quit button keeps the keyboard";

        // Through the sheet.
        harness_.click(harness_.find(QStringLiteral("settingsButton")));
        ASSERT_TRUE(QuickHarness::waitFor([&] { return harness_.findObject("settingsView") != nullptr && harness_.findObject("settingsView")->property("opened").toBool(); }));
        QStringList inSheet;
        for (int step = 0; step < 9; ++step) {
            harness_.key(Qt::Key_Tab);
            inSheet.append(holder() != nullptr ? holder()->objectName() : QString());
            EXPECT_EQ(ringsShown(harness_.window().contentItem()), 1) << inSheet.last().toStdString();
            EXPECT_TRUE(ringRoundHolder()) << inSheet.last().toStdString();
            EXPECT_TRUE(harness_.save(QStringLiteral("sheet-tab-") + QString::number(step + 1) + suffix));
        }
        EXPECT_EQ(inSheet, (QStringList{"closeButton", "tab_general", "tab_display", "tab_advanced", "tab_about",
                                        "launchAtLoginToggle", "showDockIconToggle", "showConfirmationDialogsToggle",
                                        "resetButton"}));
        harness_.key(Qt::Key_Backtab);
        EXPECT_EQ(holder()->objectName(), QStringLiteral("showConfirmationDialogsToggle"));
        EXPECT_EQ(ringsShown(harness_.window().contentItem()), 1);
        harness_.click(harness_.find(QStringLiteral("tab_display")));
        EXPECT_EQ(ringsShown(harness_.window().contentItem()), 0) << "a click draws no ring";
        harness_.key(Qt::Key_Escape);
        ASSERT_TRUE(QuickHarness::waitFor([&] { return harness_.findObject("settingsView") == nullptr; }));

        // Through the alert's two buttons; Escape gives the keyboard back to the quit button.
        QObject* alert = harness_.findObject(QStringLiteral("killConfirmation"));
        requestKill(port(3000, process(43, "node")));
        ASSERT_TRUE(QuickHarness::waitFor([&] { return alert->property("opened").toBool(); }));
        QStringList inAlert;
        for (int step = 0; step < 2; ++step) {
            harness_.key(Qt::Key_Tab);
            inAlert.append(holder() != nullptr ? holder()->objectName() : QString());
            EXPECT_TRUE(ringRoundHolder()) << inAlert.last().toStdString();
            EXPECT_TRUE(harness_.save(QStringLiteral("alert-tab-") + QString::number(step + 1) + suffix));
        }
        EXPECT_EQ(inAlert, (QStringList{"cancelKillButton", "confirmKillButton"}));
        harness_.key(Qt::Key_Escape);
        ASSERT_TRUE(QuickHarness::waitFor([&] { return !alert->property("visible").toBool(); }));
        EXPECT_EQ(holder(), harness_.find(QStringLiteral("quitButton")));
        harness_.setDark(false);
    }
}

namespace {

// The list's keyboard stops from top to bottom, as "<port id> <button>": each port row's star,
// then its stop button where the row has one. The order is the list model's.
QStringList listStops(QQuickItem* list, const QSet<QString>& withoutStop)
{
    auto* model = qobject_cast<PortListModel*>(list->property("model").value<QObject*>());
    QStringList stops;
    for (int row = 0; model != nullptr && row < model->rowCount(); ++row) {
        const QModelIndex index = model->index(row);
        if (model->data(index, PortListModel::IsHeaderRole).toBool()) {
            continue;
        }
        const QString id = model->data(index, PortListModel::PortIdRole).toString();
        stops.append(id + QStringLiteral(" favoriteButton"));
        if (!withoutStop.contains(id)) {
            stops.append(id + QStringLiteral(" stopButton"));
        }
    }
    return stops;
}

// The list delegate that holds `item`, or null.
QQuickItem* entryOf(QQuickItem* item)
{
    while (item != nullptr && item->objectName() != QStringLiteral("listEntry")) {
        item = item->parentItem();
    }
    return item;
}

}  // namespace

// Tab and Shift+Tab through a list three times longer than the panel: every row from top to
// bottom, each row's star and stop button, the row scrolled fully into view on every move, and
// on from the last row to the header; the same order backwards, and again from a list left
// scrolled to its end.
TEST_F(MenuBarViewTest, TabAndShiftTabVisitEveryRowInOrderEachScrolledFullyIntoView)
{
    std::vector<Port> ports = {port(3000, process(40, "node")), port(5432, process(41, "postgres")),
                               port(6379, process(42, "redis")), port(8080), port(631, process(43, "cupsd", true))};
    for (std::int64_t number = 7101; number <= 7116; ++number) {
        ports.push_back(port(number, process(std::int32_t(number), "svc")));
    }
    QQuickItem* panel = showPanel(ports);
    ASSERT_NE(panel, nullptr);
    QQuickItem* list = harness_.find(QStringLiteral("processListView"));
    ASSERT_NE(list, nullptr);
    ASSERT_TRUE(list->property("contentHeight").toReal() > 2.5 * list->height());
    // The system process has no stop button.
    const QStringList stops = listStops(list, {QStringLiteral("631-127.0.0.1")});
    ASSERT_EQ(stops.size(), 2 * 21 - 1);

    const auto holder = [&] { return harness_.window().activeFocusItem(); };
    const auto holderName = [&] { return holder() != nullptr ? holder()->objectName() : QStringLiteral("<none>"); };
    const auto stopHeld = [&] {
        QQuickItem* entry = entryOf(holder());
        return entry == nullptr ? holderName() : entry->property("portId").toString() + u' ' + holderName();
    };
    // The row that holds the keyboard lies wholly inside the list's visible area.
    const auto rowInView = [&] {
        QQuickItem* entry = entryOf(holder());
        if (entry == nullptr) {
            return false;
        }
        const QRectF place = entry->mapRectToItem(list, entry->boundingRect());
        return place.top() >= 0 && place.bottom() <= list->height();
    };
    const auto walk = [&](Qt::Key key, qsizetype steps, const QString& shots) {
        QStringList reached;
        for (qsizetype step = 0; step < steps; ++step) {
            harness_.key(key);
            reached.append(stopHeld());
            EXPECT_TRUE(rowInView()) << reached.last().toStdString();
            EXPECT_EQ(ringsShown(harness_.window().contentItem()), 1) << reached.last().toStdString();
            if (step % 8 == 7) {
                EXPECT_TRUE(harness_.save(QStringLiteral("%1-%2").arg(shots).arg(step + 1)));
            }
        }
        return reached;
    };

    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        harness_.setDark(dark);
        const QString suffix = dark ? QStringLiteral("-dark") : QStringLiteral("-light");
        harness_.click(harness_.find(QStringLiteral("searchField")));
        for (const char* chip : {"systemToggle", "favoritesToggle", "devFirstToggle"}) {
            harness_.key(Qt::Key_Tab);
            ASSERT_EQ(holderName(), QString::fromLatin1(chip));
        }
        EXPECT_EQ(walk(Qt::Key_Tab, stops.size(), "list-tab" + suffix).join(u',').toStdString(),
                  stops.join(u',').toStdString());
        // Past the last row: the footer has no control, so the header's first button.
        harness_.key(Qt::Key_Tab);
        EXPECT_EQ(holder(), harness_.find(QStringLiteral("refreshButton")));

        QStringList backwards = walk(Qt::Key_Backtab, stops.size(), "list-backtab" + suffix);
        std::reverse(backwards.begin(), backwards.end());
        EXPECT_EQ(backwards.join(u',').toStdString(), stops.join(u',').toStdString());
        harness_.key(Qt::Key_Backtab);
        EXPECT_EQ(holder(), harness_.find(QStringLiteral("devFirstToggle")));
    }
    harness_.setDark(false);

    // A list left scrolled to its end: Tab from the chips still starts at the first row, scrolled
    // back into view with its group's header.
    list->setProperty("contentY", list->property("contentHeight").toReal() - list->height());
    harness_.key(Qt::Key_Tab);
    EXPECT_EQ(stopHeld(), stops.first());
    EXPECT_TRUE(rowInView());
    QQuickItem* header = nullptr;
    QMetaObject::invokeMethod(list, "itemAtIndex", Q_RETURN_ARG(QQuickItem*, header), Q_ARG(int, 0));
    ASSERT_NE(header, nullptr);
    EXPECT_TRUE(header->property("isHeader").toBool());
    EXPECT_GE(header->mapToItem(list, QPointF(0, 0)).y(), 0) << "the group's header is in view";
}

// The menu key and Shift+F10 on a row that has the keyboard open its copy menu with the first
// item chosen; the arrows and Return pick an item, Escape closes the menu; either way the
// keyboard, and its ring, go back to the row. A row without a process offers the port alone.
TEST_F(MenuBarViewTest, TheMenuKeyAndShiftF10OpenTheRowsCopyMenuForTheKeyboard)
{
    harness_.appState().setSortByDeveloperPriority(false);
    QQuickItem* panel = showPanel({port(3000, process(43, "node")), port(8080)});
    ASSERT_NE(panel, nullptr);
    harness_.appState().setSearchText(QStringLiteral("0"));
    const auto holder = [&] { return harness_.window().activeFocusItem(); };
    QObject* menu = nullptr;
    const auto menuOpen = [&] {
        menu = harness_.findObject(QStringLiteral("rowMenu"));
        return menu != nullptr && menu->property("opened").toBool();
    };
    const auto menuGone = [&] { return harness_.findObject(QStringLiteral("rowMenu")) == nullptr; };
    harness_.click(harness_.find(QStringLiteral("searchField")));
    for (int step = 0; step < 4; ++step) {
        harness_.key(Qt::Key_Tab);
    }
    QQuickItem* star = holder();
    ASSERT_NE(entryOf(star), nullptr);
    ASSERT_EQ(star->objectName(), QStringLiteral("favoriteButton"));
    ASSERT_EQ(entryOf(star)->property("portId").toString(), QStringLiteral("3000-127.0.0.1"));

    const struct {
        const char* label;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        std::vector<Qt::Key> choose;
        QString copied;  // empty: Escape, nothing copied
    } cases[] = {
        {"menu key, Return", Qt::Key_Menu, Qt::NoModifier, {Qt::Key_Return}, QStringLiteral("3000")},
        {"Shift+F10, Down, Return", Qt::Key_F10, Qt::ShiftModifier, {Qt::Key_Down, Qt::Key_Return}, QStringLiteral("43")},
        {"Shift+F10, Down, Up, Return", Qt::Key_F10, Qt::ShiftModifier, {Qt::Key_Down, Qt::Key_Up, Qt::Key_Return},
         QStringLiteral("3000")},
        {"menu key, Escape", Qt::Key_Menu, Qt::NoModifier, {Qt::Key_Escape}, QString()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        QGuiApplication::clipboard()->setText(QStringLiteral("earlier"));
        harness_.key(c.key, c.modifiers);
        ASSERT_TRUE(QuickHarness::waitFor(menuOpen));
        EXPECT_EQ(menu->property("count").toInt(), 2);
        EXPECT_TRUE(harness_.save(QStringLiteral("row-menu-keyboard")));
        for (const Qt::Key key : c.choose) {
            harness_.key(key);
        }
        ASSERT_TRUE(QuickHarness::waitFor(menuGone));
        EXPECT_EQ(QGuiApplication::clipboard()->text(), c.copied.isEmpty() ? QStringLiteral("earlier") : c.copied);
        EXPECT_EQ(holder(), star);
        EXPECT_EQ(ringsShown(harness_.window().contentItem()), 1);
    }
    EXPECT_EQ(harness_.appState().searchText(), QStringLiteral("0")) << "Escape closed the menu alone";
    EXPECT_EQ(clickButtons(harness_.analytics()).filter(QStringLiteral("copy_")),
              (QStringList{"copy_port", "copy_pid", "copy_port"}));

    // The row without a process: Tab past the first row's stop button.
    harness_.key(Qt::Key_Tab);
    harness_.key(Qt::Key_Tab);
    ASSERT_NE(entryOf(holder()), nullptr);
    ASSERT_EQ(entryOf(holder())->property("portId").toString(), QStringLiteral("8080-127.0.0.1"));
    harness_.key(Qt::Key_Menu);
    ASSERT_TRUE(QuickHarness::waitFor(menuOpen));
    EXPECT_EQ(menu->property("count").toInt(), 1);
    harness_.key(Qt::Key_Return);
    ASSERT_TRUE(QuickHarness::waitFor(menuGone));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("8080"));
}

// With only favourites listed, Space on a row's star takes the row out of the list: the keyboard,
// and its ring, go to the row that takes its place, and from the last row to the new last row.
TEST_F(MenuBarViewTest, ARowThatLeavesWithTheKeyboardHandsItToTheRowInItsPlace)
{
    harness_.appState().setSortByDeveloperPriority(false);
    harness_.appState().setFavorites({7101, 7102, 7103});
    harness_.appState().setShowOnlyFavorites(true);
    QQuickItem* panel = showPanel({port(7101, process(41, "svc")), port(7102, process(42, "svc")),
                                   port(7103, process(43, "svc"))});
    ASSERT_NE(panel, nullptr);
    const auto held = [&] {
        QQuickItem* holder = harness_.window().activeFocusItem();
        QQuickItem* entry = entryOf(holder);
        return entry == nullptr ? QStringLiteral("<none>")
                                : entry->property("portId").toString() + u' ' + holder->objectName();
    };
    harness_.click(harness_.find(QStringLiteral("searchField")));
    for (int step = 0; step < 4; ++step) {
        harness_.key(Qt::Key_Tab);
    }
    ASSERT_EQ(held(), QStringLiteral("7101-127.0.0.1 favoriteButton"));
    harness_.key(Qt::Key_Space);
    EXPECT_TRUE(QuickHarness::waitFor([&] { return held() == QStringLiteral("7102-127.0.0.1 favoriteButton"); }))
        << held().toStdString();
    EXPECT_EQ(ringsShown(harness_.window().contentItem()), 1);
    harness_.key(Qt::Key_Tab);
    harness_.key(Qt::Key_Tab);
    ASSERT_EQ(held(), QStringLiteral("7103-127.0.0.1 favoriteButton"));
    harness_.key(Qt::Key_Space);
    EXPECT_TRUE(QuickHarness::waitFor([&] { return held() == QStringLiteral("7102-127.0.0.1 favoriteButton"); }))
        << held().toStdString();
    EXPECT_EQ(ringsShown(harness_.window().contentItem()), 1);
}
