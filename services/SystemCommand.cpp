/*
 * Runs an external program through ChildProcess and turns the result into its standard output or a
 * thrown CommandError. execute() picks the program and argument vector, either running /bin/sh or
 * /bin/bash directly or wrapping everything as a bash -c script, and passes the ChildProcess
 * result to outputOf(). outputOf() checks for a time-out, then for output overflow, then for
 * success, and otherwise sorts the failure by phrases in standard error. Output or error bytes
 * that are not valid UTF-8 become empty strings.
 */
#include "services/SystemCommand.h"

#include <system_error>

#include <sys/wait.h>

#include "services/ChildProcess.h"
#include "services/ErrorText.h"
#include "services/Text.h"

namespace tidewell {

namespace {

// Strict UTF-8 check: no overlong forms, no surrogates, nothing above U+10FFFF, no cut-off
// sequence at the end.
bool isValidUtf8(std::string_view text)
{
    // Walks one sequence at a time. A length of 0 marks the first malformed byte, and an empty
    // text passes.
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t length = text::utf8SequenceLength(text, i);
        if (length == 0) {
            return false;
        }
        i += length;
    }
    return true;
}

std::string decodedText(std::string bytes)
{
    // Invalid bytes give an empty string, not a partial one. So a malformed standard error reaches
    // executionFailed empty, and description() falls back to "The command failed."
    if (!isValidUtf8(bytes)) {
        return {};
    }
    return bytes;
}

// "60 s" for whole seconds, else "300 ms".
std::string durationText(std::chrono::milliseconds duration)
{
    // 60000 ms gives "60 s"; 1500 ms gives "1500 ms".
    if (duration.count() % 1000 == 0) {
        return std::to_string(duration.count() / 1000) + " s";
    }
    return std::to_string(duration.count()) + " ms";
}

// "16 MiB" for whole mebibytes, else the bytes.
std::string sizeText(std::size_t bytes)
{
    constexpr std::size_t mebibyte = std::size_t(1) << 20;
    // 16777216 bytes gives "16 MiB"; 1000000 gives "1000000 bytes".
    return bytes % mebibyte == 0 ? std::to_string(bytes / mebibyte) + " MiB" : std::to_string(bytes) + " bytes";
}

// Joins with single spaces and no quoting; outputOf() uses the result only as message text.
std::string joined(const std::vector<std::string>& words)
{
    std::string line;
    for (const auto& word : words) {
        if (!line.empty()) {
            line += ' ';
        }
        line += word;
    }
    return line;
}

}  // namespace

SystemCommand::CommandError::CommandError(Case errorCase, std::string text, std::optional<int> exitStatus,
                                          bool timedOut)
    : case_(errorCase), text_(std::move(text)), exitStatus_(exitStatus), timedOut_(timedOut)
{
    // Built once here, so what() can return a pointer into a member that lives as long as the
    // error.
    what_ = textForm();
}

SystemCommand::CommandError SystemCommand::CommandError::executionFailed(std::string text, std::optional<int> exitStatus)
{
    return CommandError(Case::executionFailed, std::move(text), exitStatus);
}

SystemCommand::CommandError SystemCommand::CommandError::executionTimedOut(std::string text)
{
    // Keeps the executionFailed case, so callers can tell a time-out apart only by timedOut().
    return CommandError(Case::executionFailed, std::move(text), std::nullopt, true);
}

SystemCommand::CommandError SystemCommand::CommandError::permissionDenied(std::optional<int> exitStatus)
{
    return CommandError(Case::permissionDenied, {}, exitStatus);
}

SystemCommand::CommandError SystemCommand::CommandError::commandNotFound(std::optional<int> exitStatus)
{
    return CommandError(Case::commandNotFound, {}, exitStatus);
}

std::string SystemCommand::CommandError::textForm() const
{
    switch (case_) {
    case Case::executionFailed: return errorTextForm("executionFailed", text_);
    case Case::permissionDenied: return errorTextForm("permissionDenied");
    case Case::commandNotFound: return errorTextForm("commandNotFound");
    }
    // Reached only for a value outside the three enumerators, since each case above returns.
    return {};
}

