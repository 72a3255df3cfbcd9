/*
 * Computes the values derived from the port, process and container records. A port gets its
 * identity text and its role, taken from a fixed table of development ports, with a fallback to
 * othersDocker when its process has a container. A process gets an icon path, found by walking up
 * from the executable to an enclosing .app folder. The file also gives the enums' text forms and
 * the hashes that mix exactly the fields their equality compares.
 */
#include "services/Port.h"

#include <string_view>

namespace tidewell {

namespace {

// Mixes one more value into a running hash (64-bit variant of the usual golden-ratio mix).
void hashCombine(std::size_t& seed, std::size_t value)
{
    // Adding the shifted seed ties the result to the order in which fields are mixed, not only to
    // the set of values.
    seed ^= value + 0x9e3779b97f4a7c15ULL + (seed << 12) + (seed >> 4);
}

using enum Port::Category;

// The well-known development ports, in the developer-port list's order: frontend dev servers,
// backends, databases, message queues, caches and proxies, each group in its own order.
constexpr std::array<Port::DeveloperPort, 43> developerPorts = {{
    {3000, frontend},     {3001, frontend},     {3002, frontend},     {3003, frontend},
    {3004, frontend},     {4200, frontend},     {5173, frontend},     {5174, frontend},
    {5175, frontend},     {5176, frontend},     {4000, frontend},     {8000, backend},
    {8001, backend},      {8002, backend},      {8003, backend},      {8004, backend},
    {5001, backend},      {4567, backend},      {9292, backend},      {3005, backend},
    {8080, backend},      {8081, backend},      {8888, backend},      {8889, backend},
    {9000, backend},      {5432, database},     {3306, database},     {27017, database},
    {6379, database},     {5433, database},     {5434, database},     {28015, database},
    {5672, messageQueue}, {15672, messageQueue}, {9092, messageQueue}, {2181, messageQueue},
    {61613, messageQueue}, {61616, messageQueue}, {6380, cache},       {11211, cache},
    {8443, proxy},        {3128, proxy},        {8118, proxy},
}};

bool endsWithApp(std::string_view path)
{
    return path.ends_with(".app");
}

// Removes the last path component and the separator before it: "/a/b" -> "/a", "/a" -> "/",
// "/" -> "/", "name" -> "". Trailing separators are ignored, as are repeated ones.
std::string deletingLastPathComponent(std::string_view path)
{
    // Trailing slashes are dropped first, so "/a/b/" is treated as "/a/b". The loop stops at one
    // character, so a lone "/" is kept as the root.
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
    // Repeated separators before the last component are dropped too, so "/a//b" gives "/a". A
    // parent that empties out means the component sat at the root, as in "/a".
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
    // An executable path of zero or one character has nothing to walk up from, and one already
    // ending in .app is its own bundle.
    if (executable.size() <= 1 || endsWithApp(executable)) {
        return executable;
    }
    std::string current = executable;
    // Walks up one component at a time: "/Apps/X.app/Contents/MacOS/x" goes to ".../MacOS", then
    // ".../Contents", then "/Apps/X.app", which is returned. Reaching "/" (or "" for a relative
    // path) without a .app falls back to the executable.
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
    // Linear scan over the 43 entries; each number appears in the table once.
    for (const DeveloperPort& known : developerPorts) {
        if (known.number == number) {
            return known.category;
        }
    }
    return Category::other;
}

const std::array<Port::DeveloperPort, 43>& Port::developerPortTable()
{
    return developerPorts;
}

Port::Category Port::category() const
{
    const Category fromTable = categoryForPortNumber(number);
    // Only a number the table does not know becomes othersDocker, so a container listening on 5432
    // still counts as a database.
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
    // The presence flag is mixed in first, so an absent mapping is not mixed in as if it were an
    // empty one.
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
    // Process and state are left out, as in Port's equality, so ports that compare equal always
    // hash alike.
    tidewell::hashCombine(seed, std::hash<std::int64_t>{}(port.number));
    tidewell::hashCombine(seed, std::hash<std::string>{}(port.address));
    return seed;
}
