#include "services/DebugLog.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <mutex>
#include <string>
#include <poll.h>
#include <unistd.h>

namespace tidewell {

namespace {

// How long a line waits for a full pipe before the reader counts as stalled.
constexpr int stallLimitMs = 1000;

}  // namespace

void DebugLog::print(std::string_view line)
{
    std::string text;
    text.reserve(line.size() + 1);
    text.append(line);
    text += '\n';

    // One write normally carries the whole line. The lock only matters when the kernel takes
    // part of it (a long line into a pipe, a signal): the rest then follows before any other
    // thread's line.
    static std::mutex writing;
    const std::lock_guard lock(writing);
    // A reader that stops reading (a pipe left full) must not hold the program up: once it has
    // taken nothing for a while, lines are dropped at once until it takes some again. A reader
    // that has gone (EPIPE; the program ignores SIGPIPE) or a closed descriptor drops them too.
    static bool stalled = false;
    const char* data = text.data();
    std::size_t left = text.size();
    while (left > 0) {
        pollfd output{STDOUT_FILENO, POLLOUT, 0};
        const int ready = ::poll(&output, 1, stalled ? 0 : stallLimitMs);
        if (ready < 0 && errno == EINTR) {
            continue;
        }
        stalled = ready == 0;
        if (ready != 1 || (output.revents & POLLOUT) == 0) {
            return;
        }
        // A pipe that polls writable has room for PIPE_BUF bytes: no more at a time, so the
        // write itself never waits.
        const ssize_t written = ::write(STDOUT_FILENO, data, std::min<std::size_t>(left, PIPE_BUF));
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return;  // nowhere to report a failed debug line
        }
        data += written;
        left -= static_cast<std::size_t>(written);
    }
}

}  // namespace tidewell
