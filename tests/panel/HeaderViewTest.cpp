/*
 * Drives the QML HeaderView and SearchBarView through QuickHarness and checks what each control
 * sets off and what it logs. Each test loads a view, often clears the recorded analytics, then
 * clicks or types and compares the recorded events, stripped of timestamps, against expected
 * RecordedEvent lists. SignalProbe hooks the signal that marks a click's consequence, so a test
 * can snapshot the analytics and the scanner's call count at that moment and prove that logging
 * came first. ScopedLocale switches the default locale that QML's Qt.locale() follows and restores
 * it afterwards, so one locale case cannot leak into the next.
 */
#include <gtest/gtest.h>

#include <QLocale>
#include <QQmlEngine>
#include <QQuickItem>
#include <QSignalSpy>
#include <QTest>

#include <functional>

#include "services/SystemCommand.h"
#include "support/QuickHarness.h"

using namespace tidewell;
using namespace tidewell::test;

namespace {

// Runs a callback each time a QML-declared signal (given as a SIGNAL() signature) is emitted,
// so that a test can look at what had happened by then.
class SignalProbe : public QObject {
    Q_OBJECT
public:
    // The signal is connected by its string signature because signals declared in QML have no C++
    // member pointer; the probe must stay alive until the click, since destroying it drops the
    // connection.
    SignalProbe(QObject* sender, const char* signal, std::function<void()> onSignal)
        : onSignal_(std::move(onSignal))
    {
        // A string connection is resolved at run time: if the signature is not found, connect
        // fails and the callback never runs, which the tests see as zero snapshots.
        connect(sender, signal, this, SLOT(hit()));
    }

public slots:
    // Sender and probe share a thread, so the default connection is direct and the callback runs
    // inside the emission, seeing the state exactly as it was when the signal fired.
    void hit() { onSignal_(); }

private:
    std::function<void()> onSignal_;
};

// Every call in this file keeps the default page, so header and search bar clicks are both
// expected under "menu_bar_view".
RecordedEvent click(const QString& button, const QString& page = QStringLiteral("menu_bar_view"))
{
    return {QStringLiteral("click"), QVariantMap{{"button_name", button}, {"page_name", page}}};
}

// The refresh button logs this feature event after its click event; the expected lists put it
// second because the comparison is order sensitive.
const RecordedEvent manualRefresh{QStringLiteral("feature_used"), QVariantMap{{"feature_name", "manual_refresh"}}};

// Sets the default locale, which QML's Qt.locale() follows, for the life of the object.
class ScopedLocale {
public:
    // previous_ is default-constructed before this body runs, so it captures the old default
    // locale before the new one is set.
    explicit ScopedLocale(const QString& name) { QLocale::setDefault(QLocale(name)); }
    // Restoring on destruction means a failing ASSERT inside a loop still leaves later tests in
    // the previous locale.
    ~ScopedLocale() { QLocale::setDefault(previous_); }

private:
    QLocale previous_;
};

}  // namespace

TEST(HeaderView, EachButtonLogsItsClickBeforeItActs)
{
    // What each button sets off, as a signal: the rescan starting (it clears the error message
    // first), the request for the settings sheet, the engine's quit. The events must all be
    // logged by then.
    struct Case {
        const char* button;
        const char* consequence;  // "state", "view" or "engine"
        const char* signal;
        std::vector<RecordedEvent> events;
    };
    const Case cases[] = {
        {"refreshButton", "state", SIGNAL(errorMessageChanged()), {click("refresh"), manualRefresh}},
        {"settingsButton", "view", SIGNAL(showSettingsRequested()), {click("settings")}},
        {"quitButton", "engine", SIGNAL(quit()), {click("close")}},
    };
    // Each case gets a fresh harness, so neither events nor scanner calls carry over from the
    // previous button.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.button);
        QuickHarness harness;
        // The scanner is given one port so that a refresh has something to return.
        harness.scanner().returns({port(3000)});
        QQuickItem* view = harness.load(QStringLiteral("HeaderView"));
        ASSERT_NE(view, nullptr);
        // Events logged while the view loads are cleared, so only what the click logs is compared.
        harness.analytics().clear();

        // "state" selects the app state, "view" the loaded header, and any other value the QML
        // engine.
        QObject* sender = std::string_view(c.consequence) == "state" ? static_cast<QObject*>(&harness.appState())
                          : std::string_view(c.consequence) == "view" ? static_cast<QObject*>(view)
                                                                       : &harness.engine();
        // A snapshot is pushed per emission, so the size check below also proves the consequence
        // fired exactly once.
        std::vector<std::vector<RecordedEvent>> seenAtConsequence;
        // The value -1 stays if the signal never fires; 0 at the consequence shows, for refresh,
        // that the error message was cleared before the scanner was called.
        int scansAtConsequence = -1;
        SignalProbe probe(sender, c.signal, [&] {
            seenAtConsequence.push_back(eventsWithoutTimestamps(harness.analytics()));
            scansAtConsequence = harness.scanner().calls();
        });

        harness.click(harness.find(QString::fromLatin1(c.button)));

        ASSERT_EQ(seenAtConsequence.size(), 1u);
        EXPECT_EQ(seenAtConsequence[0], c.events);
        EXPECT_EQ(scansAtConsequence, 0);
        // The final log equals the snapshot, so nothing further was logged after the consequence.
        EXPECT_EQ(eventsWithoutTimestamps(harness.analytics()), c.events);
    }
}

