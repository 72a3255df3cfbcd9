#include "services/ProcessStat.h"

#include <algorithm>
#include <charconv>
#include <fstream>
#include <string>

namespace tidewell {

namespace {

// The unsigned decimal number that `text` holds whole.
template <typename Number>
std::optional<Number> parseNumber(std::string_view text)
{
    Number value{};
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || text.empty()) {
        return std::nullopt;
    }
    return value;
}

}  // namespace

std::optional<ProcessStat> ProcessStat::read(std::int32_t pid)
{
    if (pid <= 0) {
        return std::nullopt;
    }
    std::ifstream file("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!file || !std::getline(file, line)) {
        return std::nullopt;
    }
    return parse(line);
}

std::optional<std::uint64_t> ProcessStat::startTimeOf(std::int32_t pid)
{
    if (const auto stat = read(pid)) {
        return stat->startTime;
    }
    return std::nullopt;
}

std::optional<ProcessStat> ProcessStat::parse(std::string_view line)
{
    const std::size_t nameEnd = line.rfind(')');
    if (nameEnd == std::string_view::npos) {
        return std::nullopt;
    }
    // Fields after the name, counted from 3 as proc(5) numbers them: 3 state, 5 process group,
    // 22 start time.
    ProcessStat stat;
    int field = 2;
    std::size_t at = nameEnd + 1;
    while (at < line.size() && field < 22) {
        while (at < line.size() && line[at] == ' ') {
            ++at;
        }
        const std::size_t end = std::min(line.find(' ', at), line.size());
        const std::string_view value = line.substr(at, end - at);
        at = end;
        if (value.empty()) {
            break;
        }
        ++field;
        if (field == 3) {
            if (value.size() != 1) {
                return std::nullopt;
            }
            stat.state = value.front();
        } else if (field == 5) {
            const auto group = parseNumber<std::int32_t>(value);
            if (!group) {
                return std::nullopt;
            }
            stat.processGroup = *group;
        } else if (field == 22) {
            const auto start = parseNumber<std::uint64_t>(value);
            if (!start) {
                return std::nullopt;
            }
            stat.startTime = *start;
            return stat;
        }
    }
    return std::nullopt;
}

}  // namespace tidewell
