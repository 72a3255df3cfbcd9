#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace tidewell {

// Starts one program as a child process with fresh pipes for its standard output and
// standard error, drains both to their end and reaps it. Standard input, environment and
// working directory are inherited; no other descriptor of this process reaches the child.
// The child leads a process group of its own, so that it and everything it starts can be
// ended together. Stateless and safe to call from many threads at once.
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

    ChildProcess() = delete;

    // Runs `program` (an absolute path, not searched on PATH) with `argv` as its whole
    // argument vector, argv[0] included. With a `timeLimit`, a child whose output has not
    // ended and who has not exited when it passes is ended with SIGKILL to its whole process
    // group. The same happens to a running child when the program's shutdown begins
    // (Shutdown::begin()). Throws std::system_error when the child cannot be started (pipes,
    // spawn or exec failed) or cannot be waited for, and with ECANCELED when the shutdown has
    // begun, before the start or while the child ran.
    static Result run(const std::string& program, const std::vector<std::string>& argv,
                      std::optional<std::chrono::milliseconds> timeLimit = std::nullopt);
};

}  // namespace tidewell
