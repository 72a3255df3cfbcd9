/*
 * Drives the panel's status views, FilterBarView, FooterView, LoadingView and EmptyStateView,
 * through a QuickHarness that holds an AppState, a scripted port scanner and a recording analytics
 * client. Each test loads a view and then changes AppState directly or clicks a control. It waits
 * for the updates with waitFor or settle, then compares the visible texts and the recorded
 * analytics events. The helpers click, pageView and screenView build the expected events. events
 * drops timestamps so that whole recorded lists can be compared with ==.
 */
#include <gtest/gtest.h>

#include <QQuickItem>
#include <QSignalSpy>

#include <functional>

#include "services/SystemCommand.h"
#include "support/QuickHarness.h"

using namespace tidewell;
using namespace tidewell::test;

namespace {

// The enabled parameter is added only when a value is given, so a scan_again click has just
// button_name and page_name.
RecordedEvent click(const QString& button, const QString& page, std::optional<bool> enabled = std::nullopt)
{
    QVariantMap parameters{{"button_name", button}, {"page_name", page}};
    if (enabled) {
        parameters.insert(QStringLiteral("enabled"), *enabled);
    }
    return {QStringLiteral("click"), parameters};
}

// page_name is inserted after the extra map is copied, so it replaces any page_name the extra map
// carries.
RecordedEvent pageView(const QString& page, const QVariantMap& extra = {})
{
    QVariantMap parameters = extra;
    parameters.insert(QStringLiteral("page_name"), page);
    return {QStringLiteral("page_view"), parameters};
}

RecordedEvent screenView(const QString& page)
{
    // screen_name and screen_class both carry the page name.
    return {QStringLiteral("screen_view"), QVariantMap{{"screen_name", page}, {"screen_class", page}}};
}

// The recorded events with the timestamps left out, which no test can predict.
std::vector<RecordedEvent> events(const RecordingAnalyticsClient& client)
{
    // A copy is made, so the client's own list keeps its timestamps.
    std::vector<RecordedEvent> result = client.events;
    for (RecordedEvent& event : result) {
        // Events without a parameter map are passed through unchanged.
        if (event.parameters) {
            event.parameters->remove(QStringLiteral("timestamp"));
        }
    }
    return result;
}

QString text(QuickHarness& harness, const char* objectName)
{
    QQuickItem* item = harness.find(QString::fromLatin1(objectName));
    // A missing item records a failure but does not abort the test; an empty string is returned so
    // the caller's comparison fails as well.
    EXPECT_NE(item, nullptr) << objectName;
    return item != nullptr ? item->property("text").toString() : QString();
}

bool shown(QuickHarness& harness, const char* objectName)
{
    QQuickItem* item = harness.find(QString::fromLatin1(objectName));
    EXPECT_NE(item, nullptr) << objectName;
    // isVisible is false if the item or any ancestor is hidden, so this reports what is actually
    // on screen.
    return item != nullptr && item->isVisible();
}

}  // namespace

