#include "services/ChildProcess.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <exception>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <system_error>
#include <unistd.h>
#include <utility>

#include "services/Shutdown.h"

extern char** environ;

namespace tidewell {

namespace {

[[noreturn]] void throwErrno(int error, const char* what)
{
    throw std::system_error(error, std::generic_category(), what);
}

// Owns one descriptor; closes it (once) when it goes away.
class Fd {
public:
    Fd() = default;
    explicit Fd(int fd) : fd_(fd) {}
    ~Fd() { reset(); }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;

    int get() const { return fd_; }
    // Hands the descriptor over: the object no longer closes it.
    int release() { return std::exchange(fd_, -1); }
    void reset(int fd = -1)
    {
        if (fd_ >= 0) {
            ::close(fd_);  // never retried: on Linux the descriptor is gone even on EINTR
        }
        fd_ = fd;
    }

private:
    int fd_ = -1;
};

// A pipe whose both ends are close-on-exec and numbered 3 or above, so that the dup2 calls
// onto 1 and 2 in the child can never overwrite one another. The read end does not block:
// once the child has exited, what is in the pipe is read without waiting for more.
void makePipe(Fd& readEnd, Fd& writeEnd)
{
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) {
        throwErrno(errno, "pipe2");
    }
    readEnd.reset(fds[0]);
    writeEnd.reset(fds[1]);
    for (Fd* end : {&readEnd, &writeEnd}) {
        if (end->get() < 3) {
            const int moved = ::fcntl(end->get(), F_DUPFD_CLOEXEC, 3);
            if (moved < 0) {
                throwErrno(errno, "fcntl");
            }
            end->reset(moved);
        }
    }
    // The read end is an open file of its own, so the child's write end keeps blocking.
    if (::fcntl(readEnd.get(), F_SETFL, O_NONBLOCK) != 0) {
        throwErrno(errno, "fcntl");
    }
}

class SpawnActions {
public:
    SpawnActions()
    {
        if (const int rc = ::posix_spawn_file_actions_init(&actions_); rc != 0) {
            throwErrno(rc, "posix_spawn_file_actions_init");
        }
    }
    ~SpawnActions() { ::posix_spawn_file_actions_destroy(&actions_); }
    SpawnActions(const SpawnActions&) = delete;
    SpawnActions& operator=(const SpawnActions&) = delete;
    posix_spawn_file_actions_t* get() { return &actions_; }

private:
    posix_spawn_file_actions_t actions_;
};

class SpawnAttributes {
public:
    SpawnAttributes()
    {
        if (const int rc = ::posix_spawnattr_init(&attributes_); rc != 0) {
            throwErrno(rc, "posix_spawnattr_init");
        }
    }
    ~SpawnAttributes() { ::posix_spawnattr_destroy(&attributes_); }
    SpawnAttributes(const SpawnAttributes&) = delete;
    SpawnAttributes& operator=(const SpawnAttributes&) = delete;
    posix_spawnattr_t* get() { return &attributes_; }

private:
    posix_spawnattr_t attributes_;
};

void check(int rc, const char* what)
{
    if (rc != 0) {
        throwErrno(rc, what);
    }
}

using Clock = ChildProcess::Clock;
using Deadline = ChildProcess::Deadline;
using Wait = ChildProcess::Wait;

// Without process descriptors the child's exit cannot be polled for: it is looked for this
// often instead.
constexpr int exitCheckIntervalMs = 50;

// The wait for poll() until the deadline, and at most `maxWaitMs` (-1: no bound): -1 without
// either, 0 once the deadline has passed.
int pollTimeout(const Deadline& deadline, int maxWaitMs)
{
    if (!deadline) {
        return maxWaitMs;
    }
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(*deadline - Clock::now()).count();
    const int untilDeadline = static_cast<int>(std::clamp<decltype(left)>(left, 0, INT_MAX));
    return maxWaitMs < 0 ? untilDeadline : std::min(untilDeadline, maxWaitMs);
}

// poll() on `fds` and, last, the shutdown's descriptor, until one of them is ready, the
// deadline passes or `maxWaitMs` has gone by (done, nothing ready). A passed deadline counts
// even when output is ready: a child that writes without pause must not outrun its limit.
Wait pollUntil(pollfd* fds, nfds_t count, const Deadline& deadline, int maxWaitMs = -1)
{
    pollfd polls[4];
    std::copy(fds, fds + count, polls);
    polls[count] = pollfd{Shutdown::descriptor(), POLLIN, 0};
    for (;;) {
        if (deadline && Clock::now() >= *deadline) {
            return Wait::timedOut;
        }
        const int ready = ::poll(polls, count + 1, pollTimeout(deadline, maxWaitMs));
        if (ready < 0) {
            if (errno == EINTR) {
                continue;
            }
            throwErrno(errno, "poll");
        }
        if (polls[count].revents != 0) {
            return Wait::shutDown;
        }
        if (ready == 0 && deadline && Clock::now() >= *deadline) {
            return Wait::timedOut;
        }
        std::copy(polls, polls + count, fds);
        return Wait::done;
    }
}

// The number of bytes waiting in a pipe.
std::size_t pendingBytes(int fd)
{
    int pending = 0;
    return ::ioctl(fd, FIONREAD, &pending) == 0 && pending > 0 ? static_cast<std::size_t>(pending) : 0;
}

}  // namespace

