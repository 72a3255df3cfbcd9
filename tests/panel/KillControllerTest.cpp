/*
 * Tests the panel's kill controller. The alert's button label and message are static functions of
 * a row's port value, checked over a table of cases. performKill runs against a real `sleep` child
 * and a fake `docker` script. Results are read from the killFinished signal's first argument and
 * from the fake scanner's call count. The controller must be given the harness's app state before
 * any kill, and that state's scanner answers the full scan queued for each kill.
 */
#include <gtest/gtest.h>

#include <QObject>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>
#include <QVariant>

#include <exception>
#include <latch>
#include <memory>
#include <string>
#include <vector>

#include "app/Background.h"
#include "panel/KillController.h"
#include "services/ProcessStat.h"
#include "support/QuickHarness.h"
#include "support/StateFakes.h"
#include "support/TestSupport.h"

using namespace tidewell;
using namespace tidewell::test;

TEST(KillController, AlertTextsFollowThePortWaitingForConfirmation)
{
    DockerInfo docker;
    docker.containerID = "0123456789ab";
    docker.containerName = "web-db";
    docker.imageName = "postgres:16";

    // Each case pairs a port value with the label and message the alert should show; an empty
    // QVariant means no port and must give an empty message with the default label.
    struct Case {
        const char* label;
        QVariant port;
        QString button;
        QString message;
    };
    const Case cases[] = {
        {"process", QVariant::fromValue(port(3000, process(4242, "node"))), "Kill Process",
         "Are you sure you want to terminate node (PID: 4242) on port 3000?"},
        {"container", QVariant::fromValue(port(5432, process(77, "docker-proxy", false, docker))), "Stop Container",
         "Are you sure you want to stop the Docker container 'web-db' (ID: 0123456789ab) on port 5432?"},
        {"no process", QVariant::fromValue(port(10000)), "Kill Process",
         "Are you sure you want to terminate Unknown (PID: 0) on port 10000?"},
        {"no port", QVariant(), "Kill Process", ""},
        // Names are inserted as they are: a placeholder inside one is not expanded again.
        {"odd name", QVariant::fromValue(port(8080, process(5, "%1 <b>x</b>"))), "Kill Process",
         "Are you sure you want to terminate %1 <b>x</b> (PID: 5) on port 8080?"},
    };
    for (const Case& c : cases) {
        // Names the case in any failure, since every case's expectations share the same two lines.
        SCOPED_TRACE(c.label);
        EXPECT_EQ(KillController::confirmButtonLabel(c.port), c.button);
        EXPECT_EQ(KillController::confirmationMessage(c.port), c.message);
    }
}

namespace {

// A `sleep` child of the test, ended by its PID at the latest when the object goes.
class SleepingChild {
public:
    // Starts `sleep 600`, long enough to outlast any test, and waits for the start so pid() is
    // valid at once.
    SleepingChild()
    {
        process_.start(QStringLiteral("sleep"), {QStringLiteral("600")});
        process_.waitForStarted();
    }
    // Kills and reaps the child, so no process outlives the test even when an assertion returns
    // early.
    ~SleepingChild()
    {
        process_.kill();
        process_.waitForFinished();
    }
    SleepingChild(const SleepingChild&) = delete;
    SleepingChild& operator=(const SleepingChild&) = delete;

    std::int32_t pid() const { return static_cast<std::int32_t>(process_.processId()); }
    // NotRunning covers a child already reaped; waitForFinished(0) polls once without blocking,
    // for a child that exited before its state was updated.
    bool hasEnded() { return process_.state() == QProcess::NotRunning || process_.waitForFinished(0); }

private:
    QProcess process_;
};

DockerInfo webDatabase()
{
    DockerInfo docker;
    docker.containerID = "3f2a9c1b7d4e";
    docker.containerName = "web-db";
    docker.imageName = "postgres:16";
    return docker;
}

}  // namespace