TEST(FilterBarView, EveryChangeOfAFlagLogsItsToggleWithTheNewValue)
{
    // Member-function pointers pair each button with its AppState getter and setter, so all three
    // flags go through the same checks.
    struct Toggle {
        const char* objectName;
        const char* label;
        const char* buttonName;
        bool (AppState::*get)() const;
        void (AppState::*set)(bool);
    };
    const Toggle toggles[] = {
        {"systemToggle", "System", "toggle_system_processes", &AppState::showSystemProcesses,
         &AppState::setShowSystemProcesses},
        {"favoritesToggle", "Favorites", "toggle_favorites", &AppState::showOnlyFavorites,
         &AppState::setShowOnlyFavorites},
        {"devFirstToggle", "Dev First", "toggle_dev_first", &AppState::sortByDeveloperPriority,
         &AppState::setSortByDeveloperPriority},
    };
    for (const Toggle& t : toggles) {
        // Both paths must log, so a toggle is logged from the state change and not from the click
        // alone.
        for (const bool byClick : {true, false}) {
            SCOPED_TRACE(std::string(t.objectName) + (byClick ? ", clicked" : ", set elsewhere"));
            QuickHarness harness;
            ASSERT_NE(harness.load(QStringLiteral("FilterBarView")), nullptr);
            QQuickItem* button = harness.find(QString::fromLatin1(t.objectName));
            ASSERT_NE(button, nullptr);
            EXPECT_EQ(button->property("text").toString(), t.label);
            AppState& state = harness.appState();
            // The starting value is read rather than assumed, because the flags need not all start
            // false.
            const bool initial = (state.*t.get)();
            EXPECT_EQ(button->property("checked").toBool(), initial);

            // Flips the flag either through the button or through the setter, depending on
            // byClick.
            const auto change = [&] {
                if (byClick) {
                    harness.click(button);
                } else {
                    (state.*t.set)(!(state.*t.get)());
                }
            };
            change();
            EXPECT_EQ((state.*t.get)(), !initial);
            // Logging can happen on a later turn of the event loop, so the count is polled rather
            // than read at once.
            EXPECT_TRUE(QuickHarness::waitFor([&] { return harness.analytics().events.size() == 1; }));
            change();
            EXPECT_EQ((state.*t.get)(), initial);
            EXPECT_TRUE(QuickHarness::waitFor([&] { return harness.analytics().events.size() == 2; }));
            // After two flips the button shows the starting value again, whichever path made the
            // change.
            EXPECT_EQ(button->property("checked").toBool(), initial);

            // A change undone at once, and an assignment of the same value, log nothing; the
            // next real change from elsewhere logs one event, and the button follows it.
            (state.*t.set)(!initial);
            (state.*t.set)(initial);
            (state.*t.set)(initial);
            (state.*t.set)(!initial);
            // waitFor only waits for the count to reach 3; an extra event logged by then would
            // still fail the full comparison below.
            EXPECT_TRUE(QuickHarness::waitFor([&] { return harness.analytics().events.size() == 3; }));
            EXPECT_TRUE(button->property("checked").toBool() == !initial);

            const QString name = QString::fromLatin1(t.buttonName);
            // Each click carries the new value as enabled, so the three events alternate !initial,
            // initial, !initial, all with the page menu_bar_view.
            EXPECT_EQ(events(harness.analytics()),
                      (std::vector<RecordedEvent>{click(name, "menu_bar_view", !initial),
                                                  click(name, "menu_bar_view", initial),
                                                  click(name, "menu_bar_view", !initial)}));
        }
    }
}

TEST(FilterBarView, CountsTheListedPorts)
{
    QuickHarness harness;
    ASSERT_NE(harness.load(QStringLiteral("FilterBarView")), nullptr);
    EXPECT_EQ(text(harness, "portCountText"), "0");
    EXPECT_EQ(text(harness, "portsLabel"), "ports");

    // Port 3000 is listed twice, once over IPv6, and the count is 3, so each listing counts
    // separately.
    harness.scanner().returns({port(3000), port(3000, std::nullopt, Port::IPVersion::ipv6), port(5432)});
    harness.appState().refresh();
    EXPECT_TRUE(QuickHarness::waitFor([&] { return text(harness, "portCountText") == "3"; }));
    // Search filtering updates the count at once, with no wait needed.
    harness.appState().setSearchText(QStringLiteral("5432"));
    EXPECT_EQ(text(harness, "portCountText"), "1");
    // No port is a favourite, so showing only favourites hides all of them, including the search
    // match.
    harness.appState().setShowOnlyFavorites(true);
    EXPECT_EQ(text(harness, "portCountText"), "0");
}

