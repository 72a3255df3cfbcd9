#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "services/Port.h"

namespace tidewell {

// What `ps` tells of processes: every `ps` query of the scan and of the process manager.
// Stateless and never instantiated; nothing here throws. Each query blocks while `ps` runs:
// call it off the GUI thread.
class ProcessTable {
public:
    ProcessTable() = delete;

    // The executable's path, the trimmed output of `ps -p <pid> -o exe=`; nothing when `ps`
    // fails or prints "-" (it cannot read the executable of another user's process or of a
    // kernel thread). Never throws.
    static std::optional<std::string> getProcessPath(std::int32_t pid);

    // What one `ps` run tells of a process: its executable's path (absent where getProcessPath()
    // would give none) and its name as the system keeps it (at most 15 bytes, less a character
    // cut at the end; invalid UTF-8 and control characters made visible, see text::visibleText).
    struct ProcessDetails {
        std::optional<std::string> path;
        std::string name;

        bool operator==(const ProcessDetails&) const = default;
    };

    // The details of many processes from one `ps` run, by PID: a process that no longer exists
    // is missing, and so is every PID when `ps` fails. PIDs below 1 name no process and are not
    // asked. Never throws.
    static std::unordered_map<std::int32_t, ProcessDetails> getProcessDetails(const std::vector<std::int32_t>& pids);

    // Name, user and executable path of a PID from `ps`; nothing when `ps` fails.
    static std::optional<ProcessInfo> getProcessInfo(std::int32_t pid);

    // Whether `ps -p` lists the PID as a live process: listed, not defunct, and with a state
    // that `ps -o stat=` reads and that is not "Z". A process that `ps` no longer finds when
    // asked for its state has ended (its parent reaped it between the two queries).
    static bool isProcessRunning(std::int32_t pid);
};

}  // namespace tidewell
