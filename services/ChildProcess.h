#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace tidewell {

// Starts one program as a child process with fresh pipes for its standard output and
// standard error, drains both and reaps it. Standard input, environment and working directory
// are inherited; no other descriptor of this process reaches the child. The child leads a
// process group of its own, so that it and everything it starts can be ended together.
//
// run() is the whole life of one child: start, read to the end, reap. An object is one child
// whose output is read as it comes, for callers that act on part of it before the end; the
// object ends a child that still runs, with its process group, and reaps it when it goes.
// run() is safe to call from many threads at once; an object belongs to one thread at a time.
class ChildProcess {
public:
    struct Result {
        // The raw status from waitpid(): WIFEXITED/WEXITSTATUS/WIFSIGNALED apply.
        int waitStatus = 0;
        // True when the time limit passed first: the process group was then killed, and the
        // output holds what had come until then.
        bool timedOut = false;
        std::string standardOutput;
        std::string standardError;

        // True when the child exited normally with status 0.
        bool succeeded() const;
    };

    using Clock = std::chrono::steady_clock;
    using Deadline = std::optional<Clock::time_point>;

    // How a read ended: it had what it wanted or both streams ended, its deadline passed, or
    // the program's shutdown began.
    enum class Wait { done, timedOut, shutDown };

    // Starts `program` (an absolute path, not searched on PATH) with `argv` as its whole
    // argument vector, argv[0] included. Throws std::system_error when the child cannot be
    // started (pipes, spawn or exec failed), with ECANCELED when the shutdown has begun.
    ChildProcess(const std::string& program, const std::vector<std::string>& argv);
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // Reads both streams as output comes, until `enough` (asked before the first wait and
    // after each read) holds or both streams have ended (done), `deadline` passes (timedOut)
    // or the shutdown begins (shutDown). Throws std::system_error when a read fails.
    Wait read(const std::function<bool()>& enough, const Deadline& deadline);

    // All that the child has written to each stream so far.
    const std::string& standardOutput() const { return standardOutput_; }
    const std::string& standardError() const { return standardError_; }

    // Ends the child and everything in its process group with SIGKILL; nothing once reaped.
    void kill();

    // Runs `program` as the constructor does and returns when it has ended. With a
    // `timeLimit`, a child whose output has not ended and who has not exited when it passes is
    // ended with SIGKILL to its whole process group. The same happens to a running child when
    // the program's shutdown begins (Shutdown::begin()). Throws std::system_error when the
    // child cannot be started or waited for, and with ECANCELED when the shutdown has begun,
    // before the start or while the child ran.
    static Result run(const std::string& program, const std::vector<std::string>& argv,
                      std::optional<std::chrono::milliseconds> timeLimit = std::nullopt);

private:
    // Closes both read ends.
    void closeStreams();
    // Waits for the child to end and reaps it; its raw wait status.
    int reap();

    pid_t pid_ = -1;
    bool reaped_ = false;
    int standardOutputFd_ = -1;
    int standardErrorFd_ = -1;
    std::string standardOutput_;
    std::string standardError_;
};

}  // namespace tidewell