bool ChildProcess::Result::succeeded() const
{
    return WIFEXITED(waitStatus) && WEXITSTATUS(waitStatus) == 0;
}

ChildProcess::ChildProcess(const std::string& program, const std::vector<std::string>& argv)
{
    if (Shutdown::hasBegun()) {
        throw Shutdown::cancelled();
    }

    std::vector<char*> args;
    args.reserve(argv.size() + 1);
    for (const auto& arg : argv) {
        args.push_back(const_cast<char*>(arg.c_str()));
    }
    args.push_back(nullptr);

    Fd outRead, outWrite, errRead, errWrite;
    makePipe(outRead, outWrite);
    makePipe(errRead, errWrite);

    SpawnActions actions;
    check(::posix_spawn_file_actions_adddup2(actions.get(), outWrite.get(), STDOUT_FILENO), "adddup2");
    check(::posix_spawn_file_actions_adddup2(actions.get(), errWrite.get(), STDERR_FILENO), "adddup2");
    check(::posix_spawn_file_actions_addclosefrom_np(actions.get(), 3), "addclosefrom_np");

    // The child starts with no blocked signals and SIGPIPE at its default, whatever the
    // calling thread has set up for itself, and in a process group of its own (whose ID is its
    // PID), which takes in whatever it starts, so that a time limit can end them all.
    SpawnAttributes attributes;
    sigset_t none;
    sigset_t pipeSignal;
    sigemptyset(&none);
    sigemptyset(&pipeSignal);
    sigaddset(&pipeSignal, SIGPIPE);
    check(::posix_spawnattr_setsigmask(attributes.get(), &none), "posix_spawnattr_setsigmask");
    check(::posix_spawnattr_setsigdefault(attributes.get(), &pipeSignal), "posix_spawnattr_setsigdefault");
    check(::posix_spawnattr_setpgroup(attributes.get(), 0), "posix_spawnattr_setpgroup");
    check(::posix_spawnattr_setflags(attributes.get(),
                                     POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETPGROUP),
          "posix_spawnattr_setflags");

    const int spawnError = ::posix_spawn(&pid_, program.c_str(), actions.get(), attributes.get(), args.data(), environ);
    if (spawnError != 0) {
        throwErrno(spawnError, "posix_spawn");
    }

    // Only the child holds the write ends now, so each read end ends when the child (and
    // anything it left running with those streams) is done.
    standardOutputFd_ = outRead.release();
    standardErrorFd_ = errRead.release();
    // Opened while the child is unreaped, so the PID cannot be another process's yet. Through
    // syscall(): the header of glibc 2.36 declares pidfd_open() without C linkage.
    processFd_ = static_cast<int>(::syscall(SYS_pidfd_open, pid_, 0));
}

ChildProcess::~ChildProcess()
{
    closeStreams();
    if (!reaped_) {
        kill();
        try {
            reap();
        } catch (const std::system_error&) {
            // Nothing to do about a child that cannot be waited for.
        }
    }
    if (processFd_ >= 0) {
        ::close(processFd_);
    }
}

