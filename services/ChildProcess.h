#pragma once

#include <chrono>
#include <cstddef>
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
// A child is done when it has exited: what it wrote until then is its output. Something it
// left running in the background may still hold the pipes open; that neither keeps the caller
// waiting for the end of the streams nor is ended on the child's account (a login shell's
// profile may start an agent that is the user's own). Only a child that is cut short (time
// limit, output limit, shutdown) is ended with its whole process group.
//
// run() is the whole life of one child: start, read until it exits, reap. An object is one
// child whose output is read as it comes, for callers that act on part of it before the end;
// the object ends a child that still runs, with its process group, and reaps it when it goes.
// run() is safe to call from many threads at once; an object belongs to one thread at a time.
class ChildProcess {
public:
    struct Result {
        // The raw status from waitpid(): WIFEXITED/WEXITSTATUS/WIFSIGNALED apply.
        int waitStatus = 0;
        // True when the time limit passed first: the process group was then killed, and the
        // output holds what had come until then.
        bool timedOut = false;
        // True when a stream passed outputLimit: the process group was then killed.
        bool overflowed = false;
        std::string standardOutput;
        std::string standardError;

        // True when the child exited normally with status 0.
        bool succeeded() const;
    };

    using Clock = std::chrono::steady_clock;
    using Deadline = std::optional<Clock::time_point>;

    // The most that a child may write to each stream: 16 MiB. Far above any real answer (the
    // listing of 2,000 listening sockets is about 0.3 MB), yet it bounds what a command that
    // prints without end can cost, also with several scans running at once.
    static constexpr std::size_t outputLimit = std::size_t(16) << 20;

    // How a read ended: it had what it wanted or the child exited (done), its deadline passed,
    // the program's shutdown began, or a stream passed outputLimit.
    enum class Wait { done, timedOut, shutDown, overflowed };

    // Starts `program` (an absolute path, not searched on PATH) with `argv` as its whole
    // argument vector, argv[0] included. Throws std::system_error when the child cannot be
    // started (pipes, spawn or exec failed), with ECANCELED when the shutdown has begun.
    ChildProcess(const std::string& program, const std::vector<std::string>& argv);
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // Reads both streams as output comes, until `enough` (asked before the first wait and
    // after each read) holds or the child has exited (done), `deadline` passes (timedOut), the
    // shutdown begins (shutDown) or a stream passes outputLimit (overflowed). Once the child
    // has exited, what is in the pipes is read and the child reaped; the read does not wait
    // for the streams to end. Throws std::system_error when a read fails.
    Wait read(const std::function<bool()>& enough, const Deadline& deadline);

    // True once read() has seen the child exit (it is reaped then).
    bool hasExited() const { return reaped_; }

    // All that the child has written to each stream so far.
    const std::string& standardOutput() const { return standardOutput_; }
    const std::string& standardError() const { return standardError_; }

    // Ends the child and everything in its process group with SIGKILL; nothing once reaped.
    void kill();

    // Runs `program` as the constructor does and returns when it has exited. With a
    // `timeLimit`, a child that has not exited when it passes is ended with SIGKILL to its
    // whole process group; so is a child whose output passes outputLimit, and a running child
    // when the program's shutdown begins (Shutdown::begin()). Throws std::system_error when the
    // child cannot be started or waited for, and with ECANCELED when the shutdown has begun,
    // before the start or while the child ran.
    static Result run(const std::string& program, const std::vector<std::string>& argv,
                      std::optional<std::chrono::milliseconds> timeLimit = std::nullopt);

private:
    // Closes both read ends.
    void closeStreams();
    // Reads once from a stream (0 standard output, 1 standard error), at most `most` bytes,
    // into its text, keeping nothing beyond one byte past outputLimit; closes the stream at its
    // end. The number of bytes read.
    std::size_t readStream(int stream, std::size_t most);
    bool passedOutputLimit() const;
    // Reaps the child when it has exited; true then. Never waits.
    bool reapIfExited();
    // Waits for the child to end and reaps it; its raw wait status.
    int reap();

    pid_t pid_ = -1;
    // Readable once the child has exited; -1 where the kernel has no process descriptors.
    int processFd_ = -1;
    bool reaped_ = false;
    int waitStatus_ = 0;
    int standardOutputFd_ = -1;
    int standardErrorFd_ = -1;
    std::string standardOutput_;
    std::string standardError_;
};

}  // namespace tidewell
