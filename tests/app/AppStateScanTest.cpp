/*
 * Exercises AppState's scanning: full scans that raise isScanning, refreshes delivered as one 200
 * ms animated change, the error paths of both, overlapping scans where only the newest outcome is
 * applied, and the auto-refresh timer, which exists only while the popover is open and starts
 * nothing while a scan is in flight. Most tests drive the fixture's scripted scanner and check
 * signal order with ChangeLog. HeldScan keeps a scan waiting until released, so tests choose the
 * order scans end in. GatedLsof lets the state run its real scanner against a fake lsof script.
 * deliverFinishedScans waits for the background pool to drain and then delivers the posted
 * outcomes.
 */
#include "AppStateFixture.h"

#include <QSignalSpy>
#include <QTimer>

#include <deque>

#include "app/Background.h"

#include "services/SystemCommand.h"

namespace tidewell::test {
namespace {

class AppStateScans : public AppStateTest {
protected:
    void SetUp() override
    {
        makeState();
        // Clears whatever building the state logged, so each test counts only its own events.
        analytics_->clear();
    }

    // Runs the event loop until every scan started so far has delivered its outcome.
    void waitForDelivery(const ChangeLog& log, const QString& lastEntry)
    {
        // The last expected entry marks the outcome as handled: "isScanning" for a full scan,
        // "animatedEnd" for a refresh. On time-out the log so far is printed.
        ASSERT_TRUE(waitFor([&] { return !log.entries.isEmpty() && log.entries.last() == lastEntry; }))
            << log.entries.join(", ").toStdString();
    }