TEST(HeaderView, RefreshRescansQuietlyAndSettingsAsksForTheSheetOnEveryClick)
{
    QuickHarness harness;
    harness.scanner().returns({port(3000), port(5432)});
    QQuickItem* view = harness.load(QStringLiteral("HeaderView"));
    ASSERT_NE(view, nullptr);
    // A count of 0 after the refresh shows it never toggled the scanning flag, which is what makes
    // the rescan quiet.
    QSignalSpy scanning(&harness.appState(), &AppState::isScanningChanged);

    harness.click(harness.find(QStringLiteral("refreshButton")));
    // The scan is asynchronous, so the test waits until both returned ports are in the filtered
    // list.
    EXPECT_TRUE(QuickHarness::waitFor([&] { return harness.appState().filteredPortCount() == 2; }));
    EXPECT_EQ(harness.scanner().calls(), 1);
    EXPECT_EQ(scanning.count(), 0);

    // The header keeps no flag of its own: every click asks again.
    QSignalSpy requests(view, SIGNAL(showSettingsRequested()));
    harness.click(harness.find(QStringLiteral("settingsButton")));
    harness.click(harness.find(QStringLiteral("settingsButton")));
    EXPECT_EQ(requests.count(), 2);
}

TEST(HeaderView, LastScanLineOnlyAfterAScanInTheLocalesShortTime)
{
    // 14:07:33 local time; the short formats: C "HH:mm:ss" (its seconds dropped), en_US
    // "h:mm AP", de_DE "HH:mm", fi_FI "H.mm", ko_KR "AP h:mm".
    const QDateTime scanned(QDate(2024, 3, 5), QTime(14, 7, 33));
    const struct {
        const char* locale;
        QString expected;
    } cases[] = {
        {"C", QStringLiteral("Last scan: 14:07")},
        {"en_US", QStringLiteral("Last scan: 2:07 PM")},
        {"de_DE", QStringLiteral("Last scan: 14:07")},
        {"fi_FI", QStringLiteral("Last scan: 14.07")},
        {"ko_KR", QStringLiteral("Last scan: 오후 2:07")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.locale);
        // The locale is set before the harness loads the view, so QML formats with it from the
        // start; for en_US, 14:07 becomes "2:07 PM".
        ScopedLocale locale(QString::fromLatin1(c.locale));
        QuickHarness harness;
        ASSERT_NE(harness.load(QStringLiteral("HeaderView")), nullptr);
        QQuickItem* line = harness.find(QStringLiteral("lastScanText"));
        ASSERT_NE(line, nullptr);
        // Before any scan date exists the line is hidden, while the title is already shown.
        EXPECT_FALSE(line->isVisible());
        EXPECT_EQ(harness.find(QStringLiteral("titleText"))->property("text").toString(), "Tidewell");

        // Setting the date directly makes the line appear without running a scan.
        harness.appState().setLastScanDate(scanned);
        EXPECT_TRUE(line->isVisible());
        EXPECT_EQ(line->property("text").toString(), c.expected);
    }
}

