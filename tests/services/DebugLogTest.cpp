#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "services/DebugLog.h"

namespace tidewell {
namespace {

// Points descriptor 1 at a pipe for the lifetime of the object; a reader thread collects
// everything written to it.
class CapturedStandardOutput {
public:
    CapturedStandardOutput()
    {
        std::fflush(stdout);
        saved_ = ::dup(STDOUT_FILENO);
        int fds[2];
        if (::pipe(fds) != 0) {
            throw std::runtime_error("pipe");
        }
        ::dup2(fds[1], STDOUT_FILENO);
        ::close(fds[1]);
        readEnd_ = fds[0];
        reader_ = std::thread([this] {
            char buffer[4096];
            ssize_t got;
            while ((got = ::read(readEnd_, buffer, sizeof buffer)) != 0) {
                if (got > 0) {
                    text_.append(buffer, static_cast<std::size_t>(got));
                }
            }
        });
    }

    // Restores descriptor 1 and returns what was captured.
    std::string finish()
    {
        ::dup2(saved_, STDOUT_FILENO);
        ::close(saved_);
        reader_.join();
        ::close(readEnd_);
        return text_;
    }

private:
    int saved_ = -1;
    int readEnd_ = -1;
    std::thread reader_;
    std::string text_;
};

TEST(DebugLog, PrintsTheLineAndALineFeed)
{
    CapturedStandardOutput capture;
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

    CapturedStandardOutput capture;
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
