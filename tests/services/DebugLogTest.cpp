#include <gtest/gtest.h>

#include <csignal>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include "services/DebugLog.h"
#include "support/TestSupport.h"

namespace tidewell {
namespace {

TEST(DebugLog, PrintsTheLineAndALineFeed)
{
    test::CapturedOutput capture;
    DebugLog::print("🔍 Scanning ports...");
    DebugLog::print("");
    EXPECT_EQ(capture.finish(), "🔍 Scanning ports...\n\n");
}

TEST(DebugLog, LinesFromManyThreadsNeverInterleave)
{
    constexpr int threads = 16;
    constexpr int lines = 200;
    // Some lines are longer than the pipe's atomic write size, so the kernel may take them
    // in parts.
    auto lineOf = [](int t, int i) {
        const std::size_t length = (i % 10 == 0) ? 20000 : 10 + static_cast<std::size_t>(i);
        return "thread " + std::to_string(t) + " line " + std::to_string(i) + " " +
               std::string(length, static_cast<char>('a' + t % 26));
    };

    test::CapturedOutput capture;
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t) {
        workers.emplace_back([t, &lineOf] {
            for (int i = 0; i < lines; ++i) {
                DebugLog::print(lineOf(t, i));
            }
        });
    }
    for (auto& worker : workers) {
        worker.join();
    }
    const std::string output = capture.finish();

    std::map<std::string, int> expected;
    for (int t = 0; t < threads; ++t) {
        for (int i = 0; i < lines; ++i) {
            ++expected[lineOf(t, i)];
        }
    }
    std::map<std::string, int> seen;
    std::size_t start = 0;
    while (start < output.size()) {
        const auto end = output.find('\n', start);
        ASSERT_NE(end, std::string::npos) << "unterminated tail";
        ++seen[output.substr(start, end - start)];
        start = end + 1;
    }
    EXPECT_TRUE(seen == expected) << "lines were cut or mixed";
}

// Standard output that cannot take a line: the line is dropped and the program goes on (a
// failure here is a hang or the end of the test run).
TEST(DebugLog, ALineThatCannotBeWrittenIsDropped)
{
    const auto previous = std::signal(SIGPIPE, SIG_IGN);  // as the program sets it
    const struct {
        const char* label;
        bool readerGone;  // else a reader that never reads, its pipe full
        bool closed;      // standard output closed
    } cases[] = {
        {"a reader that has gone", true, false},
        {"a reader that stopped reading", false, false},
        {"standard output closed", false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        int ends[2];
        ASSERT_EQ(::pipe2(ends, O_CLOEXEC), 0);
        const int saved = ::dup(STDOUT_FILENO);
        ::dup2(ends[1], STDOUT_FILENO);
        if (c.readerGone) {
            ::close(ends[0]);
        } else {
            // Fill the pipe so that nothing more fits.
            ::fcntl(ends[1], F_SETFL, O_NONBLOCK);
            const std::string block(4096, 'x');
            while (::write(ends[1], block.data(), block.size()) > 0) {
            }
            ::fcntl(ends[1], F_SETFL, 0);  // blocking again, as standard output is
        }
        if (c.closed) {
            ::close(STDOUT_FILENO);
        }
        for (int i = 0; i < 100; ++i) {
            DebugLog::print("🔍 Scanning ports... " + std::string(i * 100, 'y'));
        }
        ::dup2(saved, STDOUT_FILENO);
        ::close(saved);
        ::close(ends[1]);
        if (!c.readerGone) {
            ::close(ends[0]);
        }
        // Output that can take lines again gets them whole.
        test::CapturedOutput capture;
        DebugLog::print("after");
        EXPECT_EQ(capture.finish(), "after\n");
    }
    std::signal(SIGPIPE, previous);
}

}  // namespace
}  // namespace tidewell
