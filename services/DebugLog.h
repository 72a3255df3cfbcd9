#pragma once

#include <string_view>

namespace tidewell {

// Debug lines on standard output. Each line (a line feed is added) is written whole before any
// other thread's line (one write, or a few for a line longer than a pipe takes at once), so lines
// printed from several threads never interleave within a line. A line
// that standard output cannot take (a reader that has gone, a closed descriptor, a pipe its
// reader has stopped emptying) is dropped: printing never stops the program, and a stalled
// reader holds it up once for at most a second, after which lines are dropped at once until
// the reader takes some again.
class DebugLog {
public:
    DebugLog() = delete;
    static void print(std::string_view line);
};

}  // namespace tidewell