TEST(FooterView, ScanningOnlyDuringAFullScan)
{
    // A full scan and a refresh must show different footers while the scanner is still working.
    for (const bool fullScan : {true, false}) {
        SCOPED_TRACE(fullScan ? "scanPorts" : "refresh");
        QuickHarness harness;
        ASSERT_NE(harness.load(QStringLiteral("FooterView")), nullptr);
        EXPECT_EQ(text(harness, "footerStatusText"), "Ready");
        EXPECT_EQ(text(harness, "autoRefreshText"), "Auto-refresh: 5s");

        // The scanner call cannot complete until release(), so the view can be checked while the
        // scan is still in progress.
        HeldScan scan(harness.scanner(), {port(3000)});
        fullScan ? harness.appState().scanPorts() : harness.appState().refresh();
        // The scanner's first call marks the point where the scan is under way.
        ASSERT_TRUE(QuickHarness::waitFor([&] { return harness.scanner().calls() == 1; }));
        // Only scanPorts shows Scanning... and the busy indicator; a refresh keeps Ready and the
        // ready symbol.
        EXPECT_EQ(text(harness, "footerStatusText"), fullScan ? "Scanning..." : "Ready");
        EXPECT_EQ(shown(harness, "footerBusyIndicator"), fullScan);
        EXPECT_EQ(shown(harness, "footerReadySymbol"), !fullScan);

        scan.release();
        // The finished scan becomes visible through the listed port count, after which both paths
        // are back to Ready.
        ASSERT_TRUE(QuickHarness::waitFor([&] { return harness.appState().filteredPortCount() == 1; }));
        EXPECT_EQ(text(harness, "footerStatusText"), "Ready");
        EXPECT_FALSE(shown(harness, "footerBusyIndicator"));
        EXPECT_TRUE(shown(harness, "footerReadySymbol"));
        EXPECT_EQ(text(harness, "autoRefreshText"), "Auto-refresh: 5s");
    }
}

TEST(LoadingView, PageViewOnEachAppearance)
{
    QuickHarness harness;
    // The view starts hidden, so its creation logs nothing.
    QQuickItem* view = harness.loadQml(R"(
        import QtQuick
        import Tidewell.Panel
        LoadingView { visible: false }
    )");
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(text(harness, "loadingText"), "Scanning ports...");
    EXPECT_TRUE(harness.analytics().events.empty());

    // Each appearance logs a page_view followed by a screen_view for the same page.
    const std::vector<RecordedEvent> once{pageView("loading_view"), screenView("loading_view")};
    view->setVisible(true);
    // Lets pending work run, since the appearance events are sent after the visibility change.
    QuickHarness::settle();
    EXPECT_EQ(events(harness.analytics()), once);
    view->setVisible(false);
    QuickHarness::settle();
    view->setVisible(true);
    QuickHarness::settle();
    // A second appearance after a settled hide adds the same two events, giving four.
    EXPECT_EQ(harness.analytics().events.size(), 4u);
    // Hidden and shown again within one turn, it never left the screen.
    view->setVisible(false);
    view->setVisible(true);
    QuickHarness::settle();
    EXPECT_EQ(harness.analytics().events.size(), 4u);

    // Created on screen, as the panel does for each full scan.
    harness.analytics().clear();
    // A view loaded by name is on screen from the start and logs its pair at creation.
    ASSERT_NE(harness.load(QStringLiteral("LoadingView")), nullptr);
    EXPECT_EQ(events(harness.analytics()), once);
}