TEST(HeaderView, LastScanLineFollowsARealScan)
{
    // The C locale's short time drops the seconds, matching the "HH:mm" format used for the
    // expected text.
    ScopedLocale locale(QStringLiteral("C"));
    QuickHarness harness;
    harness.scanner().returns({port(3000)});
    ASSERT_NE(harness.load(QStringLiteral("HeaderView")), nullptr);
    QQuickItem* line = harness.find(QStringLiteral("lastScanText"));
    ASSERT_NE(line, nullptr);

    harness.appState().scanPorts();
    ASSERT_TRUE(QuickHarness::waitFor([&] { return line->isVisible(); }));
    ASSERT_TRUE(harness.appState().lastScanDate().has_value());
    // The expectation is built from the stored scan date, so it does not depend on the clock at
    // the time of checking.
    EXPECT_EQ(line->property("text").toString(),
              "Last scan: " + harness.appState().lastScanDate()->time().toString(QStringLiteral("HH:mm")));
}

TEST(HeaderView, RefreshIconTurnsDuringAFullScanOnly)
{
    for (const bool fullScan : {true, false}) {
        SCOPED_TRACE(fullScan ? "scanPorts" : "refresh");
        QuickHarness harness;
        ASSERT_NE(harness.load(QStringLiteral("HeaderView")), nullptr);
        // The turning item is the button's contentItem; its rotation is sampled through the lambda
        // below.
        QQuickItem* icon = harness.find(QStringLiteral("refreshButton"))->property("contentItem").value<QQuickItem*>();
        ASSERT_NE(icon, nullptr);
        const auto rotation = [&] { return icon->rotation(); };

        // HeldScan keeps the scan in flight until release(), so the icon can be watched mid-scan.
        HeldScan scan(harness.scanner(), {port(3000)});
        fullScan ? harness.appState().scanPorts() : harness.appState().refresh();
        // Waiting for the first scanner call ensures the scan is under way before the rotation is
        // checked.
        ASSERT_TRUE(QuickHarness::waitFor([&] { return harness.scanner().calls() == 1; }));

        if (fullScan) {
            // It keeps turning: past a whole turn it starts the next one.
            ASSERT_TRUE(QuickHarness::waitFor([&] { return rotation() > 270; }));
            ASSERT_TRUE(QuickHarness::waitFor([&] { return rotation() < 90; }));
            ASSERT_TRUE(QuickHarness::waitFor([&] { return rotation() > 90; }));
        } else {
            // A plain refresh leaves the icon at 0 and never starts the spin animation.
            EXPECT_EQ(rotation(), 0);
            EXPECT_FALSE(harness.findObject(QStringLiteral("refreshSpin"))->property("running").toBool());
        }

        scan.release();
        ASSERT_TRUE(QuickHarness::waitFor([&] { return harness.appState().filteredPortCount() == 1; }));
        // At rest, upright.
        EXPECT_TRUE(QuickHarness::waitFor([&] {
            // After the scan the icon must come back to 0 and the settling animation must have
            // finished, not merely be passing through 0.
            return rotation() == 0 && !harness.findObject(QStringLiteral("refreshSettle"))->property("running").toBool();
        }));
        EXPECT_FALSE(harness.findObject(QStringLiteral("refreshSpin"))->property("running").toBool());
    }
}

