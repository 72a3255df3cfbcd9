#include "services/ProcessTable.h"

#include <unordered_set>

#include "services/ProcessStat.h"
#include "services/SystemCommand.h"
#include "services/SystemProcesses.h"
#include "services/Text.h"

namespace tidewell {

namespace {

using text::trimmed;

// The bytes of a process's name that the kernel keeps.
constexpr std::size_t nameBytes = 15;

// Standard output of `ps` with the given arguments, or nothing when it fails.
std::optional<std::string> psOutput(const std::vector<std::string>& arguments)
{
    try {
        return SystemCommand::execute("ps", arguments);
    } catch (const SystemCommand::CommandError&) {
        return std::nullopt;
    }
}

// The path in an `exe` column of `ps`, trimmed; nothing for the placeholder "-" of an
// executable that cannot be read (another user's process, a kernel thread).
std::optional<std::string> pathFromPs(std::string_view column)
{
    std::string path = trimmed(column);
    if (path == "-") {
        return std::nullopt;
    }
    return path;
}

// The name in a `comm` column of `ps`, made fit to show. The kernel keeps the first 15 bytes of
// a name, which may end inside a character, and `ps` shows each byte it cannot show as "?": the
// name a🚀🚀🚀🚀 comes as a🚀🚀🚀 and "??". Only the process's own bytes tell those from question
// marks of the name, so a full-length name that ends in "?" is read again from /proc; where the
// two agree up to a cut character, the character goes.
std::string nameFromPs(std::string_view shown, std::int32_t pid)
{
    if (shown.size() == nameBytes && shown.ends_with('?')) {
        if (const std::optional<ProcessStat> stat = ProcessStat::read(pid); stat && stat->name.size() == nameBytes) {
            const std::size_t cut = text::cutCharacterBytes(stat->name);
            const std::size_t kept = nameBytes - cut;
            if (cut > 0 && shown.substr(0, kept) == std::string_view(stat->name).substr(0, kept) &&
                shown.substr(kept).find_first_not_of('?') == std::string_view::npos) {
                return text::visibleText(shown.substr(0, kept));
            }
        }
    }
    return text::visibleText(shown);
}

}  // namespace

std::optional<std::string> ProcessTable::getProcessPath(std::int32_t pid)
{
    // `exe` is read from the process's /proc entry: the full path of its executable, where
    // `comm` would give only the first 15 characters of its name.
    try {
        return pathFromPs(SystemCommand::execute("ps", {"-p", std::to_string(pid), "-o", "exe="}));
    } catch (const SystemCommand::CommandError&) {
        return std::nullopt;
    }
}

std::unordered_map<std::int32_t, ProcessTable::ProcessDetails> ProcessTable::getProcessDetails(
    const std::vector<std::int32_t>& pids)
{
    std::unordered_map<std::int32_t, ProcessDetails> details;
    std::string pidList;
    std::unordered_set<std::int32_t> asked;
    for (const std::int32_t pid : pids) {
        if (pid > 0 && asked.insert(pid).second) {
            pidList += (pidList.empty() ? "" : ",") + std::to_string(pid);
        }
    }
    if (pidList.empty()) {
        return details;
    }

    // `ps` writes a character it cannot show in the locale as "?", so it is told to use UTF-8
    // whatever the user's locale.
    std::string output;
    try {
        output = SystemCommand::execute("LC_ALL=C.UTF-8", {"ps", "-o", "pid:10=,comm=,exe=", "-p", pidList});
    } catch (const SystemCommand::CommandError&) {
        // `ps` fails when none of the processes exists any more.
        return details;
    }

    // One line per process that still exists: its PID, right-aligned in 10 columns (wider than
    // any PID, so nothing after it shifts), one space, the name padded to 15 columns, one space,
    // and the path to the end of the line. Both the name and the path may hold spaces. The name
    // takes at most 15 bytes (`ps` shows each byte it cannot print as one "?"), so the path
    // begins at the first character that is not a space from the 16th byte on.
    for (const std::string& line : SystemCommand::splitLines(output)) {
        const std::size_t pidStart = line.find_first_not_of(' ');
        if (pidStart == std::string::npos) {
            continue;
        }
        const std::size_t pidEnd = line.find(' ', pidStart);
        const std::optional<std::int32_t> pid =
            text::parseInt32(std::string_view(line).substr(pidStart, pidEnd - pidStart));
        if (!pid || pidEnd == std::string::npos || !asked.contains(*pid)) {
            continue;
        }
        const std::string_view rest = std::string_view(line).substr(pidEnd + 1);
        const std::size_t pathStart =
            rest.size() > nameBytes ? rest.find_first_not_of(' ', nameBytes) : std::string_view::npos;
        std::string_view name = rest.substr(0, pathStart);
        name = name.substr(0, name.find_last_not_of(' ') + 1);

        ProcessDetails process;
        process.name = nameFromPs(name, *pid);
        if (pathStart != std::string_view::npos) {
            process.path = pathFromPs(rest.substr(pathStart));
        }
        details.emplace(*pid, std::move(process));
    }
    return details;
}

std::optional<ProcessInfo> ProcessTable::getProcessInfo(std::int32_t pid)
{
    const std::string pidText = std::to_string(pid);
    const auto comm = psOutput({"-p", pidText, "-o", "comm="});
    const auto user = psOutput({"-p", pidText, "-o", "user="});
    if (!comm || !user) {
        return std::nullopt;
    }
    ProcessInfo info;
    info.pid = pid;
    info.name = text::trimmed(*comm);
    info.path = getProcessPath(pid);
    info.user = text::trimmed(*user);
    info.isSystemProcess = isProtectedProcess(info.name, info.path);
    return info;
}

bool ProcessTable::isProcessRunning(std::int32_t pid)
{
    const std::string pidText = std::to_string(pid);
    const auto output = psOutput({"-p", pidText});
    if (!output) {
        return false;
    }
    // A killed process that its parent has not reaped yet is still listed. Some `ps` builds
    // mark it <defunct> in this listing; procps-ng 4 does not, so a listed process is asked
    // for its state as well, "Z" being such a zombie. Either way it has ended.
    bool listed = false;
    for (const auto& line : SystemCommand::splitLines(*output)) {
        if (line.find(pidText) != std::string::npos && line.find("<defunct>") == std::string::npos) {
            listed = true;
        }
    }
    if (!listed) {
        return false;
    }
    // Only a state that shows the process alive keeps it running. The parent may reap the
    // killed process between the two queries: `ps` then finds nothing (and fails), and the
    // process has ended as surely as a zombie has.
    const auto state = psOutput({"-p", pidText, "-o", "stat="});
    const std::string stateText = state ? text::trimmed(*state) : std::string();
    return !stateText.empty() && !stateText.starts_with('Z');
}

}  // namespace tidewell
