#include "services/DebugLog.h"

#include <cerrno>
#include <mutex>
#include <string>
#include <unistd.h>

namespace tidewell {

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
    const char* data = text.data();
    std::size_t left = text.size();
    while (left > 0) {
        const ssize_t written = ::write(STDOUT_FILENO, data, left);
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
