#include <gtest/gtest.h>

#include <QObject>
#include <QSignalSpy>
#include <QTest>

#include <exception>
#include <latch>
#include <memory>
#include <string>
#include <vector>

#include "AppStateFixture.h"
#include "app/Background.h"
#include "services/ProcessStat.h"
#include "support/SleepingChild.h"
#include "support/StateFakes.h"
#include "support/TestSupport.h"

using namespace tidewell;
using namespace tidewell::test;

using AppStateKillTest = AppStateTest;

TEST_F(AppStateKillTest, AKillRunsAtOnceWhileScansAndAContainerStopHang)
{
    AppState& state = makeState();
    FakeTools tools;
    // `docker stop` hangs until the test lets it go.
    const std::string release = tools.file("release").string();
    tools.add("docker", "[ \"$1\" = stop ] && while [ ! -e '" + release + "' ]; do " + tools.realTool("sleep") +
                            " 0.05; done\nexit 0\n");
    // Every thread of the scans' pool taken by a scan that hangs, and more waiting behind them.
    auto scansHang = std::make_shared<std::latch>(1);
    QObject scans;
    const int hungScans = Background::pool().maxThreadCount() + 4;
    for (int i = 0; i < hungScans; ++i) {
        Background::run(&scans, [scansHang] { scansHang->wait(); }, [] {}, [](const std::exception_ptr&) {});
    }
    for (int i = 0; i < 2; ++i) {
        scanner_->returns({});  // the full scans after the two kills
    }

    QSignalSpy finished(&state, &AppState::killFinished);
    SleepingChild child;
    ProcessInfo sleeper = process(child.pid(), "sleep");
    sleeper.startTime = ProcessStat::startTimeOf(child.pid());
    state.setPorts({port(5432, process(77, "docker-proxy", false, webDatabase())), port(3000, sleeper)});
    state.killPort(QStringLiteral("5432-127.0.0.1"), 5432, 77);
    state.killPort(QStringLiteral("3000-127.0.0.1"), 3000, child.pid());

    // The process's kill ends while the stop and every scan still hang.
    ASSERT_TRUE(QTest::qWaitFor([&] { return finished.size() == 1; }, 60000));
    EXPECT_TRUE(finished.front().front().toBool());
    EXPECT_TRUE(child.hasEnded());

    test::writeFile(release, "");
    scansHang->count_down();
    ASSERT_TRUE(QTest::qWaitFor([&] { return finished.size() == 2; }, 60000));
    EXPECT_TRUE(finished.back().front().toBool());
    EXPECT_TRUE(QTest::qWaitFor([&] { return scanner_->calls() == 2; }, 60000));
}

// A request whose process is not the one the state's record names, or whose record no longer
// matches what the panel showed, signals nothing: one line, then the list is read again.
TEST_F(AppStateKillTest, AProcessThatChangedIsNotSignalledAndTheListIsReadAgain)
{
    SleepingChild child;
    ProcessInfo current = process(child.pid(), "sleep");
    current.startTime = ProcessStat::startTimeOf(child.pid());
    // The record is older than the process now behind its PID.
    ProcessInfo older = current;
    older.startTime = current.startTime.value_or(1) - 1;
    ProcessInfo other = process(child.pid() + 1, "sleep");
    const struct {
        const char* label;
        std::vector<Port> listed;
    } cases[] = {
        {"another start time", {port(3000, older)}},
        // The listed process ended before the scan read its start time; the PID is now another's.
        {"no start time read", {port(3000, process(child.pid(), "sleep"))}},
        {"another PID listed on the port", {port(3000, other)}},
        {"the port no longer listed", {port(3001, current)}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        AppState& state = makeState();
        scanner_->returns({});
        QSignalSpy finished(&state, &AppState::killFinished);
        state.setPorts(c.listed);
        const int scans = scanner_->calls();

        CapturedOutput output;
        state.killPort(QStringLiteral("3000-127.0.0.1"), 3000, child.pid());
        const bool ended = QTest::qWaitFor([&] { return finished.size() == 1; }, 60000);
        const std::vector<std::string> lines = output.finishLines();
        ASSERT_TRUE(ended);
        EXPECT_FALSE(finished.front().front().toBool());
        EXPECT_EQ(lines, std::vector<std::string>{
                             "Failed to kill process: processChanged(\"the process on port 3000 has changed\")"});
        EXPECT_FALSE(child.hasEnded());
        EXPECT_TRUE(QTest::qWaitFor([&] { return scanner_->calls() == scans + 1; }, 60000));
    }
}