// Reads both pipes, whichever has data first, so that a child writing much to one stream is
// never blocked while we wait on the other; and watches for the child's exit, which ends the
// read whether or not the streams have ended.
Wait ChildProcess::read(const std::function<bool()>& enough, const Deadline& deadline)
{
    for (;;) {
        if ((enough && enough()) || reaped_) {
            return Wait::done;
        }
        pollfd polls[3];
        nfds_t count = 0;
        int owner[2] = {-1, -1};
        for (int i = 0; i < 2; ++i) {
            const int fd = i == 0 ? standardOutputFd_ : standardErrorFd_;
            if (fd >= 0) {
                polls[count] = pollfd{fd, POLLIN, 0};
                owner[count] = i;
                ++count;
            }
        }
        const nfds_t streamCount = count;
        if (processFd_ >= 0) {
            polls[count++] = pollfd{processFd_, POLLIN, 0};
        }
        const Wait wait = pollUntil(polls, count, deadline, processFd_ >= 0 ? -1 : exitCheckIntervalMs);
        if (wait != Wait::done) {
            return wait;
        }
        for (nfds_t k = 0; k < streamCount; ++k) {
            if (polls[k].revents != 0) {
                readStream(owner[k], SIZE_MAX);
            }
        }
        if (passedOutputLimit()) {
            return Wait::overflowed;
        }
        const bool exitReported = processFd_ >= 0 ? polls[streamCount].revents != 0 : true;
        if (exitReported && reapIfExited()) {
            // All it wrote is in the pipes now; whatever it left running may write on, but
            // that is not its output.
            for (int i = 0; i < 2; ++i) {
                const int fd = i == 0 ? standardOutputFd_ : standardErrorFd_;
                for (std::size_t left = fd >= 0 ? pendingBytes(fd) : 0; left > 0 && !passedOutputLimit();) {
                    const std::size_t got = readStream(i, left);
                    if (got == 0) {
                        break;
                    }
                    left -= std::min(got, left);
                }
            }
            return passedOutputLimit() ? Wait::overflowed : Wait::done;
        }
    }
}

std::size_t ChildProcess::readStream(int stream, std::size_t most)
{
    int& fd = stream == 0 ? standardOutputFd_ : standardErrorFd_;
    std::string& text = stream == 0 ? standardOutput_ : standardError_;
    char buffer[65536];
    const ssize_t got = ::read(fd, buffer, std::min(sizeof buffer, most));
    if (got > 0) {
        // One byte past the limit tells that it was passed; nothing beyond it is kept.
        const std::size_t room = text.size() > outputLimit ? 0 : outputLimit + 1 - text.size();
        text.append(buffer, std::min(static_cast<std::size_t>(got), room));
        return static_cast<std::size_t>(got);
    }
    if (got == 0) {
        ::close(fd);
        fd = -1;
    } else if (errno != EAGAIN && errno != EINTR) {
        throwErrno(errno, "read");
    }
    return 0;
}

bool ChildProcess::passedOutputLimit() const
{
    return standardOutput_.size() > outputLimit || standardError_.size() > outputLimit;
}

void ChildProcess::kill()
{
    // The group's ID stays ours while its leader is unreaped, so this reaches no one else.
    if (!reaped_) {
        ::kill(-pid_, SIGKILL);
    }
}

void ChildProcess::closeStreams()
{
    for (int* fd : {&standardOutputFd_, &standardErrorFd_}) {
        if (*fd >= 0) {
            ::close(*fd);  // never retried: on Linux the descriptor is gone even on EINTR
            *fd = -1;
        }
    }
}

bool ChildProcess::reapIfExited()
{
    if (reaped_) {
        return true;
    }
    int status = 0;
    pid_t reaped;
    while ((reaped = ::waitpid(pid_, &status, WNOHANG)) < 0) {
        if (errno != EINTR) {
            throwErrno(errno, "waitpid");
        }
    }
    if (reaped == 0) {
        return false;
    }
    reaped_ = true;
    waitStatus_ = status;
    return true;
}

int ChildProcess::reap()
{
    if (reaped_) {
        return waitStatus_;
    }
    int status = 0;
    while (::waitpid(pid_, &status, 0) < 0) {
        if (errno != EINTR) {
            throwErrno(errno, "waitpid");
        }
    }
    reaped_ = true;
    waitStatus_ = status;
    return status;
}

ChildProcess::Result ChildProcess::run(const std::string& program, const std::vector<std::string>& argv,
                                       std::optional<std::chrono::milliseconds> timeLimit)
{
    const Deadline deadline = timeLimit ? Deadline(Clock::now() + *timeLimit) : std::nullopt;
    ChildProcess child(program, argv);

    Result result;
    Wait wait = Wait::done;
    std::exception_ptr readFailure;
    try {
        wait = child.read(nullptr, deadline);
    } catch (...) {
        readFailure = std::current_exception();
    }
    if (wait != Wait::done || readFailure) {
        // Cut short: the child is ended with everything it started, and we do not wait for
        // pipes that something outside the group may hold.
        child.kill();
    }
    child.closeStreams();

    // Reap exactly our own child, also when reading failed, so that it never stays a zombie.
    result.waitStatus = child.reap();
    if (readFailure) {
        std::rethrow_exception(readFailure);
    }
    if (wait == Wait::shutDown) {
        throw Shutdown::cancelled();
    }
    result.timedOut = wait == Wait::timedOut;
    result.overflowed = wait == Wait::overflowed;
    result.standardOutput = std::move(child.standardOutput_);
    result.standardError = std::move(child.standardError_);
    return result;
}

}  // namespace tidewell
