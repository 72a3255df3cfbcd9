#include "services/PortScanner.h"

#include <algorithm>
#include <unordered_set>

#include "services/DebugLog.h"
#include "services/ProcessStat.h"
#include "services/Text.h"
#include "services/SystemCommand.h"

namespace tidewell {

namespace {

using text::trimmed;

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
    std::unordered_set<std::string> seenKeys;
    DockerAvailability availability;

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

    std::vector<Port> ports;
    for (const std::string& line : lines) {
        if (line.starts_with("COMMAND")) {
            continue;
        }
        const std::vector<std::string> columns = columnsOf(line);
        if (columns.size() < 9) {
            continue;
        }
        const std::optional<ParsedAddress> parsed = parseAddress(columns[8]);
        if (!parsed) {
            continue;
        }
        const Port::IPVersion ipVersion = parsed->isIPv6 ? Port::IPVersion::ipv6 : Port::IPVersion::ipv4;
        const std::string portText = std::to_string(parsed->port);
        if (!seenKeys.insert(portText + "-" + std::string(toString(ipVersion))).second) {
            continue;
        }

        const std::string& name = columns[0];
        const std::string& user = columns[2];
        const std::int32_t pid = text::parseInt32(columns[1]).value_or(0);
        const std::optional<std::string> path = getProcessPath(pid);

        ProcessInfo process;
        process.pid = pid;
        process.name = name;
        process.path = path;
        process.user = user;
        process.command = name;
        process.isSystemProcess = isSystemProcess(name, path);
        process.startTime = ProcessStat::startTimeOf(pid);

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
        } else if (isDockerPort(parsed->port, availability)) {
            DebugLog::print("🟡 Port " + portText + " is managed by Docker (indirect check)");
            DebugLog::print("🔍 Checking Docker container info for port " + portText + "...");
            lookUpContainer = true;
        } else {
            DebugLog::print("⏭️ Skipping Docker check for '" + name + "' on port " + portText);
        }

        if (lookUpContainer) {
            if (std::optional<DockerInfo> container = detectDockerContainerByPort(parsed->port, availability)) {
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
        port.number = parsed->port;
        port.address = parsed->address;
        port.state = "LISTEN";
        port.ipVersion = ipVersion;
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

std::optional<std::string> PortScanner::getProcessPath(std::int32_t pid)
{
    // `exe` is read from the process's /proc entry: the full path of its executable, where
    // `comm` would give only the first 15 characters of its name.
    std::string path;
    try {
        path = trimmed(SystemCommand::execute("ps", {"-p", std::to_string(pid), "-o", "exe="}));
    } catch (const SystemCommand::CommandError&) {
        return std::nullopt;
    }
    // The placeholder of an executable that cannot be read.
    if (path == "-") {
        return std::nullopt;
    }
    return path;
}

bool PortScanner::isSystemProcess(std::string_view name, const std::optional<std::string>& path)
{
    if (std::find(systemProcessNames.begin(), systemProcessNames.end(), name) != systemProcessNames.end()) {
        return true;
    }
    if (!path) {
        return false;
    }
    return std::any_of(systemPathPrefixes.begin(), systemPathPrefixes.end(),
                       [&](std::string_view prefix) { return path->starts_with(prefix); });
}

}  // namespace tidewell