TEST(KillController, AKillRunsAtOnceWhileScansAndAContainerStopHang)
{
    QuickHarness harness;
    FakeTools tools;
    // `docker stop` hangs until the test lets it go.
    const std::string release = tools.file("release").string();
    tools.add("docker", "[ \"$1\" = stop ] && while [ ! -e '" + release + "' ]; do " + tools.realTool("sleep") +
                            " 0.05; done\nexit 0\n");
    // Every thread of the scans' pool taken by a scan that hangs, and more waiting behind them.
    auto scansHang = std::make_shared<std::latch>(1);
    QObject scans;
    // The pool's thread count plus four jobs, all waiting on one latch, keep every worker busy and
    // four more queued, so the first kill finishing shows it does not wait behind this pool.
    const int hungScans = Background::pool().maxThreadCount() + 4;
    for (int i = 0; i < hungScans; ++i) {
        Background::run(&scans, [scansHang] { scansHang->wait(); }, [] {}, [](const std::exception_ptr&) {});
    }
    // Two empty results, one for the full scan after each of the two kills.
    for (int i = 0; i < 2; ++i) {
        harness.scanner().returns({});  // the full scans after the two kills
    }

    KillController killer;
    killer.setAppState(&harness.appState());
    QSignalSpy finished(&killer, &KillController::killFinished);
    SleepingChild child;
    // The container's stop is issued first and hangs in the fake docker; the process kill issued
    // after it must still finish first.
    killer.performKill(77, QVariant::fromValue(port(5432, process(77, "docker-proxy", false, webDatabase()))));
    killer.performKill(child.pid(), QVariant::fromValue(port(3000, process(child.pid(), "sleep"))));

    // The process's kill ends while the stop and every scan still hang.
    ASSERT_TRUE(QTest::qWaitFor([&] { return finished.size() == 1; }, 60000));
    // killFinished's first argument is the success flag.
    EXPECT_TRUE(finished.front().front().toBool());
    EXPECT_TRUE(child.hasEnded());

    // Creating the release file ends the fake docker's wait loop, and counting the latch down
    // frees the hung scans, so the stop and both scans can finish.
    test::writeFile(release, "");
    scansHang->count_down();
    ASSERT_TRUE(QTest::qWaitFor([&] { return finished.size() == 2; }, 60000));
    EXPECT_TRUE(finished.back().front().toBool());
    EXPECT_TRUE(QTest::qWaitFor([&] { return harness.scanner().calls() == 2; }, 60000));
}

TEST(KillController, AProcessThatChangedIsNotSignalledAndTheListIsReadAgain)
{
    QuickHarness harness;
    harness.scanner().returns({});
    KillController killer;
    killer.setAppState(&harness.appState());
    QSignalSpy finished(&killer, &KillController::killFinished);
    SleepingChild child;
    // The row's record is older than the process now behind its PID.
    ProcessInfo seen = process(child.pid(), "sleep");
    // The recorded start time is made one less than the live process's, so the controller sees
    // another process behind the PID; value_or(1) turns an unreadable start time into 0.
    seen.startTime = ProcessStat::startTimeOf(child.pid()).value_or(1) - 1;

    CapturedOutput output;
    killer.performKill(child.pid(), QVariant::fromValue(port(3000, seen)));
    // The wait result and the captured lines are taken before asserting, so the capture is
    // finished before any assertion can return early.
    const bool ended = QTest::qWaitFor([&] { return finished.size() == 1; }, 60000);
    const std::vector<std::string> lines = output.finishLines();
    ASSERT_TRUE(ended);
    EXPECT_FALSE(finished.front().front().toBool());
    EXPECT_EQ(lines, std::vector<std::string>{
                         "Failed to kill process: processChanged(\"the process on port 3000 has changed\")"});
    // A changed process gets no signal, yet the list is still scanned again once.
    EXPECT_FALSE(child.hasEnded());
    EXPECT_TRUE(QTest::qWaitFor([&] { return harness.scanner().calls() == 1; }, 60000));
}
