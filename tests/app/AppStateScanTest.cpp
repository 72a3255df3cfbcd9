#include "AppStateFixture.h"

#include <QSignalSpy>
#include <QTimer>

#include <latch>

#include "services/SystemCommand.h"

namespace tidewell::test {
namespace {

class AppStateScans : public AppStateTest {
protected:
    void SetUp() override
    {
        makeState();
        analytics_->clear();
    }

    // Runs the event loop until every scan started so far has delivered its outcome.
    void waitForDelivery(const ChangeLog& log, const QString& lastEntry)
    {
        ASSERT_TRUE(waitFor([&] { return !log.entries.isEmpty() && log.entries.last() == lastEntry; }))
            << log.entries.join(", ").toStdString();
    }

    const std::vector<Port> scanned{port(8080, process(10, "java")), port(3000, process(11, "node")),
                                    port(22, process(12, "sshd"))};
};

TEST_F(AppStateScans, FullScanStoresInOrderAndLogsTheScan)
{
    state_->setSearchText("s");  // matches sshd only
    analytics_->clear();
    scanner_->returns(scanned);
    ChangeLog log(*state_);

    state_->scanPorts();
    EXPECT_TRUE(state_->isScanning());
    waitForDelivery(log, "isScanning");

    EXPECT_EQ(log.entries, (QStringList{"isScanning", "errorMessage", "ports", "lastScanDate", "filteredPorts",
                                        "isScanning"}));
    EXPECT_FALSE(state_->isScanning());
    EXPECT_EQ(numbers(state_->ports()), (std::vector<std::int64_t>{8080, 3000, 22}));
    EXPECT_EQ(numbers(state_->filteredPorts()), (std::vector<std::int64_t>{22}));
    ASSERT_TRUE(state_->lastScanDate());
    EXPECT_LE(state_->lastScanDate()->secsTo(QDateTime::currentDateTime()), 5);

    // The search event of the filters comes first; the count is the scanner's, before filters.
    ASSERT_EQ(analytics_->eventNames(), (QStringList{"feature_used", "port_scan_completed"}));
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

    state_->refresh();
    waitForDelivery(log, "animatedEnd");

    EXPECT_EQ(log.entries, (QStringList{"errorMessage", "animated(200)", "ports", "lastScanDate", "filteredPorts",
                                        "animatedEnd"}));
    EXPECT_EQ(numbers(state_->filteredPorts()), (std::vector<std::int64_t>{3000, 8080, 22}));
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
    ASSERT_TRUE(waitFor([&] { return log.entries.size() == 2; }));

    EXPECT_EQ(log.entries, (QStringList{"errorMessage", "errorMessage"}));
    ASSERT_TRUE(state_->errorMessage());
    EXPECT_TRUE(state_->errorMessage()->startsWith("Failed to scan ports: "));
    EXPECT_GT(state_->errorMessage()->size(), QString("Failed to scan ports: ").size());
    EXPECT_EQ(state_->ports().size(), 3u);
    EXPECT_TRUE(analytics_->events.empty());
}

TEST_F(AppStateScans, OverlappingScansTheLastToFinishSetsTheList)
{
    // Each call blocks until the test lets it finish; which scan gets which call does not
    // matter, only the order in which they finish.
    auto finishFirstCall = std::make_shared<std::latch>(1);
    auto finishSecondCall = std::make_shared<std::latch>(1);
    scanner_->push([finishFirstCall] {
        finishFirstCall->wait();
        return std::vector<Port>{port(1111)};
    });
    scanner_->push([finishSecondCall] {
        finishSecondCall->wait();
        return std::vector<Port>{port(2222)};
    });
    struct Release {
        std::shared_ptr<std::latch> a, b;
        ~Release()
        {
            if (a->try_wait() == false) a->count_down();
            if (b->try_wait() == false) b->count_down();
        }
    } releaseOnExit{finishFirstCall, finishSecondCall};

    state_->scanPorts();
    state_->refresh();
    ASSERT_TRUE(waitFor([&] { return scanner_->calls() == 2; }));

    finishSecondCall->count_down();
    ASSERT_TRUE(waitFor([&] { return numbers(state_->ports()) == std::vector<std::int64_t>{2222}; }));
    finishFirstCall->count_down();
    ASSERT_TRUE(waitFor([&] { return numbers(state_->ports()) == std::vector<std::int64_t>{1111}; }));
    EXPECT_EQ(numbers(state_->filteredPorts()), (std::vector<std::int64_t>{1111}));
    EXPECT_FALSE(state_->isScanning());
}

TEST_F(AppStateScans, TimerRunsOnlyWhileThePopoverIsOpen)
{
    state_->startAutoRefresh();
    EXPECT_EQ(state_->refreshTimer(), nullptr);

    state_->setIsPopoverOpen(true);
    state_->startAutoRefresh();
    QPointer<QTimer> first = state_->refreshTimer();
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(first->isActive());
    EXPECT_EQ(first->interval(), 5000);
    EXPECT_FALSE(first->isSingleShot());

    // Starting again replaces the timer.
    state_->startAutoRefresh();
    ASSERT_NE(state_->refreshTimer(), nullptr);
    EXPECT_NE(state_->refreshTimer(), first.data());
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
    EXPECT_EQ(state_->refreshTimer(), nullptr);
}

TEST_F(AppStateScans, TickRefreshesOnlyWhileThePopoverIsOpen)
{
    ChangeLog log(*state_);
    state_->autoRefreshTick();
    QCoreApplication::processEvents();
    EXPECT_TRUE(log.entries.isEmpty());
    EXPECT_EQ(scanner_->calls(), 0);

    state_->setIsPopoverOpen(true);
    state_->startAutoRefresh();
    scanner_->returns(scanned);
    // What the timer runs when it fires.
    ASSERT_TRUE(QMetaObject::invokeMethod(state_->refreshTimer(), "timeout", Qt::DirectConnection));
    waitForDelivery(log, "animatedEnd");
    EXPECT_EQ(scanner_->calls(), 1);
    EXPECT_EQ(state_->ports().size(), 3u);
}

}  // namespace
}  // namespace tidewell::test
