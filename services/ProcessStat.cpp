#include "services/ProcessStat.h"

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "services/Text.h"

namespace tidewell {

std::optional<ProcessStat> ProcessStat::read(std::int32_t pid)
{
    if (pid <= 0) {
        return std::nullopt;
    }
    // Read whole: a name may hold a line feed of its own.
    std::ifstream file("/proc/" + std::to_string(pid) + "/stat", std::ios::binary);
    const std::string line{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    if (!file.is_open() || line.empty()) {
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
    const std::size_t nameStart = line.find('(');
    const std::size_t nameEnd = line.rfind(')');
    if (nameStart == std::string_view::npos || nameEnd == std::string_view::npos || nameEnd < nameStart) {
        return std::nullopt;
    }
    // Fields after the name, numbered from 3 as proc(5) numbers them: 3 state, 5 process group,
    // 22 start time.
    const std::vector<std::string> fields = text::splitDroppingEmpty(line.substr(nameEnd + 1), ' ');
    const auto field = [&fields](std::size_t number) -> const std::string& { return fields[number - 3]; };
    if (fields.size() < 22 - 2 || field(3).size() != 1) {
        return std::nullopt;
    }
    const std::optional<std::int32_t> group = text::parseInt32(field(5));
    const std::optional<std::int64_t> start = text::parseInt64(field(22));
    if (!group || !start || *start < 0) {
        return std::nullopt;
    }
    ProcessStat stat;
    stat.name = std::string(line.substr(nameStart + 1, nameEnd - nameStart - 1));
    stat.state = field(3).front();
    stat.processGroup = *group;
    stat.startTime = static_cast<std::uint64_t>(*start);
    return stat;
}

}  // namespace tidewell
