#include "services/PortScanner.h"

#include <algorithm>
#include <cctype>
#include <unordered_map>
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

// The output of the scan's `lsof`; empty when nothing listens. Throws the CommandError of any
// other failure.
std::string listeningSockets()
{
    try {
        return SystemCommand::execute("lsof", lsofArgumentList());
    } catch (const SystemCommand::CommandError& error) {
        if (!isNothingFoundByLsof(error)) {
            throw;
        }
        // Nothing listens: that is an empty list, not a failed scan.
        return {};
    }
}

// The first row of each port number and IP version, in lsof order.
std::vector<PortScanner::LsofRow> firstRowOfEachPort(const std::vector<std::string>& lines)
{
    std::unordered_set<std::string> seenKeys;
    std::vector<PortScanner::LsofRow> rows;
    for (const std::string& line : lines) {
        PortScanner::LsofLine parsed = PortScanner::parseLsofLine(line);
        if (!parsed.skipped.empty()) {
            DebugLog::print(parsed.skipped);
        }
        if (!parsed.row) {
            continue;
        }
        const Port::IPVersion version = parsed.row->address.isIPv6 ? Port::IPVersion::ipv6 : Port::IPVersion::ipv4;
        if (seenKeys.insert(std::to_string(parsed.row->address.port) + "-" + std::string(toString(version))).second) {
            rows.push_back(std::move(*parsed.row));
        }
    }
    return rows;
}

// What the system tells of the processes behind the rows: one `ps` for all of them, however
// many ports a process holds, and each one's start time. The start times are read right away:
// the container lookups after this may take seconds, in which a process may end and its PID go
// to another.
struct ProcessFacts {
    std::unordered_map<std::int32_t, ProcessTable::ProcessDetails> details;
    std::unordered_map<std::int32_t, std::optional<std::uint64_t>> startTimes;
};

ProcessFacts readProcessFacts(const std::vector<PortScanner::LsofRow>& rows)
{
    ProcessFacts facts;
    std::vector<std::int32_t> pids;
    pids.reserve(rows.size());
    for (const PortScanner::LsofRow& row : rows) {
        pids.push_back(row.pid);
        if (!facts.startTimes.contains(row.pid)) {
            facts.startTimes.emplace(row.pid, ProcessStat::startTimeOf(row.pid));
        }
    }
    facts.details = ProcessTable::getProcessDetails(pids);
    return facts;
}

ProcessInfo processOf(const PortScanner::LsofRow& row, const ProcessFacts& facts)
{
    const auto found = facts.details.find(row.pid);
    const std::optional<std::string> path = found != facts.details.end() ? found->second.path : std::nullopt;
    // lsof writes characters it does not print as itself as escapes (a space as "\x20"),
    // and may cut a character in two; the system's own name holds the real characters.
    // Names without escapes stay as lsof gives them.
    const std::string& name =
        PortScanner::hasLsofEscape(row.command) && found != facts.details.end() ? found->second.name : row.command;

    ProcessInfo process;
    process.pid = row.pid;
    process.name = name;
    process.isSystemProcess = isSystemProcess(name, path);
    process.path = path;
    process.user = row.user;
    process.command = name;
    process.startTime = facts.startTimes.at(row.pid);
    return process;
}

// Whether the port's container is to be looked up: its process looks like Docker or OrbStack,
// or `docker ps` mentions the port.
bool mayBelongToAContainer(const ProcessInfo& process, bool looksLikeContainerRuntime, std::int64_t port,
                           ContainerLookup::DockerAvailability& availability)
{
    const std::string portText = std::to_string(port);
    if (looksLikeContainerRuntime) {
        DebugLog::print("🟢 Found OrbStack/Docker process: '" + process.name + "' on port " + portText);
        DebugLog::print("   Command: " + process.name);
        DebugLog::print("   PID: " + std::to_string(process.pid));
        DebugLog::print("   User: " + process.user);
        DebugLog::print("🔍 Checking Docker container info for port " + portText + "...");
        return true;
    }
    if (ContainerLookup::isDockerPort(port, availability)) {
        DebugLog::print("🟡 Port " + portText + " is managed by Docker (indirect check)");
        DebugLog::print("🔍 Checking Docker container info for port " + portText + "...");
        return true;
    }
    DebugLog::print("⏭️ Skipping Docker check for '" + process.name + "' on port " + portText);
    return false;
}

