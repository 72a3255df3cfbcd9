#include "services/ProcessManager.h"

#include <algorithm>
#include <chrono>
#include <utility>

#include "services/ContainerLookup.h"
#include "services/DebugLog.h"
#include "services/ErrorText.h"
#include "services/Text.h"
#include "services/ProcessStat.h"
#include "services/ProcessTable.h"
#include "services/ShellWord.h"
#include "services/Shutdown.h"
#include "services/SystemCommand.h"

namespace tidewell {

namespace {

std::string_view caseName(ProcessManager::ProcessError::Case errorCase)
{
    using Case = ProcessManager::ProcessError::Case;
    switch (errorCase) {
    case Case::killFailed: return "killFailed";
    case Case::dockerStopFailed: return "dockerStopFailed";
    case Case::processNotFound: return "processNotFound";
    case Case::permissionDenied: return "permissionDenied";
    case Case::protectedProcess: return "protectedProcess";
    case Case::processChanged: return "processChanged";
    }
    return "processNotFound";
}

constexpr auto waitAfterKill = std::chrono::milliseconds(500);
constexpr auto waitAfterDockerStop = std::chrono::seconds(1);

bool carriesMessage(ProcessManager::ProcessError::Case errorCase)
{
    using Case = ProcessManager::ProcessError::Case;
    return errorCase == Case::killFailed || errorCase == Case::dockerStopFailed || errorCase == Case::processChanged;
}

}  // namespace

ProcessManager::ProcessError::ProcessError(Case errorCase, std::string message)
    : case_(errorCase), message_(std::move(message)), what_(textForm())
{
}

ProcessManager::ProcessError ProcessManager::ProcessError::killFailed(std::string message)
{
    return ProcessError(Case::killFailed, std::move(message));
}

ProcessManager::ProcessError ProcessManager::ProcessError::dockerStopFailed(std::string message)
{
    return ProcessError(Case::dockerStopFailed, std::move(message));
}

ProcessManager::ProcessError ProcessManager::ProcessError::processNotFound()
{
    return ProcessError(Case::processNotFound, {});
}

ProcessManager::ProcessError ProcessManager::ProcessError::permissionDenied()
{
    return ProcessError(Case::permissionDenied, {});
}

ProcessManager::ProcessError ProcessManager::ProcessError::protectedProcess()
{
    return ProcessError(Case::protectedProcess, {});
}

ProcessManager::ProcessError ProcessManager::ProcessError::processChanged(std::int64_t port)
{
    return ProcessError(Case::processChanged, "the process on port " + std::to_string(port) + " has changed");
}

std::string ProcessManager::ProcessError::textForm() const
{
    return carriesMessage(case_) ? errorTextForm(caseName(case_), message_) : errorTextForm(caseName(case_));
}

std::string ProcessManager::ProcessError::description() const
{
    switch (case_) {
    case Case::killFailed:
    case Case::dockerStopFailed:
    case Case::processChanged: return message_;
    case Case::processNotFound: return "The process was not found.";
    case Case::permissionDenied: return "Permission denied.";
    case Case::protectedProcess: return "This is a protected system process and cannot be ended.";
    }
    return message_;
}

const char* ProcessManager::ProcessError::what() const noexcept
{
    return what_.c_str();
}

void ProcessManager::killProcess(std::int32_t pid, const std::optional<DockerInfo>& dockerInfo,
                                 const std::optional<SeenProcess>& seen)
{
    if (dockerInfo) {
        stopDockerContainer(dockerInfo->containerID);
        return;
    }
    // `kill -9 0` would signal this program's whole process group, `-1` every process the user
    // may signal, and any other negative value a whole process group: none names one process.
    if (pid <= 0) {
        throw ProcessError::processNotFound();
    }
    // The lookup's system mark already covers the protected names (isProtectedProcess).
    if (const auto info = ProcessTable::getProcessInfo(pid); info && info->isSystemProcess) {
        throw ProcessError::protectedProcess();
    }
    // The list may be minutes old: its process may have ended and the system may have given
    // the PID to another. Checked last, right before the signal, to leave the least time for
    // that. A process that has ended without a successor is left to the kill's own failure.
    // A row without a start time cannot be told from a successor at all: its process ended
    // while the scan ran, so its PID is nobody's to signal.
    if (seen) {
        if (!seen->startTime) {
            throw ProcessError::processChanged(seen->port);
        }
        if (const auto startTime = ProcessStat::startTimeOf(pid); startTime && *startTime != *seen->startTime) {
            throw ProcessError::processChanged(seen->port);
        }
    }
    SystemCommand::execute("kill", {"-9", std::to_string(pid)});
    if (!Shutdown::pause(waitAfterKill)) {
        throw Shutdown::cancelled();
    }
    if (ProcessTable::isProcessRunning(pid)) {
        throw ProcessError::killFailed("Process is still running after kill attempt");
    }
}

void ProcessManager::stopDockerContainer(const std::string& containerID)
{
    const std::string word = shellWord(containerID);
    DebugLog::print("🐳 Stopping Docker container: " + containerID);

    bool stopped = false;
    try {
        SystemCommand::executeInLoginShell("docker stop -- " + word);
        stopped = true;
    } catch (const SystemCommand::CommandError&) {
    }

    if (stopped) {
        DebugLog::print("✅ Docker container " + containerID + " stopped successfully");
        // A wait cut short by the shutdown takes the road of a failed stop.
        stopped = Shutdown::pause(waitAfterDockerStop);
    }
    if (stopped) {
        std::string listed;
        try {
            // A read-only query: a daemon that hangs gets the scan's short limit, not a stop's.
            listed = SystemCommand::executeInLoginShell("docker ps -q --filter id=" + word,
                                                        ContainerLookup::dockerQueryTimeLimit);
        } catch (const SystemCommand::CommandError&) {
            return;  // the stop itself succeeded
        }
        if (text::trimmed(listed).empty()) {
            return;
        }
        DebugLog::print("⚠️ Container still running, forcing kill...");
        try {
            SystemCommand::executeInLoginShell("docker kill -- " + word);
        } catch (const SystemCommand::CommandError&) {
        }
        return;
    }

    DebugLog::print("❌ Docker stop failed, trying docker kill...");
    try {
        SystemCommand::executeInLoginShell("docker kill -- " + word);
    } catch (const SystemCommand::CommandError& error) {
        throw ProcessError::dockerStopFailed("Failed to stop Docker container " + containerID + ": " +
                                             error.textForm());
    }
    DebugLog::print("✅ Docker container " + containerID + " killed");
}

}  // namespace tidewell
