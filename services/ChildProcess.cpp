#include "services/ChildProcess.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <exception>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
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
// onto 1 and 2 in the child can never overwrite one another.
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

// The wait for poll() until the deadline: -1 without one, 0 once it has passed.
int pollTimeout(const Deadline& deadline)
{
    if (!deadline) {
        return -1;
    }
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(*deadline - Clock::now()).count();
    return static_cast<int>(std::clamp<decltype(left)>(left, 0, INT_MAX));
}

// poll() on `fds` and, last, the shutdown's descriptor, until one of them is ready or the
// deadline passes.
Wait pollUntil(pollfd* fds, nfds_t count, const Deadline& deadline)
{
    pollfd polls[3];
    std::copy(fds, fds + count, polls);
    polls[count] = pollfd{Shutdown::descriptor(), POLLIN, 0};
    for (;;) {
        const int ready = ::poll(polls, count + 1, pollTimeout(deadline));
        if (ready < 0) {
            if (errno == EINTR) {
                continue;
            }
            throwErrno(errno, "poll");
        }
        if (ready == 0) {
            return Wait::timedOut;
        }
        if (polls[count].revents != 0) {
            return Wait::shutDown;
        }
        std::copy(polls, polls + count, fds);
        return Wait::done;
    }
}

// Waits until the child has exited, the deadline has passed or the shutdown has begun. Where
// the kernel has no process descriptors it does not wait: the caller's waitpid() then waits
// as long as the child runs.
Wait awaitExit(pid_t pid, const Deadline& deadline)
{
    // Through syscall(): the header of glibc 2.36 declares pidfd_open() without C linkage.
    const Fd process(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)));
    if (process.get() < 0) {
        return Wait::done;
    }
    pollfd poll{process.get(), POLLIN, 0};
    return pollUntil(&poll, 1, deadline);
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
}

// Reads both pipes, whichever has data first, so that a child writing much to one stream is
// never blocked while we wait on the other.
Wait ChildProcess::read(const std::function<bool()>& enough, const Deadline& deadline)
{
    char buffer[65536];
    int* fds[2] = {&standardOutputFd_, &standardErrorFd_};
    std::string* texts[2] = {&standardOutput_, &standardError_};
    for (;;) {
        if (enough && enough()) {
            return Wait::done;
        }
        pollfd polls[2];
        nfds_t count = 0;
        int owner[2];
        for (int i = 0; i < 2; ++i) {
            if (*fds[i] >= 0) {
                polls[count] = pollfd{*fds[i], POLLIN, 0};
                owner[count] = i;
                ++count;
            }
        }
        if (count == 0) {
            return Wait::done;
        }
        if (const Wait wait = pollUntil(polls, count, deadline); wait != Wait::done) {
            return wait;
        }
        for (nfds_t k = 0; k < count; ++k) {
            if (polls[k].revents == 0) {
                continue;
            }
            const int i = owner[k];
            const ssize_t got = ::read(*fds[i], buffer, sizeof buffer);
            if (got > 0) {
                texts[i]->append(buffer, static_cast<std::size_t>(got));
            } else if (got == 0) {
                ::close(*fds[i]);
                *fds[i] = -1;
            } else if (errno != EINTR && errno != EAGAIN) {
                throwErrno(errno, "read");
            }
        }
    }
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

int ChildProcess::reap()
{
    int status = 0;
    while (::waitpid(pid_, &status, 0) < 0) {
        if (errno != EINTR) {
            throwErrno(errno, "waitpid");
        }
    }
    reaped_ = true;
    return status;
}

ChildProcess::Result ChildProcess::run(const std::string& program, const std::vector<std::string>& argv,
                                       std::optional<std::chrono::milliseconds> timeLimit)
{
    const Deadline deadline = timeLimit ? Deadline(Clock::now() + *timeLimit) : std::nullopt;
    ChildProcess child(program, argv);

    Result result;
    bool shutDown = false;
    std::exception_ptr readFailure;
    try {
        Wait wait = child.read(nullptr, deadline);
        if (wait == Wait::done) {
            wait = awaitExit(child.pid_, deadline);
        }
        if (wait != Wait::done) {
            // Whatever of the group still holds the pipes is ended with it, but we do not wait
            // for pipes that something outside the group may hold.
            child.kill();
            result.timedOut = wait == Wait::timedOut;
            shutDown = wait == Wait::shutDown;
        }
    } catch (...) {
        readFailure = std::current_exception();
    }
    child.closeStreams();

    // Reap exactly our own child, also when reading failed, so that it never stays a zombie.
    result.waitStatus = child.reap();
    if (readFailure) {
        std::rethrow_exception(readFailure);
    }
    if (shutDown) {
        throw Shutdown::cancelled();
    }
    result.standardOutput = std::move(child.standardOutput_);
    result.standardError = std::move(child.standardError_);
    return result;
}

}  // namespace tidewell
