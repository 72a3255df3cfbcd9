#include "services/ProcessManager.h"

#include <array>
#include <utility>

#include "services/ErrorText.h"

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
    }
    return "processNotFound";
}

bool carriesMessage(ProcessManager::ProcessError::Case errorCase)
{
    using Case = ProcessManager::ProcessError::Case;
    return errorCase == Case::killFailed || errorCase == Case::dockerStopFailed;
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

std::string ProcessManager::ProcessError::textForm() const
{
    return carriesMessage(case_) ? errorTextForm(caseName(case_), message_) : errorTextForm(caseName(case_));
}

std::string ProcessManager::ProcessError::description() const
{
    switch (case_) {
    case Case::killFailed:
    case Case::dockerStopFailed: return message_;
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

bool ProcessManager::isProtectedProcess(std::string_view name, const std::optional<std::string>& path)
{
    for (const auto& protectedName : protectedProcessNames()) {
        if (name == protectedName) {
            return true;
        }
    }
    if (!path) {
        return false;
    }
    static constexpr std::array<std::string_view, 3> systemPrefixes = {"/System/", "/usr/libexec/", "/sbin/"};
    for (const auto prefix : systemPrefixes) {
        if (path->starts_with(prefix)) {
            return true;
        }
    }
    return false;
}

const std::vector<std::string>& ProcessManager::protectedProcessNames()
{
    static const std::vector<std::string> names = {
        "kernel_task", "launchd", "WindowServer",  "loginwindow",   "SystemUIServer", "Dock",
        "Finder",      "ControlCenter", "rapportd", "mDNSResponder", "coreaudiod",
    };
    return names;
}

}  // namespace tidewell