TEST(EmptyStateView, ReasonTakenOnceWhenItAppears)
{
    // An empty list from a scan, and a list whose every port the search hides.
    const struct {
        const char* name;
        std::vector<Port> scanned;
        QString search;
        QString reasonText;
        QString reason;
    } cases[] = {
        {"nothing listed", {}, QString(), "No listening ports detected", "no_ports"},
        {"filters hide every port", {port(8080)}, QString(), "No listening ports detected", "no_ports"},
        {"no match for the search", {port(3000), port(5432)}, QStringLiteral("zzz"), "No ports match your search",
         "no_search_results"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QuickHarness harness;
        harness.scanner().returns(c.scanned);
        // Favourites are shown only in the case with a port and no search, so the unfavourited
        // 8080 is filtered out; the other two cases need no filter to list nothing.
        harness.appState().setShowOnlyFavorites(!c.scanned.empty() && c.search.isEmpty());
        harness.appState().setSearchText(c.search);
        harness.appState().scanPorts();
        // The empty state is only valid after the scan finishes.
        ASSERT_TRUE(QuickHarness::waitFor([&] { return !harness.appState().isScanning(); }));
        ASSERT_EQ(harness.appState().filteredPortCount(), 0);
        // The scan's own events are cleared so that only what the view logs is compared.
        harness.analytics().clear();

        ASSERT_NE(harness.load(QStringLiteral("EmptyStateView")), nullptr);
        EXPECT_EQ(text(harness, "emptyTitleText"), "No ports found");
        EXPECT_EQ(text(harness, "emptyReasonText"), c.reasonText);
        // The page_view carries the reason the list is empty, no_ports or no_search_results.
        const std::vector<RecordedEvent> appeared{pageView("empty_state_view", {{"reason", c.reason}}),
                                                  screenView("empty_state_view")};
        EXPECT_EQ(events(harness.analytics()), appeared);

        // Editing the search while it stays on screen changes the text and logs nothing more.
        harness.appState().setSearchText(c.search.isEmpty() ? QStringLiteral("zzz") : QString());
        EXPECT_EQ(text(harness, "emptyReasonText"),
                  c.search.isEmpty() ? "No ports match your search" : "No listening ports detected");
        // Events named feature_used, which changing the search may record, are set aside; only
        // page events must stay as they were at the appearance.
        std::vector<RecordedEvent> pageEvents;
        for (const RecordedEvent& event : events(harness.analytics())) {
            if (event.name != "feature_used") {
                pageEvents.push_back(event);
            }
        }
        EXPECT_EQ(pageEvents, appeared);
    }
}

TEST(EmptyStateView, ScanAgainLogsThenRescansQuietly)
{
    for (const bool fails : {false, true}) {
        SCOPED_TRACE(fails ? "the rescan fails" : "the rescan succeeds");
        QuickHarness harness;
        ASSERT_NE(harness.load(QStringLiteral("EmptyStateView")), nullptr);
        harness.analytics().clear();
        if (fails) {
            // commandNotFound makes the rescan end with an error message rather than ports.
            harness.scanner().fails(SystemCommand::CommandError::commandNotFound());
        } else {
            harness.scanner().returns({port(3000)});
        }
        // Counts changes of isScanning; the rescan must not raise it.
        QSignalSpy scanning(&harness.appState(), &AppState::isScanningChanged);
        // The rescan starts by clearing the error message; the click is logged by then.
        std::vector<RecordedEvent> loggedAtRescan;
        // A snapshot is taken at the first change of the error message, which is where the rescan
        // begins, so it shows what was logged before any scanning.
        QObject::connect(&harness.appState(), &AppState::errorMessageChanged, [&] {
            if (loggedAtRescan.empty()) {
                loggedAtRescan = events(harness.analytics());
            }
        });

        harness.click(harness.find(QStringLiteral("scanAgainButton")));
        const std::vector<RecordedEvent> clicked{click("scan_again", "empty_state_view")};
        // The click event must already be recorded when the rescan starts.
        EXPECT_EQ(loggedAtRescan, clicked);
        if (fails) {
            // Each branch waits for the outcome that matches the scanner's set-up: an error
            // message, or the one port listed.
            ASSERT_TRUE(QuickHarness::waitFor([&] { return harness.appState().errorMessage().has_value(); }));
        } else {
            ASSERT_TRUE(QuickHarness::waitFor([&] { return harness.appState().filteredPortCount() == 1; }));
        }
        // One click, one scanner call.
        EXPECT_EQ(harness.scanner().calls(), 1);
        // A quiet rescan never changes isScanning, whether it fails or succeeds.
        EXPECT_EQ(scanning.count(), 0);
        // The outcome, failure or success, logs nothing beyond the click.
        EXPECT_EQ(events(harness.analytics()), clicked);
    }
}
