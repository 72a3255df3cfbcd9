#include <gtest/gtest.h>

#include <map>
#include <string>
#include <thread>
#include <vector>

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

}  // namespace
}  // namespace tidewell
