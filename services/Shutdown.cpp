#include "services/Shutdown.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <system_error>

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

namespace tidewell {

namespace {

std::atomic<bool> begun{false};

}  // namespace

int Shutdown::descriptor()
{
    // Counted up once by begin() and never read, so it stays readable from then on. Kept for
    // the life of the process.
    static const int fd = [] {
        const int created = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        if (created < 0) {
            throw std::system_error(errno, std::generic_category(), "eventfd");
        }
        return created;
    }();
    return fd;
}

void Shutdown::begin()
{
    const int fd = descriptor();
    begun = true;
    const std::uint64_t one = 1;
    // Cannot fail short of a counter at its maximum, which would already read as readable.
    (void)!::write(fd, &one, sizeof one);
}

bool Shutdown::hasBegun()
{
    return begun;
}

std::system_error Shutdown::cancelled()
{
    return std::system_error(ECANCELED, std::generic_category(), "the program is quitting");
}

bool Shutdown::pause(std::chrono::milliseconds duration)
{
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + duration;
    for (;;) {
        if (hasBegun()) {
            return false;
        }
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) {
            return true;
        }
        pollfd poll{descriptor(), POLLIN, 0};
        const int ready = ::poll(&poll, 1, static_cast<int>(std::min<decltype(left)>(left, INT_MAX)));
        if (ready > 0) {
            return false;
        }
        // Timed out or interrupted: the loop looks at the clock again.
    }
}

}  // namespace tidewell
