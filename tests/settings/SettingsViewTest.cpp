#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <functional>

#include "SettingsFixture.h"
#include "platform/Bundle.h"
#include "support/HttpResponder.h"

namespace tidewell::test {
namespace {

// Opens the popover's auto-refresh, so that the sheet's actions have a timer to restart.
QPointer<QTimer> startRefreshTimer(AppState& state)
{
    state.setIsPopoverOpen(true);
    state.startAutoRefresh();
    return state.refreshTimer();
}

// Whether `state` runs a fresh 5-second timer in place of `old`.
bool restartedTimer(AppState& state, const QPointer<QTimer>& old)
{
    QTimer* timer = state.refreshTimer();
    return timer != nullptr && timer != old.data() && timer->isActive() && timer->interval() == 5000 &&
           (old.isNull() || !old->isActive());
}

TEST_F(SettingsSheetTest, OpeningLogsOnlyTheSheetViewAndShowsTheGeneralPage)
{
    openSheet();
    EXPECT_EQ(events(), pageViewEvents("settings_view"));
    EXPECT_EQ(selectedTab(), "general");
    ASSERT_NE(harness.find("generalPage"), nullptr);
    EXPECT_TRUE(harness.find("generalPage")->isVisible());
    EXPECT_EQ(harness.find("tabBar")->property("value").toString(), "general");
}

TEST_F(SettingsSheetTest, EachShowingThroughALoaderIsANewSheetOnTheGeneralTab)
{
    // As the panel's root presents it: created while its flag is set, forgotten on dismissal.
    QQuickItem* root = harness.loadQml(R"(
        import QtQuick
        import Tidewell.Panel
        import Tidewell.Settings
        Item {
            id: root
            required property AppState appState
            property bool showSettings: true
            Loader {
                active: root.showSettings
                sourceComponent: SettingsView { appState: root.appState; onDismissed: root.showSettings = false }
            }
        }
    )");
    ASSERT_NE(root, nullptr);
    QTRY_VERIFY(harness.findObject("settingsSheet") != nullptr &&
                harness.findObject("settingsSheet")->property("opened").toBool());
    harness.click(harness.find("tab_display"));
    harness.click(harness.find("cancelButton"));
    QTRY_VERIFY(harness.findObject("settingsSheet") == nullptr);
    EXPECT_FALSE(root->property("showSettings").toBool());

    harness.analytics().clear();
    root->setProperty("showSettings", true);
    QTRY_VERIFY(harness.findObject("settingsSheet") != nullptr &&
                harness.findObject("settingsSheet")->property("opened").toBool());
    EXPECT_EQ(harness.findObject("settingsSheet")->property("selectedTab").toString(), "general");
    EXPECT_NE(harness.find("generalPage"), nullptr);
    EXPECT_EQ(events(), pageViewEvents("settings_view"));
}

TEST_F(SettingsSheetTest, ATabChangeLogsThePageViewThenTheClickAndReplacesThePage)
{
    openSheet();
    harness.analytics().clear();

    showTab("display");
    EXPECT_EQ(events(), concat({pageViewEvents("settings_display"),
                                {clickEvent("settings_tab_display", "settings_view")}}));
    EXPECT_EQ(harness.find("generalPage"), nullptr);
    EXPECT_NE(harness.find("displayPage"), nullptr);

    harness.analytics().clear();
    showTab("display");
    EXPECT_EQ(events(), std::vector<RecordedEvent>{}) << "picking the shown tab logs nothing";

    for (const QString tab : {"advanced", "general"}) {
        harness.analytics().clear();
        showTab(tab);
        EXPECT_EQ(events(), concat({pageViewEvents("settings_" + tab),
                                    {clickEvent("settings_tab_" + tab, "settings_view")}}));
        EXPECT_NE(harness.find(tab + "Page"), nullptr);
    }
}

TEST_F(SettingsSheetTest, CloseCancelAndSaveLogTheirClickAndDismissOnlySaveStores)
{
    // The Dock icon is switched on first: closing or cancelling leaves it on in memory and in
    // the activation policy but not in the stored flags; saving stores it.
    struct Case {
        const char* name;
        std::function<void(QuickHarness&)> act;
        const char* button;
        bool saves;
    };
    const Case cases[] = {
        {"close button", [](QuickHarness& h) { h.click(h.find("closeButton")); }, "close", false},
        {"Cancel", [](QuickHarness& h) { h.click(h.find("cancelButton")); }, "cancel", false},
        {"Escape", [](QuickHarness& h) { h.key(Qt::Key_Escape); }, "cancel", false},
        {"Save", [](QuickHarness& h) { h.click(h.find("saveButton")); }, "save", true},
        {"Return", [](QuickHarness& h) { h.key(Qt::Key_Return); }, "save", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QuickHarness& h = harness;
        openSheet();
        const QPointer<QTimer> timer = startRefreshTimer(h.appState());
        h.click(h.find("showDockIconToggle"));
        QTRY_COMPARE(ActivationPolicy::current(), ActivationPolicy::Policy::regular);
        QuickHarness::settle();
        h.analytics().clear();

        c.act(h);

        EXPECT_EQ(events(), std::vector<RecordedEvent>{clickEvent(c.button, "settings_view")});
        // Once it has closed, and only once.
        QTRY_VERIFY(!sheet->property("visible").toBool());
        QTRY_COMPARE(dismissals(), 1);
        QuickHarness::settle();
        EXPECT_EQ(dismissals(), 1);
        EXPECT_TRUE(h.appState().showDockIcon());
        EXPECT_EQ(ActivationPolicy::current(), ActivationPolicy::Policy::regular);
        EXPECT_EQ(storedFlags().contains("showDockIcon=true"), c.saves);
        EXPECT_EQ(restartedTimer(h.appState(), timer), c.saves);
        if (!c.saves) {
            EXPECT_EQ(h.appState().refreshTimer(), timer.data());
        }

        // Back to the starting state for the next case.
        h.appState().setShowDockIcon(false);
        h.appState().saveSettings();
        ActivationPolicy::set(ActivationPolicy::Policy::accessory);
    }
}

TEST_F(SettingsSheetTest, ResetWithEveryFlagAtItsDefaultRunsEveryObserverStoresAndRestartsTheTimer)
{
    openSheet();
    AppState& state = harness.appState();
    showTab("advanced");
    const QPointer<QTimer> timer = startRefreshTimer(state);
    // Stored values that differ from the flags in memory, which all hold their defaults.
    for (const char* key : {"showSystemProcesses", "sortByDeveloperPriority", "showConfirmationDialogs",
                            "launchAtLogin"}) {
        harness.defaults().setBool(key, false);
    }
    harness.defaults().setBool("showDockIcon", true);
    int filterRuns = 0;
    int launchAtLoginSets = 0;
    QObject::connect(&state, &AppState::filteredPortsChanged, host, [&] { ++filterRuns; });
    QObject::connect(&state, &AppState::launchAtLoginChanged, host, [&] { ++launchAtLoginSets; });
    harness.analytics().clear();

    harness.click(harness.find("resetButton"));
    QuickHarness::settle();

    EXPECT_EQ(events(), std::vector<RecordedEvent>{clickEvent("reset_to_defaults", "settings_view")});
    EXPECT_EQ(filterRuns, 2);
    EXPECT_EQ(launchAtLoginSets, 1) << "one assignment, so one run of updateLaunchAtLogin";
    EXPECT_EQ(storedFlags(), (QStringList{"showSystemProcesses=true", "sortByDeveloperPriority=true",
                                          "showDockIcon=false", "showConfirmationDialogs=true",
                                          "launchAtLogin=true"}));
    EXPECT_TRUE(restartedTimer(state, timer));
    EXPECT_EQ(dismissals(), 0);
    EXPECT_TRUE(sheet->property("opened").toBool());
    EXPECT_EQ(selectedTab(), "advanced");
    EXPECT_NE(harness.find("advancedPage"), nullptr);
}

TEST_F(SettingsSheetTest, ResetChangesAreReportedByTheShownPageAfterTheResetsSteps)
{
    // With a search text, each run of the filters logs a "search" event: the page's reaction
    // comes after both of the reset's runs. The General page applies the Dock icon's new value;
    // with another page shown, the activation policy stays as it was.
    const RecordedEvent search{"feature_used",
                               QVariantMap{{"feature_name", "search"}, {"query_length", qint64(1)},
                                           {"results_count", qint64(0)}}};
    struct Case {
        const char* tab;
        std::vector<RecordedEvent> reactions;
        ActivationPolicy::Policy policy;
    };
    const Case cases[] = {
        {"display",
         {clickEvent("toggle_sort_dev_priority", "settings_display", {{"enabled", true}}),
          settingChangedEvent("sort_by_developer_priority", true)},
         ActivationPolicy::Policy::regular},
        {"general", {settingChangedEvent("dock_icon", false)}, ActivationPolicy::Policy::accessory},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tab);
        openSheet();
        AppState& state = harness.appState();
        showTab(c.tab);
        state.setSearchText("x");
        state.setSortByDeveloperPriority(false);
        state.setShowDockIcon(true);
        ActivationPolicy::set(ActivationPolicy::Policy::regular);
        QuickHarness::settle();
        harness.analytics().clear();

        harness.click(harness.find("resetButton"));
        QuickHarness::settle();

        EXPECT_EQ(events(), concat({{clickEvent("reset_to_defaults", "settings_view"), search, search}, c.reactions}));
        EXPECT_EQ(ActivationPolicy::current(), c.policy);
        state.setSearchText("");
    }
}

// Tab and Shift+Tab through every page of the sheet: each control of the page that gets the
// keyboard is scrolled wholly into the page area, its ring with it. The About page, with an update
// to offer, is taller than the area: its links lie below it until Tab reaches them, and the
// first stop lies above it again on the way back.
TEST_F(SettingsSheetTest, EveryTabStopOfEveryPageIsScrolledIntoView)
{
    HttpResponder responder;
    responder.answerWith(HttpResponder::response(
        200, R"({"latest_version":"1.2.0","recommend_version":"1.1.0","require_version":"1.0.0"})", "OK"));
    VersionManager updates(responder.baseURL(), Bundle({{Bundle::shortVersionStringKey, QStringLiteral("1.0.0")}}));
    openSheet(&updates);
    QQuickItem* area = harness.find(QStringLiteral("pageArea"));
    ASSERT_NE(area, nullptr);
    const auto holder = [&] { return harness.window().activeFocusItem(); };
    // The keyboard's control, when it is on the page, with its ring's 3-pixel margin.
    const auto pageStopInView = [&](QStringList& reached) {
        QQuickItem* item = holder();
        if (item == nullptr || !area->isAncestorOf(item)) {
            return true;
        }
        reached.append(item->objectName());
        const QRectF place = item->mapRectToItem(area, item->boundingRect().adjusted(-3, -3, 3, 3));
        return place.top() >= 0 && place.bottom() <= area->height();
    };
    const struct {
        const char* tab;
        QStringList stops;
    } pages[] = {
        {"general", {"launchAtLoginToggle", "showDockIconToggle", "showConfirmationDialogsToggle"}},
        {"display", {"showSystemProcessesToggle", "sortByDeveloperPriorityToggle"}},
        {"advanced", {}},
        {"about", {"downloadButton", "websiteLink", "supportLink"}},
    };
    for (const auto& page : pages) {
        SCOPED_TRACE(page.tab);
        showTab(QString::fromLatin1(page.tab));
        if (QString::fromLatin1(page.tab) == QStringLiteral("about")) {
            QTRY_VERIFY(harness.find(QStringLiteral("downloadButton"))->isVisible());
            ASSERT_GT(area->property("contentHeight").toReal(), area->height()) << "the page fits: nothing to show";
        }
        for (const Qt::Key key : {Qt::Key_Tab, Qt::Key_Backtab}) {
            QStringList reached;
            // Round the sheet once: its header, tabs, page and footer.
            for (int step = 0; step < 9 + page.stops.size(); ++step) {
                harness.key(key);
                EXPECT_TRUE(pageStopInView(reached)) << holder()->objectName().toStdString();
                if (key == Qt::Key_Tab && !page.stops.isEmpty() && holder()->objectName() == page.stops.last()) {
                    EXPECT_TRUE(harness.save(QStringLiteral("sheet-last-stop-") + QString::fromLatin1(page.tab)));
                }
            }
            if (key == Qt::Key_Backtab) {
                std::reverse(reached.begin(), reached.end());
            }
            EXPECT_EQ(reached, page.stops);
        }
    }
}

// The sheet as the panel presents it: its header's settings button, then each way of closing,
// five times over. Every showing is a new sheet on the General tab, however the last one closed.
TEST(SettingsSheetInThePanel, ComesBackAfterEveryWayOfClosingFiveTimesOver)
{
    const struct {
        const char* name;
        std::function<void(QuickHarness&)> close;
    } routes[] = {
        {"close button", [](QuickHarness& h) { h.click(h.find("closeButton")); }},
        {"Cancel", [](QuickHarness& h) { h.click(h.find("cancelButton")); }},
        {"Save", [](QuickHarness& h) { h.click(h.find("saveButton")); }},
        {"Escape", [](QuickHarness& h) { h.key(Qt::Key_Escape); }},
        {"Return", [](QuickHarness& h) { h.key(Qt::Key_Return); }},
        // What the panel's window does when it closes.
        {"closed from outside",
         [](QuickHarness& h) { QMetaObject::invokeMethod(h.findObject("settingsSheet"), "close"); }},
    };
    QuickHarness harness;
    harness.scanner().returns({port(3000, process(41, "node"))});
    QQuickItem* panel = harness.load(QStringLiteral("MenuBarView"), {}, QStringLiteral("Tidewell.MenuBar"));
    ASSERT_NE(panel, nullptr);
    for (int round = 1; round <= 5; ++round) {
        for (const auto& route : routes) {
            SCOPED_TRACE(testing::Message() << "round " << round << ", " << route.name);
            harness.click(harness.find(QStringLiteral("settingsButton")));
            QObject* sheet = nullptr;
            QTRY_VERIFY((sheet = harness.findObject(QStringLiteral("settingsSheet"))) != nullptr &&
                        sheet->property("opened").toBool());
            EXPECT_EQ(sheet->property("selectedTab").toString(), "general");
            harness.click(harness.find(QStringLiteral("tab_display")));

            route.close(harness);
            QTRY_VERIFY(harness.findObject(QStringLiteral("settingsSheet")) == nullptr);
            EXPECT_FALSE(panel->property("showSettings").toBool());
        }
    }
}

}  // namespace
}  // namespace tidewell::test
