/*
 * Tests the settings sheet's General, Display and Advanced pages through the SettingsSheetTest
 * fixture. One test covers toggles that flip AppState flags and log events, and another covers
 * pages that stay silent for hidden or undone changes. Two more cover the Display page's
 * developer-port chips in a sideways scroller driven by drag and wheel, and the last covers the
 * disabled Advanced toggles. Each test opens a sheet with openSheet, switches tabs with showTab,
 * clears analytics just before the action it checks and settles the harness before comparing
 * events.
 */
#include <functional>

#include <QCoreApplication>
#include <QWheelEvent>

#include "SettingsFixture.h"
#include "app/PortListRule.h"

namespace tidewell::test {
namespace {

TEST_F(SettingsSheetTest, EachToggleWritesItsFlagAndThePageReactsAfterTheStatesObserver)
{
    // A search text makes every run of the filters log a "search" event, which shows the
    // state's own observer running before the page's reaction.
    const RecordedEvent search{"feature_used",
                               QVariantMap{{"feature_name", "search"}, {"query_length", qint64(4)},
                                           {"results_count", qint64(0)}}};
    struct Case {
        const char* tab;
        const char* toggle;
        std::function<bool(AppState&)> flag;
        std::vector<RecordedEvent> events;  // after turning the flag from its default
    };
    // From the defaults, launch at login and the confirmation dialogs go to false and the Dock
    // icon to true; only the Display toggles expect a leading "search" event.
    const Case cases[] = {
        {"general", "launchAtLoginToggle", &AppState::launchAtLogin, {settingChangedEvent("launch_at_login", false)}},
        {"general", "showDockIconToggle", &AppState::showDockIcon, {settingChangedEvent("dock_icon", true)}},
        {"general",
         "showConfirmationDialogsToggle",
         &AppState::showConfirmationDialogs,
         {clickEvent("toggle_confirmation_dialogs", "settings_general", {{"enabled", false}}),
          settingChangedEvent("show_confirmation_dialogs", false)}},
        {"display",
         "showSystemProcessesToggle",
         &AppState::showSystemProcesses,
         {search, clickEvent("toggle_show_system", "settings_display", {{"enabled", false}}),
          settingChangedEvent("show_system_processes", false)}},
        {"display",
         "sortByDeveloperPriorityToggle",
         &AppState::sortByDeveloperPriority,
         {search, clickEvent("toggle_sort_dev_priority", "settings_display", {{"enabled", false}}),
          settingChangedEvent("sort_by_developer_priority", false)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.toggle);
        // A new sheet per case, opened on the General tab, which is why only other tabs need
        // showTab.
        openSheet();
        AppState& state = harness.appState();
        if (QString(c.tab) != "general") {
            showTab(c.tab);
        }
        state.setSearchText("node");
        // Settling first lets the search text's own filter run log before the clear, so it does
        // not appear in the expected events.
        QuickHarness::settle();
        QQuickItem* toggle = harness.find(c.toggle);
        ASSERT_NE(toggle, nullptr);
        const bool before = c.flag(state);
        // The toggle must start in step with the state before clicking.
        ASSERT_EQ(toggle->property("checked").toBool(), before);
        harness.analytics().clear();

        harness.click(toggle);
        // The flag is checked before settling, while the expected events are checked only after
        // it.
        EXPECT_EQ(c.flag(state), !before) << "the flag changes at once";
        QuickHarness::settle();

        EXPECT_EQ(events(), c.events);
        EXPECT_EQ(toggle->property("checked").toBool(), !before);
        state.setSearchText("");
    }
    // What the reactions and observers did besides logging.
    EXPECT_EQ(ActivationPolicy::current(), ActivationPolicy::Policy::regular);
    // The launch-at-login case turned the flag off, which leaves the login item unregistered.
    EXPECT_EQ(LoginItem().status(), LoginItem::Status::notRegistered);
}

TEST_F(SettingsSheetTest, PagesReportNothingWhileHiddenForTheFirstValueOrForAnUndoneChange)
{
    openSheet();
    AppState& state = harness.appState();

    // Undone before the page's next update: nothing to report.
    harness.analytics().clear();
    // Set and undone before the page's next update, so the page sees no change to report.
    state.setShowConfirmationDialogs(false);
    state.setShowConfirmationDialogs(true);
    QuickHarness::settle();
    EXPECT_EQ(events(), std::vector<RecordedEvent>{});

    // Changed while the General page is hidden, then found as its first value when it is shown.
    showTab("display");
    harness.analytics().clear();
    // Both changes happen while the General page is hidden.
    state.setShowConfirmationDialogs(false);
    state.setShowDockIcon(true);
    QuickHarness::settle();
    showTab("general");
    QuickHarness::settle();
    // Showing the page logs only its page view and the tab click; the changed flags arrive as its
    // first values and log nothing.
    EXPECT_EQ(events(), concat({pageViewEvents("settings_general"),
                                {clickEvent("settings_tab_general", "settings_view")}}));
    // The Dock icon set while hidden is not applied to the activation policy when the page
    // appears.
    EXPECT_EQ(ActivationPolicy::current(), ActivationPolicy::Policy::accessory);
    EXPECT_FALSE(harness.find("showConfirmationDialogsToggle")->property("checked").toBool());

    // The sheet closed: the filter bar's change of a flag reaches no page.
    showTab("display");
    harness.click(harness.find("cancelButton"));
    QTRY_VERIFY(!sheet->property("visible").toBool());
    harness.analytics().clear();
    // The sheet has closed, so no page logs this change.
    state.setShowSystemProcesses(false);
    QuickHarness::settle();
    EXPECT_EQ(events(), std::vector<RecordedEvent>{});
}

TEST_F(SettingsSheetTest, DisplayPageShowsTheDeveloperPortsInOrderInASidewaysRow)
{
    openSheet();
    showTab("display");
    QQuickItem* row = harness.find("developerPortChips");
    QQuickItem* scroller = harness.find("developerPortScroller");
    ASSERT_NE(row, nullptr);
    ASSERT_NE(scroller, nullptr);

    // Walks the row's children in order, keeping only chips; each chip's first child holds its
    // label text.
    std::vector<std::int64_t> shown;
    std::vector<QString> texts;
    QQuickItem* firstChip = nullptr;
    for (QQuickItem* chip : row->childItems()) {
        if (chip->objectName() == "developerPortChip") {
            firstChip = firstChip != nullptr ? firstChip : chip;
            shown.push_back(chip->property("port").toLongLong());
            texts.push_back(chip->childItems().front()->property("text").toString());
        }
    }
    const auto& ports = PortListRule::developerPorts();
    EXPECT_EQ(shown, std::vector<std::int64_t>(ports.begin(), ports.end()));
    // 43 chips, so index 33 exists for the next check.
    ASSERT_EQ(texts.size(), 43u);
    EXPECT_EQ(texts[0], "3000");
    EXPECT_EQ(texts[33], "15672") << "plain digits, no grouping";
    EXPECT_EQ(scroller->height(), 30);
    EXPECT_GT(scroller->property("contentWidth").toReal(), scroller->width()) << "wider than the sheet";

    // Dragging the row scrolls it sideways; the chips do nothing when clicked.
    harness.analytics().clear();
    harness.click(firstChip);
    // Starts 20 pixels inside the scroller's right edge and halfway down its 30-pixel height.
    const QPoint start = scroller->mapToScene(QPointF(scroller->width() - 20, 15)).toPoint();
    QTest::mousePress(&harness.window(), Qt::LeftButton, {}, start);
    // Ten moves of 20 pixels to the left, 200 in all, matching the release point.
    for (int step = 1; step <= 10; ++step) {
        QTest::mouseMove(&harness.window(), start - QPoint(step * 20, 0));
    }
    QTest::mouseRelease(&harness.window(), Qt::LeftButton, {}, start - QPoint(200, 0));
    QTRY_VERIFY(scroller->property("contentX").toReal() > 0);
    // Neither the chip click nor the drag logged anything.
    EXPECT_EQ(events(), std::vector<RecordedEvent>{});
}

TEST_F(SettingsSheetTest, AVerticalWheelOverTheDeveloperPortsScrollsThemSidewaysAndStopsAtTheEnds)
{
    openSheet();
    showTab("display");
    QQuickItem* scroller = harness.find("developerPortScroller");
    QQuickItem* pageArea = harness.find("pageArea");
    ASSERT_TRUE(scroller && pageArea);
    const QPointF over = scroller->mapToScene(QPointF(scroller->width() / 2, 15));
    // Sends one wheel event at the scroller's centre through the window and returns whether it was
    // accepted; a y angle of -120 is one notch down.
    const auto wheel = [&](QPoint angle) {
        QWheelEvent event(over, harness.window().mapToGlobal(over), QPoint(), angle, Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(&harness.window(), &event);
        return event.isAccepted();
    };
    const auto contentX = [&] { return scroller->property("contentX").toReal(); };
    // The largest contentX: content width less visible width.
    const qreal last = scroller->property("contentWidth").toReal() - scroller->width();

    // Down scrolls towards the end, up back towards the start; each notch moves the row.
    EXPECT_TRUE(wheel(QPoint(0, -120)));
    EXPECT_GT(contentX(), 0);
    const qreal afterOne = contentX();
    EXPECT_TRUE(wheel(QPoint(0, -120)));
    EXPECT_GT(contentX(), afterOne);
    EXPECT_TRUE(wheel(QPoint(0, 120)));
    // One notch up undoes one notch down exactly.
    EXPECT_EQ(contentX(), afterOne);

    // Never past the ends.
    for (int notch = 0; notch < 100 && contentX() < last; ++notch) {
        wheel(QPoint(0, -120));
    }
    // Exact equality shows the scroll stops at the end rather than overshooting.
    EXPECT_EQ(contentX(), last);
    for (int notch = 0; notch < 100 && contentX() > 0; ++notch) {
        wheel(QPoint(0, 120));
    }
    EXPECT_EQ(contentX(), 0);
}

TEST_F(SettingsSheetTest, AdvancedPageShowsBothOptionsOffAndUnavailable)
{
    openSheet();
    showTab("advanced");
    harness.analytics().clear();
    for (const char* name : {"enableCLIToggle", "enableNotificationsToggle"}) {
        SCOPED_TRACE(name);
        QQuickItem* toggle = harness.find(name);
        ASSERT_NE(toggle, nullptr);
        // Each toggle is disabled, so the click below must leave it unchecked.
        EXPECT_FALSE(toggle->isEnabled());
        harness.click(toggle);
        EXPECT_FALSE(toggle->property("checked").toBool());
    }
    EXPECT_EQ(harness.find("comingSoonNote")->property("text").toString(), "Coming in a future update");
    QuickHarness::settle();
    // Neither click logged an event.
    EXPECT_EQ(events(), std::vector<RecordedEvent>{});
}

}  // namespace
}  // namespace tidewell::test
