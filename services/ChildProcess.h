#pragma once

#include <string>
#include <vector>

namespace tidewell {

// Starts one program as a child process with fresh pipes for its standard output and
// standard error, drains both to their end and reaps it. Standard input, environment and
// working directory are inherited; no other descriptor of this process reaches the child.
// Stateless and safe to call from many threads at once.
class ChildProcess {
public:
    struct Result {
        // The raw status from waitpid(): WIFEXITED/WEXITSTATUS/WIFSIGNALED apply.
        int waitStatus = 0;
        std::string standardOutput;
        std::string standardError;

        // True when the child exited normally with status 0.
        bool succeeded() const;
    };

    ChildProcess() = delete;

    // Runs `program` (an absolute path, not searched on PATH) with `argv` as its whole
    // argument vector, argv[0] included. Throws std::system_error when the child cannot be
    // started (pipes, spawn or exec failed) or cannot be waited for.
    static Result run(const std::string& program, const std::vector<std::string>& argv);
};

}  // namespace tidewell