std::string SystemCommand::CommandError::description() const
{
    switch (case_) {
    case Case::executionFailed: {
        const std::string message = text::trimmed(text_);
        // Trimming first means a standard error holding only white space also falls back to the
        // fixed sentence.
        return message.empty() ? std::string("The command failed.") : message;
    }
    case Case::permissionDenied: return "Permission denied.";
    case Case::commandNotFound: return "Command not found.";
    }
    return {};
}

const char* SystemCommand::CommandError::what() const noexcept
{
    return what_.c_str();
}

std::string SystemCommand::outputLimitText(const std::string& commandText)
{
    return "output passed the limit of " + sizeText(ChildProcess::outputLimit) + ": " + commandText;
}

std::string SystemCommand::execute(const std::string& command, const std::vector<std::string>& arguments,
                                   std::chrono::milliseconds timeLimit)
{
    std::vector<std::string> argv;
    std::string program;
    // Only these two exact paths run directly, with argv[0] set to the path; "/usr/bin/bash", for
    // example, takes the script branch.
    if (command == "/bin/sh" || command == "/bin/bash") {
        program = command;
        argv.reserve(arguments.size() + 1);
        argv.push_back(command);
        argv.insert(argv.end(), arguments.begin(), arguments.end());
    } else {
        // The script is handed to the shell as written: the shell splits, expands and finds
        // the program on the inherited PATH.
        std::string script = command;
        for (const auto& argument : arguments) {
            script += ' ';
            script += argument;
        }
        program = "/bin/bash";
        argv = {program, "-c", std::move(script)};
    }

    ChildProcess::Result result;
    try {
        result = ChildProcess::run(program, argv, timeLimit);
    } catch (const std::system_error& error) {
        // A failure to start or manage the child becomes executionFailed with the system's message
        // and no exit status.
        throw CommandError::executionFailed(error.code().message());
    }
    // The command as written: the script, or the shell with its arguments.
    return outputOf(std::move(result), program == command ? joined(argv) : argv.back(), timeLimit);
}

std::string SystemCommand::outputOf(ChildProcess::Result result, const std::string& commandText,
                                    std::chrono::milliseconds timeLimit)
{
    // Order matters: a child killed for its time limit or for overflowing output may also show a
    // failed status and error text, and these checks report the kill instead.
    if (result.timedOut) {
        throw CommandError::executionTimedOut("timed out after " + durationText(timeLimit) + ": " + commandText);
    }
    if (result.overflowed) {
        throw CommandError::executionFailed(outputLimitText(commandText));
    }
    if (result.succeeded()) {
        return decodedText(std::move(result.standardOutput));
    }
    // A child ended by a signal has no exit status.
    const std::optional<int> exitStatus =
        WIFEXITED(result.waitStatus) ? std::optional<int>(WEXITSTATUS(result.waitStatus)) : std::nullopt;
    const std::string errorText = decodedText(std::move(result.standardError));
    // Case-sensitive substring tests on standard error. When both phrases appear, permissionDenied
    // wins.
    if (errorText.find("Permission denied") != std::string::npos) {
        throw CommandError::permissionDenied(exitStatus);
    }
    if (errorText.find("command not found") != std::string::npos) {
        throw CommandError::commandNotFound(exitStatus);
    }
    throw CommandError::executionFailed(errorText, exitStatus);
}

std::string SystemCommand::executeInLoginShell(const std::string& line, std::chrono::milliseconds timeLimit)
{
    // Goes through execute()'s direct branch, so error messages show "/bin/bash -l -c <line>".
    return execute("/bin/bash", {"-l", "-c", line}, timeLimit);
}

std::vector<std::string> SystemCommand::splitLines(std::string_view text)
{
    return text::splitDroppingEmpty(text, '\n');
}

}  // namespace tidewell
