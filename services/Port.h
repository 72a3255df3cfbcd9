#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace tidewell {

// The container behind a port. Plain value; equality compares all five fields.
struct DockerInfo {
    std::string containerID;  // first 12 characters of the container's ID
    std::string containerName;
    std::string imageName;
    std::optional<std::string> portMapping;
    bool isOrbStack = false;

    bool operator==(const DockerInfo&) const = default;
};

// The process behind a port. Identity, equality and hashing by `pid` only.
struct ProcessInfo {
    std::int32_t pid = 0;
    std::string name;
    std::optional<std::string> path;
    std::string user;
    std::optional<std::string> command;
    bool isSystemProcess = false;
    std::optional<DockerInfo> dockerInfo;
    // When the process started (ProcessStat::startTime), read as the port was scanned: tells
    // the process apart from a later one that the system gives the same PID. Absent when it
    // could not be read. Not part of the keyed form.
    std::optional<std::uint64_t> startTime;

    std::int32_t id() const { return pid; }
    bool operator==(const ProcessInfo& other) const { return pid == other.pid; }

    // The path whose icon stands for this process: the nearest enclosing ".app" folder of
    // the executable, else the executable path itself; absent without a path.
    std::optional<std::string> appIconPath() const;
};

// One listening TCP socket. Identity "<number>-<address>"; equality and hashing by number
// and address only.
struct Port {
    enum class IPVersion { ipv4, ipv6 };

    enum class Category { frontend, backend, database, messageQueue, cache, proxy, other, othersDocker };

    std::int64_t number = 0;
    std::string address;
    std::string state;
    IPVersion ipVersion = IPVersion::ipv4;
    std::optional<ProcessInfo> processInfo;

    std::string id() const;
    Category category() const;

    bool operator==(const Port& other) const { return number == other.number && address == other.address; }

    // The role of a port number alone, from the fixed table; never `othersDocker`.
    static Category categoryForPortNumber(std::int64_t number);

    // One number of the fixed table with its role.
    struct DeveloperPort {
        std::int64_t number;
        Category category;
    };
    // The fixed table: the 43 well-known development ports, each with its role, in the order
    // the developer-port list shows them. Every number it leaves out is `other`.
    static const std::array<DeveloperPort, 43>& developerPortTable();

    // All categories in declaration order.
    static constexpr std::array<Category, 8> allCategories = {
        Category::frontend, Category::backend, Category::database, Category::messageQueue,
        Category::cache,    Category::proxy,   Category::other,    Category::othersDocker,
    };
};

// "IPv4" / "IPv6".
std::string_view toString(Port::IPVersion version);
// The display label of a category: "Frontend", ..., "Message Queue", ..., "Others (Docker)".
std::string_view toString(Port::Category category);
// Exactly "IPv4" or "IPv6"; anything else gives nothing.
std::optional<Port::IPVersion> ipVersionFromString(std::string_view text);

}  // namespace tidewell

template <>
struct std::hash<tidewell::DockerInfo> {
    std::size_t operator()(const tidewell::DockerInfo& info) const noexcept;
};

template <>
struct std::hash<tidewell::ProcessInfo> {
    std::size_t operator()(const tidewell::ProcessInfo& info) const noexcept
    {
        return std::hash<std::int32_t>{}(info.pid);
    }
};

template <>
struct std::hash<tidewell::Port> {
    std::size_t operator()(const tidewell::Port& port) const noexcept;
};