// Looks up the container behind the socket on the port and address, when there may be one, into
// the process's record.
void addContainer(ProcessInfo& process, std::int64_t port, std::string_view address,
                  ContainerLookup::DockerAvailability& availability)
{
    const std::string portText = std::to_string(port);
    const std::string lowerName = text::lowercasedForMatch(process.name);
    const bool looksLikeOrbStack = lowerName.find("orbstack") != std::string::npos;
    const bool looksLikeDocker = lowerName.find("docker") != std::string::npos;
    if (!mayBelongToAContainer(process, looksLikeDocker || looksLikeOrbStack, port, availability)) {
        return;
    }
    std::optional<DockerInfo> container = ContainerLookup::detectDockerContainerByPort(port, address, availability);
    if (!container) {
        DebugLog::print("❌ No container info found for port " + portText);
        return;
    }
    container->isOrbStack = container->isOrbStack || looksLikeOrbStack;
    DebugLog::print("✅ Found container info for port " + portText + ":");
    DebugLog::print("   Container: " + container->containerName);
    DebugLog::print("   Image: " + container->imageName);
    DebugLog::print("   ID: " + container->containerID);
    DebugLog::print(std::string("   OrbStack: ") + (container->isOrbStack ? "true" : "false"));
    process.dockerInfo = std::move(container);
}

Port portOf(const PortScanner::LsofRow& row, const ProcessFacts& facts, ContainerLookup::DockerAvailability& availability)
{
    ProcessInfo process = processOf(row, facts);
    addContainer(process, row.address.port, row.address.address, availability);
    Port port;
    port.number = row.address.port;
    port.address = row.address.address;
    port.state = "LISTEN";
    port.ipVersion = row.address.isIPv6 ? Port::IPVersion::ipv6 : Port::IPVersion::ipv4;
    port.processInfo = std::move(process);
    return port;
}

}  // namespace

std::vector<Port> PortScanner::scanPorts()
{
    return scanPortsWithDockerLimit(ContainerLookup::dockerQueryTimeLimit);
}

std::vector<Port> PortScanner::scanPortsWithDockerLimit(std::chrono::milliseconds dockerQueryLimit)
{
    ContainerLookup::DockerAvailability availability;
    availability.queryTimeLimit = dockerQueryLimit;
    // The docker lines that every scan asks need nothing from lsof and ps: their login shell,
    // often the slowest part of a scan, runs beside them. It goes with the scan.
    availability.loginShell = DockerLoginShell::start(dockerQueryLimit);

    DebugLog::print("🔵 ===== STARTING PORT SCAN =====");
    const std::vector<std::string> lines = SystemCommand::splitLines(listeningSockets());
    DebugLog::print("🔵 Found " + std::to_string(lines.size()) + " lines from lsof");

    const std::vector<LsofRow> rows = firstRowOfEachPort(lines);
    const ProcessFacts facts = readProcessFacts(rows);
    std::vector<Port> ports;
    ports.reserve(rows.size());
    for (const LsofRow& row : rows) {
        ports.push_back(portOf(row, facts, availability));
    }
    return ports;
}

PortScanner::LsofLine PortScanner::parseLsofLine(std::string_view line)
{
    if (line.starts_with("COMMAND")) {
        return {};
    }
    const std::vector<std::string> columns = columnsOf(line);
    if (columns.size() < 9) {
        return {};
    }
    std::optional<ParsedAddress> address = parseAddress(columns[8]);
    if (!address) {
        return {};
    }
    if (address->port < 1 || address->port > 65535) {
        return {std::nullopt, "⏭️ Skipping lsof line: port " + std::to_string(address->port) + " is out of range"};
    }
    const std::optional<std::int32_t> pid = text::parseInt32(columns[1]);
    if (!pid || *pid < 1) {
        return {std::nullopt, "⏭️ Skipping lsof line: PID " + text::visibleText(columns[1]) + " is not a positive number"};
    }
    return {LsofRow{text::visibleText(columns[0]), *pid, text::visibleText(columns[2]), std::move(*address)}, {}};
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
