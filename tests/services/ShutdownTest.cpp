#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>

#include "services/Shutdown.h"
#include "services/SystemCommand.h"
#include "services/Text.h"
#include "support/TestSupport.h"

namespace tidewell {
namespace {

using namespace std::chrono_literals;

[[noreturn]] void fail(const std::string& why)
{
    std::fprintf(stderr, "%s\n", why.c_str());
    std::exit(1);
}

// The program's quit while a command hangs, in a process of its own (the shutdown cannot be
// undone): exits 0 when all went as it should, else 1 with the reason on standard error.
[[noreturn]] void quitWhileACommandHangs()
{
    test::TempDir dir;
    const std::string pidFile = (dir / "group").string();
    std::optional<std::string> failure;
    // Far longer than the test may take: only the shutdown can end it.
    std::thread worker([&] {
        try {
            SystemCommand::execute("sleep 1000 & echo $$ > " + pidFile + "; wait");
        } catch (const SystemCommand::CommandError& error) {
            failure = error.text();
        }
    });
    int group = 0;
    while ((group = text::parseInt32(text::trimmed(test::readFile(pidFile))).value_or(0)) == 0) {
        std::this_thread::sleep_for(5ms);
    }

    Shutdown::begin();
    worker.join();  // the command's call returns: nothing waits for the hung command
    if (failure != "Operation canceled") {
        fail("the command's call ended with " + failure.value_or("success"));
    }
    while (test::processGroupRuns(group)) {
        std::this_thread::sleep_for(5ms);
    }
    // Afterwards nothing starts and nothing waits.
    if (Shutdown::pause(std::chrono::hours(1))) {
        fail("a pause ran to its end");
    }
    try {
        SystemCommand::execute("true");
        fail("a command ran after the shutdown");
    } catch (const SystemCommand::CommandError& error) {
        if (error.text() != "Operation canceled") {
            fail("a later command failed with " + error.text());
        }
    }
    std::exit(0);
}

TEST(Shutdown, EndsTheHungCommandsGroupAndLetsNothingWaitOrStartAfterIt)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(quitWhileACommandHangs(), testing::ExitedWithCode(0), "");
}

TEST(Shutdown, APauseRunsItsCourseUntilThen)
{
    const auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(Shutdown::pause(20ms));
    EXPECT_GE(std::chrono::steady_clock::now() - start, 20ms);
    EXPECT_FALSE(Shutdown::hasBegun());
}

}  // namespace
}  // namespace tidewell
