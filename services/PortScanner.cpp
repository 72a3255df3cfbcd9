#include "services/PortScanner.h"

#include <algorithm>
#include <cctype>
#include <unordered_set>

#include "services/ContainerLookup.h"
#include "services/DebugLog.h"
#include "services/DockerLoginShell.h"
#include "services/ProcessStat.h"
#include "services/ProcessTable.h"
#include "services/SystemCommand.h"
#include "services/SystemProcesses.h"
#include "services/Text.h"

namespace tidewell {

namespace {

// `lsof` ends with status 1 when no socket matches, printing nothing or only its warnings
// (a line beginning "lsof: WARNING", possibly followed by indented continuation lines).
bool isNothingFoundByLsof(const SystemCommand::CommandError& error)
{
    if (error.errorCase() != SystemCommand::CommandError::Case::executionFailed || error.exitStatus() != 1) {
        return false;
    }
    bool inWarning = false;
    for (const std::string& line : SystemCommand::splitLines(error.text())) {
        if (line.starts_with("lsof: WARNING")) {
            inWarning = true;
        } else if (!(inWarning && (line.front() == ' ' || line.front() == '\t'))) {
            return false;
        }
    }
    return true;
}

std::vector<std::string> lsofArgumentList()
{
    return {PortScanner::lsofArguments.begin(), PortScanner::lsofArguments.end()};
}

// Columns of an `lsof` line: split at spaces, runs of spaces counting as one.
std::vector<std::string> columnsOf(std::string_view line)
{
    return text::splitDroppingEmpty(line, ' ');
}

}  // namespace

std::vector<Port> PortScanner::scanPorts()
{
    return scanPortsWithDockerLimit(ContainerLookup::dockerQueryTimeLimit);
}

std::vector<Port> PortScanner::scanPortsWithDockerLimit(std::chrono::milliseconds dockerQueryLimit)
{
    std::unordered_set<std::string> seenKeys;
    ContainerLookup::DockerAvailability availability;
    availability.queryTimeLimit = dockerQueryLimit;
    // The docker lines that every scan asks need nothing from lsof and ps: their login shell,
    // often the slowest part of a scan, runs beside them. It goes with the scan.
    availability.loginShell = DockerLoginShell::start(dockerQueryLimit);

    DebugLog::print("🔵 ===== STARTING PORT SCAN =====");

    std::string output;
    try {
        output = SystemCommand::execute("lsof", lsofArgumentList());
    } catch (const SystemCommand::CommandError& error) {
        if (!isNothingFoundByLsof(error)) {
            throw;
        }
        // Nothing listens: that is an empty list, not a failed scan.
    }

    const std::vector<std::string> lines = SystemCommand::splitLines(output);
    DebugLog::print("🔵 Found " + std::to_string(lines.size()) + " lines from lsof");

    // The first line of each port number and IP version, in lsof order.
    struct Listener {
        std::vector<std::string> columns;
        ParsedAddress address;
        Port::IPVersion ipVersion;
        std::int32_t pid;
    };
    std::vector<Listener> listeners;
    for (const std::string& line : lines) {
        if (line.starts_with("COMMAND")) {
            continue;
        }
        std::vector<std::string> columns = columnsOf(line);
        if (columns.size() < 9) {
            continue;
        }
        std::optional<ParsedAddress> parsed = parseAddress(columns[8]);
        if (!parsed) {
            continue;
        }
        const Port::IPVersion ipVersion = parsed->isIPv6 ? Port::IPVersion::ipv6 : Port::IPVersion::ipv4;
        if (!seenKeys.insert(std::to_string(parsed->port) + "-" + std::string(toString(ipVersion))).second) {
            continue;
        }
        const std::int32_t pid = text::parseInt32(columns[1]).value_or(0);
        listeners.push_back({std::move(columns), std::move(*parsed), ipVersion, pid});
    }

    // One `ps` for all of them, however many ports a process holds. Each process's start time
    // is read once too, and right away: the container lookups below may take seconds, in which
    // the process may end and its PID go to another.
    std::vector<std::int32_t> pids;
    std::unordered_map<std::int32_t, std::optional<std::uint64_t>> startTimes;
    pids.reserve(listeners.size());
    for (const Listener& listener : listeners) {
        pids.push_back(listener.pid);
        if (!startTimes.contains(listener.pid)) {
            startTimes.emplace(listener.pid, ProcessStat::startTimeOf(listener.pid));
        }
    }
    const std::unordered_map<std::int32_t, ProcessTable::ProcessDetails> details = ProcessTable::getProcessDetails(pids);

    std::vector<Port> ports;
    ports.reserve(listeners.size());
    for (Listener& listener : listeners) {
        const std::string& user = listener.columns[2];
        const std::int32_t pid = listener.pid;
        const std::int64_t number = listener.address.port;
        const std::string portText = std::to_string(number);
        const auto found = details.find(pid);
        const std::optional<std::string> path = found != details.end() ? found->second.path : std::nullopt;
        // lsof writes characters it does not print as itself as escapes (a space as "\x20"),
        // and may cut a character in two; the system's own name holds the real characters.
        // Names without escapes stay as lsof gives them.
        const std::string& name =
            hasLsofEscape(listener.columns[0]) && found != details.end() ? found->second.name : listener.columns[0];

        ProcessInfo process;
        process.pid = pid;
        process.name = name;
        process.isSystemProcess = isSystemProcess(name, path);
        process.path = path;
        process.user = user;
        process.command = name;
        process.startTime = startTimes.at(pid);

        const std::string lowerName = text::lowercasedForMatch(name);
        const bool looksLikeOrbStack = lowerName.find("orbstack") != std::string::npos;
        const bool looksLikeDocker = lowerName.find("docker") != std::string::npos;

        bool lookUpContainer = false;
        if (looksLikeDocker || looksLikeOrbStack) {
            DebugLog::print("🟢 Found OrbStack/Docker process: '" + name + "' on port " + portText);
            DebugLog::print("   Command: " + name);
            DebugLog::print("   PID: " + std::to_string(pid));
            DebugLog::print("   User: " + user);
            DebugLog::print("🔍 Checking Docker container info for port " + portText + "...");
            lookUpContainer = true;
        } else if (ContainerLookup::isDockerPort(number, availability)) {
            DebugLog::print("🟡 Port " + portText + " is managed by Docker (indirect check)");
            DebugLog::print("🔍 Checking Docker container info for port " + portText + "...");
            lookUpContainer = true;
        } else {
            DebugLog::print("⏭️ Skipping Docker check for '" + name + "' on port " + portText);
        }

        if (lookUpContainer) {
            if (std::optional<DockerInfo> container = ContainerLookup::detectDockerContainerByPort(number, availability)) {
                container->isOrbStack = container->isOrbStack || looksLikeOrbStack;
                DebugLog::print("✅ Found container info for port " + portText + ":");
                DebugLog::print("   Container: " + container->containerName);
                DebugLog::print("   Image: " + container->imageName);
                DebugLog::print("   ID: " + container->containerID);
                DebugLog::print(std::string("   OrbStack: ") + (container->isOrbStack ? "true" : "false"));
                process.dockerInfo = std::move(container);
            } else {
                DebugLog::print("❌ No container info found for port " + portText);
            }
        }

        Port port;
        port.number = number;
        port.address = std::move(listener.address.address);
        port.state = "LISTEN";
        port.ipVersion = listener.ipVersion;
        port.processInfo = std::move(process);
        ports.push_back(std::move(port));
    }
    return ports;
}

std::optional<PortScanner::ParsedAddress> PortScanner::parseAddress(std::string_view name)
{
    std::string address;
    std::string_view portText;
    bool isIPv6 = false;

    if (name.find('[') != std::string_view::npos) {
        const std::size_t open = name.find('[');
        const std::size_t close = name.find(']');
        const std::size_t colon = name.rfind(':');
        if (close == std::string_view::npos || colon == std::string_view::npos || close <= open) {
            return std::nullopt;
        }
        address = std::string(name.substr(open + 1, close - open - 1));
        portText = name.substr(colon + 1);
        isIPv6 = true;
    } else {
        const std::size_t colon = name.rfind(':');
        if (colon == std::string_view::npos) {
            return std::nullopt;
        }
        address = std::string(name.substr(0, colon));
        if (address == "*") {
            address = "0.0.0.0";
        }
        portText = name.substr(colon + 1);
    }

    const std::optional<std::int64_t> port = text::parseInt64(portText);
    if (!port) {
        return std::nullopt;
    }
    return ParsedAddress{std::move(address), *port, isIPv6};
}

bool PortScanner::hasLsofEscape(std::string_view name)
{
    for (std::size_t i = 0; i + 1 < name.size(); ++i) {
        const char next = name[i + 1];
        if (name[i] == '\\') {
            if (std::string_view("bfnrt\\").find(next) != std::string_view::npos) {
                return true;
            }
            if (next == 'x' && i + 3 < name.size() && std::isxdigit(static_cast<unsigned char>(name[i + 2])) &&
                std::isxdigit(static_cast<unsigned char>(name[i + 3]))) {
                return true;
            }
        } else if (name[i] == '^' && ((next >= '@' && next <= '_') || next == '?')) {
            return true;
        }
    }
    return false;
}

}  // namespace tidewell
