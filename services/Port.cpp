#include "services/Port.h"

#include <string_view>

namespace tidewell {

namespace {

// Mixes one more value into a running hash (64-bit variant of the usual golden-ratio mix).
void hashCombine(std::size_t& seed, std::size_t value)
{
    seed ^= value + 0x9e3779b97f4a7c15ULL + (seed << 12) + (seed >> 4);
}

struct PortRange {
    std::int64_t first;
    std::int64_t last;
    Port::Category category;
};

// The fixed table of well-known development ports; ranges are inclusive.
constexpr PortRange kPortTable[] = {
    {3000, 3004, Port::Category::frontend},
    {4000, 4000, Port::Category::frontend},
    {4200, 4200, Port::Category::frontend},
    {5173, 5176, Port::Category::frontend},

    {3005, 3005, Port::Category::backend},
    {4567, 4567, Port::Category::backend},
    {5001, 5001, Port::Category::backend},
    {8000, 8004, Port::Category::backend},
    {8080, 8081, Port::Category::backend},
    {8888, 8889, Port::Category::backend},
    {9000, 9000, Port::Category::backend},
    {9292, 9292, Port::Category::backend},

    {3306, 3306, Port::Category::database},
    {5432, 5434, Port::Category::database},
    {6379, 6379, Port::Category::database},
    {27017, 27017, Port::Category::database},
    {28015, 28015, Port::Category::database},

    {2181, 2181, Port::Category::messageQueue},
    {5672, 5672, Port::Category::messageQueue},
    {9092, 9092, Port::Category::messageQueue},
    {15672, 15672, Port::Category::messageQueue},
    {61613, 61613, Port::Category::messageQueue},
    {61616, 61616, Port::Category::messageQueue},

    {6380, 6380, Port::Category::cache},
    {11211, 11211, Port::Category::cache},

    {3128, 3128, Port::Category::proxy},
    {8118, 8118, Port::Category::proxy},
    {8443, 8443, Port::Category::proxy},
};

bool endsWithApp(std::string_view path)
{
    return path.ends_with(".app");
}

// Removes the last path component and the separator before it: "/a/b" -> "/a", "/a" -> "/",
// "/" -> "/", "name" -> "". Trailing separators are ignored, as are repeated ones.
std::string deletingLastPathComponent(std::string_view path)
{
    while (path.size() > 1 && path.back() == '/') {
        path.remove_suffix(1);
    }
    if (path == "/") {
        return "/";
    }
    const auto slash = path.rfind('/');
    if (slash == std::string_view::npos) {
        return {};
    }
    std::string_view parent = path.substr(0, slash);
    while (parent.size() > 1 && parent.back() == '/') {
        parent.remove_suffix(1);
    }
    if (parent.empty()) {
        return "/";
    }
    return std::string(parent);
}

}  // namespace

std::optional<std::string> ProcessInfo::appIconPath() const
{
    if (!path) {
        return std::nullopt;
    }
    const std::string& executable = *path;
    if (executable.size() <= 1 || endsWithApp(executable)) {
        return executable;
    }
    std::string current = executable;
    for (;;) {
        current = deletingLastPathComponent(current);
        if (endsWithApp(current)) {
            return current;
        }
        if (current.size() <= 1) {
            return executable;
        }
    }
}

std::string Port::id() const
{
    return std::to_string(number) + "-" + address;
}

Port::Category Port::categoryForPortNumber(std::int64_t number)
{
    for (const auto& range : kPortTable) {
        if (number >= range.first && number <= range.last) {
            return range.category;
        }
    }
    return Category::other;
}

Port::Category Port::category() const
{
    const Category fromTable = categoryForPortNumber(number);
    if (fromTable == Category::other && processInfo && processInfo->dockerInfo) {
        return Category::othersDocker;
    }
    return fromTable;
}

std::string_view toString(Port::IPVersion version)
{
    switch (version) {
    case Port::IPVersion::ipv4: return "IPv4";
    case Port::IPVersion::ipv6: return "IPv6";
    }
    return {};
}

std::string_view toString(Port::Category category)
{
    switch (category) {
    case Port::Category::frontend: return "Frontend";
    case Port::Category::backend: return "Backend";
    case Port::Category::database: return "Database";
    case Port::Category::messageQueue: return "Message Queue";
    case Port::Category::cache: return "Cache";
    case Port::Category::proxy: return "Proxy";
    case Port::Category::other: return "Other";
    case Port::Category::othersDocker: return "Others (Docker)";
    }
    return {};
}

std::optional<Port::IPVersion> ipVersionFromString(std::string_view text)
{
    if (text == "IPv4") {
        return Port::IPVersion::ipv4;
    }
    if (text == "IPv6") {
        return Port::IPVersion::ipv6;
    }
    return std::nullopt;
}

}  // namespace tidewell

std::size_t std::hash<tidewell::DockerInfo>::operator()(const tidewell::DockerInfo& info) const noexcept
{
    const std::hash<std::string> text;
    std::size_t seed = 0;
    tidewell::hashCombine(seed, text(info.containerID));
    tidewell::hashCombine(seed, text(info.containerName));
    tidewell::hashCombine(seed, text(info.imageName));
    tidewell::hashCombine(seed, info.portMapping.has_value() ? 1 : 0);
    if (info.portMapping) {
        tidewell::hashCombine(seed, text(*info.portMapping));
    }
    tidewell::hashCombine(seed, info.isOrbStack ? 1 : 0);
    return seed;
}

std::size_t std::hash<tidewell::Port>::operator()(const tidewell::Port& port) const noexcept
{
    std::size_t seed = 0;
    tidewell::hashCombine(seed, std::hash<std::int64_t>{}(port.number));
    tidewell::hashCombine(seed, std::hash<std::string>{}(port.address));
    return seed;
}
