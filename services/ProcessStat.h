#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tidewell {

// A few facts about one process from its line in /proc/<pid>/stat, read at one moment.
struct ProcessStat {
    // "R" running, "S" sleeping, "Z" ended but not yet reaped by its parent, ...
    // The process's name as the kernel keeps it: its first 15 bytes, as they are (not
    // necessarily UTF-8, and possibly ending inside a character).
    std::string name;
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
    // spaces and parentheses of its own, so it runs from the first "(" to the last ")" and the
    // fields are counted from there.
    static std::optional<ProcessStat> parse(std::string_view line);
};

}  // namespace tidewell
