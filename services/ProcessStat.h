#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace tidewell {

// A few facts about one process from its line in /proc/<pid>/stat, read at one moment.
struct ProcessStat {
    // "R" running, "S" sleeping, "Z" ended but not yet reaped by its parent, ...
    char state = '?';
    std::int32_t processGroup = 0;
    // When the process started, in clock ticks since boot. A PID may be given to another process
    // once its owner has ended; the two then differ in start time (unless both started within
    // the same tick).
    std::uint64_t startTime = 0;

    // The process's line now; nothing when there is no such process or its line cannot be read.
    static std::optional<ProcessStat> read(std::int32_t pid);

    // The start time of the process `pid` now; nothing when its line cannot be read.
    static std::optional<std::uint64_t> startTimeOf(std::int32_t pid);

    // Parses a stat line. The command name in it (second field, in parentheses) may hold
    // spaces and parentheses of its own, so the fields are counted from the last ")".
    static std::optional<ProcessStat> parse(std::string_view line);
};

}  // namespace tidewell
