#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "services/ChildProcess.h"
#include "services/ServiceError.h"

namespace tidewell {

// Runs external command-line programs. Stateless; every call is independent and may be made
// from many threads at once. Blocking: call it off the GUI thread.
class SystemCommand {
public:
    class CommandError : public ServiceError {
    public:
        enum class Case { executionFailed, permissionDenied, commandNotFound };

        // `exitStatus` is the child's exit status when it ended normally; absent when it
        // could not be started or was ended by a signal.
        static CommandError executionFailed(std::string text, std::optional<int> exitStatus = std::nullopt);
        static CommandError permissionDenied(std::optional<int> exitStatus = std::nullopt);
        static CommandError commandNotFound(std::optional<int> exitStatus = std::nullopt);
        // An `executionFailed` whose command outran its time limit and was killed.
        static CommandError executionTimedOut(std::string text);

        Case errorCase() const { return case_; }
        // The payload of `executionFailed`; empty for the other cases.
        const std::string& text() const { return text_; }
        // The exit status of a child that ended normally with a non-zero status.
        std::optional<int> exitStatus() const { return exitStatus_; }
        // True when the command was killed because it outran its time limit.
        bool timedOut() const { return timedOut_; }

        // `executionFailed("...")`, `permissionDenied`, `commandNotFound`.
        std::string textForm() const override;
        // A plain wording for people, as shown after "Failed to scan ports: ".
        std::string description() const override;

        const char* what() const noexcept override;

    private:
        CommandError(Case errorCase, std::string text, std::optional<int> exitStatus, bool timedOut = false);
        Case case_;
        std::string text_;
        std::optional<int> exitStatus_;
        bool timedOut_;
        std::string what_;
    };

    SystemCommand() = delete;

    // How long a command may take unless told otherwise: well beyond the ten seconds that
    // `docker stop` gives a container before it kills it.
    static constexpr std::chrono::milliseconds defaultTimeLimit = std::chrono::seconds(60);

    // Runs `command` (directly when it is "/bin/sh" or "/bin/bash", otherwise as the script
    // of `/bin/bash -c`, arguments joined by single spaces) and returns its whole standard
    // output when it ends with status 0; throws CommandError otherwise. It is done when its own
    // process has exited, whatever it left running that still holds its output open. A command
    // that has not ended within `timeLimit` is killed with everything it started and fails with
    // executionFailed("timed out after 60 s: <command line>"), whose timedOut() is true. One
    // that writes more than ChildProcess::outputLimit to a stream is killed the same way and
    // fails with executionFailed(outputLimitText(<command line>)).
    static std::string execute(const std::string& command, const std::vector<std::string>& arguments = {},
                               std::chrono::milliseconds timeLimit = defaultTimeLimit);

    // What execute() makes of a child that has run: its whole standard output when it ended
    // with status 0, otherwise the CommandError that execute() throws. `commandText` is the
    // command as written, for the message of a time-out; `timeLimit` the limit it ran under.
    static std::string outputOf(ChildProcess::Result result, const std::string& commandText,
                                std::chrono::milliseconds timeLimit);

    // "output passed the limit of 16 MiB: <command line>".
    static std::string outputLimitText(const std::string& commandText);

    // Runs `line` as the script of a login shell (`/bin/bash -l -c <line>`), so that the user's
    // login PATH finds the `docker` client; otherwise as execute().
    static std::string executeInLoginShell(const std::string& line,
                                           std::chrono::milliseconds timeLimit = defaultTimeLimit);

    // The pieces between line feeds, empty pieces dropped, nothing trimmed.
    static std::vector<std::string> splitLines(std::string_view text);
};

}  // namespace tidewell