TEST(SearchBarView, EventSequences)
{
    struct Case {
        const char* name;
        std::function<void(QuickHarness&, QQuickItem* field)> steps;
        std::vector<RecordedEvent> events;
    };
    // Another item of the window takes the keyboard focus (it goes with the window).
    const auto moveFocusAway = [](QuickHarness& harness) {
        // The new item is parented to the window's content item, which owns it, so it goes when
        // the window does.
        auto* other = new QQuickItem(harness.window().contentItem());
        other->forceActiveFocus();
        // A zero wait lets the event loop deliver the focus change before the field's state is
        // checked.
        QTest::qWait(0);
    };
    const Case cases[] = {
        {"focus by a click", [](QuickHarness& h, QQuickItem* field) { h.click(field); },
         {click("search_field_focus")}},
        {"a click into the focused field", [](QuickHarness& h, QQuickItem* field) {
             h.click(field);
             h.click(field);
         },
         {click("search_field_focus")}},
        {"focus, leave, focus again", [&](QuickHarness& h, QQuickItem* field) {
             h.click(field);
             moveFocusAway(h);
             EXPECT_FALSE(h.view()->property("isFocused").toBool());
             h.click(field);
         },
         {click("search_field_focus"), click("search_field_focus")}},
        {"focus given and taken by the panel", [](QuickHarness& h, QQuickItem* field) {
             // Focus given by the panel through isFocused also logs a focus click, and clearing
             // the property takes the keyboard focus back out of the field.
             h.view()->setProperty("isFocused", true);
             EXPECT_TRUE(field->hasActiveFocus());
             h.view()->setProperty("isFocused", false);
             EXPECT_FALSE(field->hasActiveFocus());
         },
         {click("search_field_focus")}},
        {"typing into the focused field", [](QuickHarness& h, QQuickItem* field) {
             h.click(field);
             // Typing logs no click events of its own, only the search feature events filtered out
             // below.
             h.type(QStringLiteral("redis"));
         },
         {click("search_field_focus")}},
        {"clear", [](QuickHarness& h, QQuickItem* field) {
             h.click(field);
             h.type(QStringLiteral("5"));
             h.click(h.find(QStringLiteral("clearSearchButton")));
         },
         {click("search_field_focus"), click("clear_search")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QuickHarness harness;
        ASSERT_NE(harness.load(QStringLiteral("SearchBarView")), nullptr);
        QQuickItem* field = harness.find(QStringLiteral("searchField"));
        ASSERT_NE(field, nullptr);
        EXPECT_FALSE(harness.view()->property("isFocused").toBool());
        harness.analytics().clear();

        c.steps(harness, field);

        // Drop the "search" feature events of the filter runs that typing starts.
        std::vector<RecordedEvent> clicks;
        // Only click events are kept, so the expected lists need not know how many filter runs
        // typing started.
        for (const RecordedEvent& event : eventsWithoutTimestamps(harness.analytics())) {
            if (event.name == "click") {
                clicks.push_back(event);
            }
        }
        EXPECT_EQ(clicks, c.events);
    }
}

TEST(SearchBarView, EveryEditWritesTheSearchAndClearEmptiesItAfterLogging)
{
    QuickHarness harness;
    ASSERT_NE(harness.load(QStringLiteral("SearchBarView")), nullptr);
    QQuickItem* field = harness.find(QStringLiteral("searchField"));
    QQuickItem* clear = harness.find(QStringLiteral("clearSearchButton"));
    ASSERT_NE(field, nullptr);
    ASSERT_NE(clear, nullptr);
    EXPECT_FALSE(clear->isVisible());
    EXPECT_EQ(field->property("placeholderText").toString(), "Search port, process, category or container...");

    // The field is clicked first so that typed keys reach it.
    harness.click(field);
    QStringList seen;
    // Each change of the search text is recorded, showing one write per typed character: "p", then
    // "pg", then "pg ".
    QObject::connect(&harness.appState(), &AppState::searchTextChanged,
                     [&] { seen.append(harness.appState().searchText()); });
    harness.type(QStringLiteral("p"));
    EXPECT_TRUE(clear->isVisible());
    harness.type(QStringLiteral("g "));
    EXPECT_EQ(seen, (QStringList{"p", "pg", "pg "}));

    // The field shows a search text set elsewhere.
    harness.appState().setSearchText(QStringLiteral("<b>node</b>"));
    EXPECT_EQ(field->property("text").toString(), "<b>node</b>");

    bool clearLoggedFirst = false;
    // This handler runs when the clear empties the search, so it reads the log as it stood at that
    // moment: the last event must already be the clear_search click.
    QObject::connect(&harness.appState(), &AppState::searchTextChanged, [&] {
        const auto& events = harness.analytics().events;
        clearLoggedFirst = !events.empty() && events.back().parameters &&
                           events.back().parameters->value("button_name") == "clear_search";
    });
    harness.click(clear);
    EXPECT_TRUE(clearLoggedFirst);
    EXPECT_EQ(harness.appState().searchText(), "");
    EXPECT_EQ(field->property("text").toString(), "");
    EXPECT_FALSE(clear->isVisible());
    // The focus stays in the field.
    EXPECT_TRUE(field->hasActiveFocus());
}

#include "HeaderViewTest.moc"