    // The scan order 8080, 3000, 22 matches neither sort order, so tests can tell the stored list
    // from the filtered one.
    const std::vector<Port> scanned{port(8080, process(10, "java")), port(3000, process(11, "node")),
                                    port(22, process(12, "sshd"))};
};

TEST_F(AppStateScans, FullScanStoresInOrderAndLogsTheScan)
{
    state_->setSearchText("s");  // matches sshd only
    // Drops the search event from typing "s"; the search event checked below is logged again when
    // the scan's result reruns the filters.
    analytics_->clear();
    scanner_->returns(scanned);
    ChangeLog log(*state_);

    state_->scanPorts();
    // isScanning is raised synchronously by scanPorts, before any result arrives.
    EXPECT_TRUE(state_->isScanning());
    waitForDelivery(log, "isScanning");

    // The scan clears the error message as it starts, then stores ports and date, reruns the
    // filters, and only then lowers isScanning.
    EXPECT_EQ(log.entries, (QStringList{"isScanning", "errorMessage", "ports", "lastScanDate", "filteredPorts",
                                        "isScanning"}));
    EXPECT_FALSE(state_->isScanning());
    EXPECT_EQ(numbers(state_->ports()), (std::vector<std::int64_t>{8080, 3000, 22}));
    EXPECT_EQ(numbers(state_->filteredPorts()), (std::vector<std::int64_t>{22}));
    ASSERT_TRUE(state_->lastScanDate());
    EXPECT_LE(state_->lastScanDate()->secsTo(QDateTime::currentDateTime()), 5);

    // The search event of the filters comes first; the count is the scanner's, before filters.
    ASSERT_EQ(analytics_->eventNames(), (QStringList{"feature_used", "port_scan_completed"}));
    // ports_found is 3, the scanner's count, although the search leaves only 22 listed.
    const QVariantMap completed = *analytics_->events[1].parameters;
    EXPECT_EQ(completed.value("ports_found"), QVariant(qint64(3)));
    EXPECT_EQ(completed.value("scan_duration_ms").metaType(), QMetaType::fromType<qint64>());
}

TEST_F(AppStateScans, FailedFullScanKeepsTheListAndReportsTheError)
{
    scanner_->returns(scanned);
    state_->scanPorts();
    ASSERT_TRUE(waitFor([&] { return !state_->isScanning(); }));
    const auto date = state_->lastScanDate();
    analytics_->clear();

    const auto error = SystemCommand::CommandError::executionFailed("lsof: no luck");
    scanner_->fails(error);
    ChangeLog log(*state_);
    state_->scanPorts();
    waitForDelivery(log, "isScanning");

    // The message is cleared when the scan starts and set when it fails; no ports, date or
    // filteredPorts signal follows.
    EXPECT_EQ(log.entries, (QStringList{"isScanning", "errorMessage", "errorMessage", "isScanning"}));
    EXPECT_EQ(state_->errorMessage(), "Failed to scan ports: " + QString::fromStdString(error.description()));
    EXPECT_FALSE(QString::fromStdString(error.description()).trimmed().isEmpty());
    EXPECT_EQ(numbers(state_->ports()), (std::vector<std::int64_t>{8080, 3000, 22}));
    EXPECT_EQ(state_->filteredPorts().size(), 3u);
    EXPECT_EQ(state_->lastScanDate(), date);
    ASSERT_EQ(analytics_->eventNames(), (QStringList{"app_error"}));
    EXPECT_EQ(analytics_->events[0].parameters->value("error_context"), QVariant(QString("port_scan")));

    // The next scan clears the message when it starts.
    scanner_->returns({});
    state_->scanPorts();
    // The message is already gone synchronously after scanPorts, before the new scan delivers.
    EXPECT_FALSE(state_->errorMessage());
    ASSERT_TRUE(waitFor([&] { return !state_->isScanning(); }));
    EXPECT_TRUE(state_->ports().empty());
    EXPECT_TRUE(state_->filteredPorts().empty());
}

TEST_F(AppStateScans, RefreshIsOneAnimatedChangeWithoutScanningStateOrEvents)
{
    scanner_->returns(scanned);
    ChangeLog log(*state_);
    std::optional<AppState::ChangeAnimation> seenDuringChange;
    QObject::connect(state_.get(), &AppState::portsChanged, state_.get(),
                     [&] { seenDuringChange = state_->changeAnimation(); });
    QEasingCurve easing;
    QObject::connect(state_.get(), &AppState::animatedChangeBegan, state_.get(),
                     [&](int, const QEasingCurve& curve) { easing = curve; });

    // A refresh never raises isScanning; its outcome comes between animatedChangeBegan and
    // animatedChangeEnded.
    state_->refresh();
    waitForDelivery(log, "animatedEnd");

    // Unlike a full scan, no isScanning entries appear.
    EXPECT_EQ(log.entries, (QStringList{"errorMessage", "animated(200)", "ports", "lastScanDate", "filteredPorts",
                                        "animatedEnd"}));
    // This fixture keeps developer order on, so 3000 and 8080 lead and 22 follows.
    EXPECT_EQ(numbers(state_->filteredPorts()), (std::vector<std::int64_t>{3000, 8080, 22}));
    // A successful refresh logs no port_scan_completed event.
    EXPECT_TRUE(analytics_->events.empty());
    ASSERT_TRUE(seenDuringChange);
    EXPECT_EQ(seenDuringChange->durationMs, 200);
    EXPECT_FALSE(state_->changeAnimation()) << "only while the change is delivered";
    // Ease-in-out: symmetric, slow at both ends.
    EXPECT_NEAR(easing.valueForProgress(0.5), 0.5, 1e-3);
    EXPECT_LT(easing.valueForProgress(0.1), 0.1);
    EXPECT_GT(easing.valueForProgress(0.9), 0.9);
}

TEST_F(AppStateScans, FailedRefreshOnlySetsTheErrorMessage)
{
    scanner_->returns(scanned);
    state_->refresh();
    ASSERT_TRUE(waitFor([&] { return !state_->ports().empty(); }));
    analytics_->clear();

    scanner_->fails(SystemCommand::CommandError::commandNotFound());
    ChangeLog log(*state_);
    state_->refresh();
    // Two entries are enough to wait for: the clear at the start and the message at failure.
    ASSERT_TRUE(waitFor([&] { return log.entries.size() == 2; }));

    EXPECT_EQ(log.entries, (QStringList{"errorMessage", "errorMessage"}));
    ASSERT_TRUE(state_->errorMessage());
    EXPECT_TRUE(state_->errorMessage()->startsWith("Failed to scan ports: "));
    EXPECT_GT(state_->errorMessage()->size(), QString("Failed to scan ports: ").size());
    EXPECT_EQ(state_->ports().size(), 3u);
    // A failed refresh logs no app_error, unlike a failed full scan.
    EXPECT_TRUE(analytics_->events.empty());
}

// Waits until every scan but the `stillHeld` ones has delivered its outcome to the state: a
// scan's task posts its outcome before it ends, so once only the held tasks run, handling the
// posted events delivers all the others.
void deliverFinishedScans(int stillHeld = 0)
{
    // Held scans still occupy pool threads, so the count of active threads falls to stillHeld once
    // every released scan has posted its outcome and ended.
    ASSERT_TRUE(QTest::qWaitFor([&] { return Background::pool().activeThreadCount() <= stillHeld; }, 30000));
    // Delivers the outcomes the finished tasks posted to this thread.
    QCoreApplication::sendPostedEvents();
    // Deferred deletions are sent in a pass of their own.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

TEST_F(AppStateScans, OverlappingScansTheNewestOutcomeWins)
{
    struct Scan {
        bool full;
        bool fails = false;
    };
    struct Finish {
        std::size_t scan;
        bool applied;                        // its outcome reaches the state
        std::vector<std::int64_t> ports;     // the list afterwards
        bool error;                          // errorMessage set afterwards
        bool scanning;                       // isScanning afterwards
    };
    struct Case {
        std::string label;
        // Scans are started in this order; each finish below releases one and gives the state that
        // the test expects afterwards.
        std::vector<Scan> scans;  // in start order; scan i finds port 1000 + i
        std::vector<Finish> finishes;
    };
    const Case cases[] = {
        {"full scan, then a refresh that ends first",
         {{true}, {false}},
         {{1, true, {1001}, false, true}, {0, false, {1001}, false, false}}},
        {"refresh, then a full scan that ends first",
         {{false}, {true}},
         {{1, true, {1001}, false, false}, {0, false, {1001}, false, false}}},
        {"two full scans in order", {{true}, {true}}, {{0, true, {1000}, false, true}, {1, true, {1001}, false, false}}},
        {"two full scans, the newer ends first",
         {{true}, {true}},
         {{1, true, {1001}, false, true}, {0, false, {1001}, false, false}}},
        {"an older failure that ends late sets no error",
         {{false, true}, {true}},
         {{1, true, {1001}, false, false}, {0, false, {1001}, false, false}}},
        {"a newer failure stands; the older list that ends late is dropped",
         {{true}, {false, true}},
         {{1, true, {}, true, true}, {0, false, {}, true, false}}},
        {"three scans end in reverse",
         {{true}, {false}, {true}},
         {{2, true, {1002}, false, true}, {1, false, {1002}, false, true}, {0, false, {1002}, false, false}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        makeState();
        // Scan i waits until released, then finds port 1000 + i or fails.
        std::deque<HeldScan> held;
        for (std::size_t i = 0; i < c.scans.size(); ++i) {
            held.emplace_back(*scanner_, [found = port(static_cast<std::int64_t>(1000 + i)), fails = c.scans[i].fails] {
                if (fails) {
                    throw SystemCommand::CommandError::executionFailed("lsof: gone");
                }
                return std::vector<Port>{found};
            });
            const int before = scanner_->calls();
            // Scan i is a full scan or a refresh as the case lists; each holds until released.
            c.scans[i].full ? state_->scanPorts() : state_->refresh();
            // Each scan has taken its call before the next starts, so scan i gets outcome i.
            ASSERT_TRUE(waitFor([&] { return scanner_->calls() == before + 1; }));
        }
        int finished = 0;
        for (const Finish& finish : c.finishes) {
            SCOPED_TRACE("scan " + std::to_string(finish.scan) + " ends");
            ChangeLog log(*state_);
            held.at(finish.scan).release();
            // After the n-th release, all scans except the n released so far are still held.
            deliverFinishedScans(static_cast<int>(c.scans.size()) - ++finished);
            EXPECT_EQ(numbers(state_->ports()), finish.ports);
            EXPECT_EQ(numbers(state_->filteredPorts()), finish.ports);
            EXPECT_EQ(state_->errorMessage().has_value(), finish.error);
            EXPECT_EQ(state_->isScanning(), finish.scanning);
            // A lowered isScanning alone does not count as applied; only these signals mean the
            // scan's outcome reached the state.
            const bool touched = log.entries.contains("ports") || log.entries.contains("lastScanDate") ||
                                 log.entries.contains("errorMessage") || log.entries.contains("filteredPorts");
            EXPECT_EQ(touched, finish.applied) << log.entries.join(", ").toStdString();
        }
    }
}

// A full scan whose result a newer one has replaced still logs its outcome; only the newer
// result is shown.
TEST_F(AppStateScans, EveryFullScanThatRanIsLoggedEvenWhenANewerOneWon)
{
    struct Case {
        std::string label;
        bool olderFails;
        // Events are listed in the order the scans end, the newer first.
        QStringList events;  // in the order the scans end: the newer first
    };
    const Case cases[] = {
        {"the older finds ports", false, {"port_scan_completed", "port_scan_completed"}},
        {"the older fails", true, {"port_scan_completed", "app_error"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        makeState();
        analytics_->clear();
        std::deque<HeldScan> held;
        held.emplace_back(*scanner_, [fails = c.olderFails] {
            if (fails) {
                throw SystemCommand::CommandError::executionFailed("lsof: gone");
            }
            return std::vector<Port>{port(1)};
        });
        // The newer scan finds two ports, so its ports_found of 2 tells its event from the older
        // one's 1.
        held.emplace_back(*scanner_, std::vector<Port>{port(2), port(3)});
        const int before = scanner_->calls();
        state_->scanPorts();
        ASSERT_TRUE(waitFor([&] { return scanner_->calls() == before + 1; }));
        state_->scanPorts();
        ASSERT_TRUE(waitFor([&] { return scanner_->calls() == before + 2; }));
        // The newer scan is released and delivered first; only then is the older one let go.
        held.at(1).release();
        deliverFinishedScans(1);
        held.at(0).release();
        deliverFinishedScans();

        ASSERT_EQ(analytics_->eventNames(), c.events);
        EXPECT_EQ(analytics_->events[0].parameters->value("ports_found"), QVariant(qint64(2)));
        if (!c.olderFails) {
            // The older scan's event still carries its own count, although its list is never
            // shown.
            EXPECT_EQ(analytics_->events[1].parameters->value("ports_found"), QVariant(qint64(1)));
        }
        // Only the newer result shows.
        EXPECT_EQ(numbers(state_->ports()), (std::vector<std::int64_t>{2, 3}));
        // No message stands even when the older scan failed, because a newer result had already
        // been applied; the failure is only logged.
        EXPECT_FALSE(state_->errorMessage().has_value());
    }
}

// An `lsof` that lists one listener, but only once the test opens its gate; every call is
// logged. With it, the state runs the real scanner.
class GatedLsof : public FakeTools {
public:
    GatedLsof()
    {
        // Each call appends one line to the call log before it blocks, so a started call is
        // counted even while it waits at the gate.
        add("lsof", "echo x >> \"" + file("lsof-calls").string() + "\"\n" +
                        "while [ ! -e \"" + file("gate").string() + "\" ]; do sleep 0.05; done\n" +
                        "printf 'COMMAND PID USER FD TYPE DEVICE SIZE/OFF NODE NAME\\n'\n"
                        "printf 'node 4242 dev 22u IPv4 0x1 0t0 TCP 127.0.0.1:3000 (LISTEN)\\n'\n");
        // Every ps call exits with failure.
        add("ps", "exit 1\n");
    }
    // One line per started lsof call.
    int calls() const { return static_cast<int>(SystemCommand::splitLines(readFile(file("lsof-calls"))).size()); }
    // Creating the gate file lets every waiting call through, along with any later one.
    void open() const { writeFile(file("gate"), ""); }
};

TEST_F(AppStateScans, TimerStartsNothingWhileAScanRuns)
{
    struct Case {
        std::string label;
        bool full;            // the scan in flight: a full scan, or a refresh
        bool realTimer;       // wait for the 5-second timer itself, or fire it at once
    };
    const Case cases[] = {
        {"a refresh in flight, the timer's own firing", false, true},
        {"a full scan in flight", true, false},
        {"a refresh in flight", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        GatedLsof lsof;
        // Built without the scripted scanner, so scans run the fake lsof placed by GatedLsof.
        AppState state(defaults_, *loginItem_);
        state.setIsPopoverOpen(true);
        state.startAutoRefresh();
        QPointer<QTimer> timer = state.refreshTimer();
        ASSERT_NE(timer, nullptr);

        c.full ? state.scanPorts() : state.refresh();
        ASSERT_TRUE(waitFor([&] { return lsof.calls() == 1; }));
        if (c.realTimer) {
            QSignalSpy fired(timer.data(), &QTimer::timeout);
            // The real timer repeats every 5 s; up to 20 s are allowed for its first firing.
            ASSERT_TRUE(fired.wait(20000));
        }
        for (int i = 0; i < 3; ++i) {
            // Direct invocation runs what a timer firing runs, three more times while the scan
            // still holds.
            ASSERT_TRUE(QMetaObject::invokeMethod(timer.data(), "timeout", Qt::DirectConnection));
        }
        // Only a full scan raises isScanning; a held refresh leaves it off.
        EXPECT_EQ(state.isScanning(), c.full);

        lsof.open();
        deliverFinishedScans();
        // A refresh started by the timer would have run its own lsof by now.
        EXPECT_EQ(lsof.calls(), 1);
        // The scan in flight still delivers the one listener the fake lsof printed.
        EXPECT_EQ(numbers(state.ports()), std::vector<std::int64_t>{3000});
        EXPECT_FALSE(state.isScanning());

        // With nothing in flight, the next firing refreshes again (the timer itself is stopped
        // first, so that it cannot add a firing of its own).
        state.invalidateRefreshTimer();
        state.autoRefreshTick();
        deliverFinishedScans();
        EXPECT_EQ(lsof.calls(), 2);
    }
}

TEST_F(AppStateScans, ButtonsStartTheirScanWhileAnotherRuns)
{
    GatedLsof lsof;
    AppState state(defaults_, *loginItem_);
    state.setIsPopoverOpen(true);
    state.refresh();
    ASSERT_TRUE(waitFor([&] { return lsof.calls() == 1; }));
    state.refresh();    // the refresh button, "Scan Again"
    state.scanPorts();  // opening the panel, the rescan after a kill
    // The two button presses each start a scan at once rather than waiting, giving three lsof
    // calls in flight together.
    ASSERT_TRUE(waitFor([&] { return lsof.calls() == 3; }));
    // The full scan started by scanPorts raises isScanning while the refreshes still run.
    EXPECT_TRUE(state.isScanning());
    lsof.open();
    deliverFinishedScans();
    EXPECT_FALSE(state.isScanning());
    EXPECT_EQ(numbers(state.ports()), std::vector<std::int64_t>{3000});
}

TEST_F(AppStateScans, TimerRunsOnlyWhileThePopoverIsOpen)
{
    state_->startAutoRefresh();
    // With the popover closed, starting makes no timer.
    EXPECT_EQ(state_->refreshTimer(), nullptr);

    state_->setIsPopoverOpen(true);
    state_->startAutoRefresh();
    QPointer<QTimer> first = state_->refreshTimer();
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(first->isActive());
    // A repeating timer with a 5000 ms interval.
    EXPECT_EQ(first->interval(), 5000);
    EXPECT_FALSE(first->isSingleShot());

    // Starting again replaces the timer.
    state_->startAutoRefresh();
    ASSERT_NE(state_->refreshTimer(), nullptr);
    EXPECT_NE(state_->refreshTimer(), first.data());
    // The replaced timer is stopped or already deleted.
    EXPECT_TRUE(first.isNull() || !first->isActive());

    // Closed: starting only stops the running one.
    QPointer<QTimer> second = state_->refreshTimer();
    state_->setIsPopoverOpen(false);
    state_->startAutoRefresh();
    EXPECT_EQ(state_->refreshTimer(), nullptr);
    EXPECT_TRUE(second.isNull() || !second->isActive());

    state_->setIsPopoverOpen(true);
    state_->startAutoRefresh();
    state_->invalidateRefreshTimer();
    // Invalidating drops the timer the state holds.
    EXPECT_EQ(state_->refreshTimer(), nullptr);
}

TEST_F(AppStateScans, TickRefreshesOnlyWhileThePopoverIsOpen)
{
    ChangeLog log(*state_);
    state_->autoRefreshTick();
    QCoreApplication::processEvents();
    EXPECT_TRUE(log.entries.isEmpty());
    // With the popover closed a tick neither signals nor calls the scanner.
    EXPECT_EQ(scanner_->calls(), 0);

    state_->setIsPopoverOpen(true);
    state_->startAutoRefresh();
    scanner_->returns(scanned);
    // What the timer runs when it fires.
    ASSERT_TRUE(QMetaObject::invokeMethod(state_->refreshTimer(), "timeout", Qt::DirectConnection));
    waitForDelivery(log, "animatedEnd");
    EXPECT_EQ(scanner_->calls(), 1);
    // The tick ran a refresh: one scanner call and its three ports stored.
    EXPECT_EQ(state_->ports().size(), 3u);
}

}  // namespace
}  // namespace tidewell::test
