#pragma once

#include <string_view>

namespace tidewell {

// Debug lines on standard output. Each line (a line feed is added) is written whole with a
// single write, so lines printed from several threads never interleave within a line.
class DebugLog {
public:
    DebugLog() = delete;
    static void print(std::string_view line);
};

}  // namespace tidewell
