#include "services/ContainerLookup.h"

#include <arpa/inet.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <system_error>
#include <vector>

#include <nlohmann/json.hpp>

#include "services/DebugLog.h"
#include "services/DockerLoginShell.h"
#include "services/ErrorText.h"
#include "services/PortScanner.h"
#include "services/ShellWord.h"
#include "services/SystemCommand.h"
#include "services/Text.h"

namespace tidewell {

namespace {

namespace fs = std::filesystem;
using text::trimmed;

using Answer = DockerLoginShell::Answer;

// The answer of a docker line: the scan's login shell's when it runs the line, otherwise that of
// a login shell of its own, within the scan's time limit for a docker query.
Answer ask(std::string_view line, ContainerLookup::DockerAvailability& availability)
{
    if (availability.loginShell) {
        if (std::optional<Answer> answer = availability.loginShell->answer(line)) {
            return std::move(*answer);
        }
    }
    try {
        return SystemCommand::executeInLoginShell(std::string(line), availability.queryTimeLimit);
    } catch (const SystemCommand::CommandError& error) {
        return error;
    }
}

bool isKnownUnavailable(const ContainerLookup::DockerAvailability& availability)
{
    return availability.dockerSearched && !availability.cachedDockerPath;
}

// The output of a docker command line, asked the first time the scan needs it and answered
// from the scan's record every later time; throws the CommandError of a failed run, each time it
// is asked. A query that times out makes docker unavailable for the rest of the scan: after
// that, no docker line runs and every one fails.
const std::string& dockerAnswer(std::string_view line, ContainerLookup::DockerAvailability& availability)
{
    auto found = availability.answers.find(std::string(line));
    if (found == availability.answers.end()) {
        if (isKnownUnavailable(availability)) {
            throw SystemCommand::CommandError::executionFailed("docker is not available");
        }
        found = availability.answers.emplace(std::string(line), ask(line, availability)).first;
        const auto* error = std::get_if<SystemCommand::CommandError>(&found->second);
        if (error != nullptr && error->timedOut()) {
            const auto limit = std::chrono::duration_cast<std::chrono::seconds>(availability.queryTimeLimit);
            DebugLog::print("🔴 Docker did not answer within " + std::to_string(limit.count()) +
                            " s - not available for the rest of this scan");
            availability.dockerSearched = true;
            availability.cachedDockerPath.reset();
        }
    }
    if (const auto* error = std::get_if<SystemCommand::CommandError>(&found->second)) {
        throw *error;
    }
    return std::get<std::string>(found->second);
}

bool contains(std::string_view text, std::string_view part)
{
    return text.find(part) != std::string_view::npos;
}

// One publication of a `docker ps` ports text: "<host address>:<host ports>->", the host ports
// one port or a range ("0.0.0.0:8000-8002->8000-8002/tcp", "[::]:8080->80/tcp", the older
// ":::8080->80/tcp").
struct Publication {
    std::string_view host;   // the address as written, brackets and all
    std::string_view ports;  // "8080" or "8000-8002"
    std::int64_t first = 0;
    std::int64_t last = 0;

    bool isRange() const { return ports.find('-') != std::string_view::npos; }
    bool holds(std::int64_t port) const { return first <= port && port <= last; }
};

// The publications in `text`, in order: a ports column, a whole `docker ps` line or several. Each
// begins after a space, a comma, a "|" or a line break.
std::vector<Publication> publicationsIn(std::string_view text)
{
    const auto number = [](std::string_view digits) -> std::optional<std::int64_t> {
        if (digits.empty() || digits.find_first_not_of("0123456789") != std::string_view::npos) {
            return std::nullopt;
        }
        return text::parseInt64(digits);
    };
    std::vector<Publication> found;
    for (std::size_t arrow = text.find("->"); arrow != std::string_view::npos; arrow = text.find("->", arrow + 2)) {
        const std::size_t separator = arrow == 0 ? std::string_view::npos : text.find_last_of(" ,|\n", arrow - 1);
        const std::size_t start = separator == std::string_view::npos ? 0 : separator + 1;
        const std::string_view published = text.substr(start, arrow - start);
        const std::size_t colon = published.rfind(':');
        if (colon == std::string_view::npos) {
            continue;
        }
        const std::string_view ports = published.substr(colon + 1);
        const std::size_t dash = ports.find('-');
        const std::optional<std::int64_t> first = number(ports.substr(0, dash));
        const std::optional<std::int64_t> last =
            dash == std::string_view::npos ? first : number(ports.substr(dash + 1));
        if (first && last) {
            found.push_back({published.substr(0, colon), ports, *first, *last});
        }
    }
    return found;
}

// A published range of host ports that holds the port: the text ":<first>-<last>->".
std::optional<std::string> publishedRangeHolding(std::string_view text, std::int64_t port)
{
    for (const Publication& publication : publicationsIn(text)) {
        if (publication.isRange() && publication.holds(port)) {
            return ":" + std::string(publication.ports) + "->";
        }
    }
    return std::nullopt;
}

// A host address as the scan and docker write it, made comparable: brackets do not count, nor
// the several ways to write one IPv6 address ("::1", "0:0::1").
struct HostAddress {
    enum class Family { either, ipv4, ipv6 };
    Family family = Family::either;
    // Every address of its family (0.0.0.0, ::), or of both when written as "" or "*".
    bool wildcard = false;
    // The address in its standard form; what was written, for a text that is no numeric address.
    std::string text;
};

HostAddress hostAddressOf(std::string_view written)
{
    if (written.size() >= 2 && written.front() == '[' && written.back() == ']') {
        written = written.substr(1, written.size() - 2);
    }
    HostAddress address;
    address.text = std::string(written);
    if (written.empty() || written == "*") {
        address.wildcard = true;
        return address;
    }
    char standard[INET6_ADDRSTRLEN] = {};
    in_addr ipv4{};
    in6_addr ipv6{};
    if (::inet_pton(AF_INET, address.text.c_str(), &ipv4) == 1) {
        address.family = HostAddress::Family::ipv4;
        address.wildcard = ipv4.s_addr == htonl(INADDR_ANY);
        address.text = ::inet_ntop(AF_INET, &ipv4, standard, sizeof standard);
    } else if (::inet_pton(AF_INET6, address.text.c_str(), &ipv6) == 1) {
        address.family = HostAddress::Family::ipv6;
        address.wildcard = IN6_IS_ADDR_UNSPECIFIED(&ipv6);
        address.text = ::inet_ntop(AF_INET6, &ipv6, standard, sizeof standard);
    } else {
        // A scoped address (fe80::1%eth0) or a name: compared as written.
        address.family = contains(written, ":") ? HostAddress::Family::ipv6 : HostAddress::Family::ipv4;
    }
    return address;
}

// Whether a port published on `published` is reached through a socket listening on `socket`:
// the same address, or every address of the socket's IP version. A socket on every address
// counts as either version: lsof writes both as "*:<port>", so the scan cannot tell them apart.
bool reaches(const HostAddress& published, const HostAddress& socket)
{
    if (published.wildcard) {
        return socket.wildcard || published.family == HostAddress::Family::either || published.family == socket.family;
    }
    return !socket.wildcard && published.family == socket.family && published.text == socket.text;
}

// Whether a ports text of `docker ps` ("127.0.0.1:7000->80/tcp, [::]:8000-8002->8000-8002/tcp",
// or the older ":::7000->80/tcp") publishes the port on a host address that the socket reaches.
bool publishesOn(std::string_view ports, std::int64_t port, const HostAddress& socket)
{
    return std::ranges::any_of(publicationsIn(ports), [&](const Publication& publication) {
        return publication.holds(port) && reaches(hostAddressOf(publication.host), socket);
    });
}

// The first of the five port patterns that `line` contains, else a published range that holds
// the port.
std::optional<std::string> matchingPortPattern(std::string_view line, std::int64_t port)
{
    const std::string portText = std::to_string(port);
    const std::array<std::string, 5> patterns = {
        "0.0.0.0:" + portText + "->", "[::]:" + portText + "->", ":" + portText + "->", ":" + portText + "/tcp",
        ":" + portText + "/udp",
    };
    for (const std::string& pattern : patterns) {
        if (contains(line, pattern)) {
            return pattern;
        }
    }
    return publishedRangeHolding(line, port);
}

// A field up to its first ":" (an image without its tag); a field of colons alone stays.
std::string upToFirstColon(const std::string& field)
{
    const std::vector<std::string> pieces = text::splitDroppingEmpty(field, ':');
    return pieces.empty() ? field : pieces.front();
}

// The fields as a bracketed list of quoted texts: ["a", "b"].
std::string quotedList(const std::vector<std::string>& fields)
{
    std::string out = "[";
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (i > 0) {
            out += ", ";
        }
        out += quotedText(fields[i]);
    }
    return out + "]";
}

// Whether a text is a container ID as docker writes one: 12 to 64 hexadecimal digits.
bool isContainerID(std::string_view id)
{
    return id.size() >= 12 && id.size() <= 64 && id.find_first_not_of("0123456789abcdefABCDEF") == std::string_view::npos;
}

// One line of the container search's `docker ps` read for one port: ID, names, image and
// published ports, separated by "|".
struct ContainerLine {
    // The line made fit to show and to print (text::visibleText).
    std::string text;
    // The first port pattern (or published range) the line contains; nothing when none.
    std::optional<std::string> pattern;
    // The line split on "|", empty pieces dropped; only when a pattern matched.
    std::vector<std::string> fields;
    // The container, when the line has three or more fields and begins with a container ID;
    // `isOrbStack` is left to the caller.
    std::optional<DockerInfo> container;
    // Whether the container publishes the port on the socket's host address.
    bool onSocketAddress = false;
};

ContainerLine readContainerLine(std::string_view line, std::int64_t port, const HostAddress& socket)
{
    ContainerLine read;
    read.text = text::visibleText(line);
    read.pattern = matchingPortPattern(read.text, port);
    if (!read.pattern) {
        return read;
    }
    read.fields = text::splitDroppingEmpty(read.text, '|');
    if (read.fields.size() <= 2 || !isContainerID(read.fields[0])) {
        return read;
    }
    DockerInfo info;
    info.containerID = text::prefixCharacters(read.fields[0], 12);
    info.containerName = read.fields[1];
    info.imageName = upToFirstColon(read.fields[2]);
    if (read.fields.size() >= 4) {
        info.portMapping = read.fields[3];
        read.onSocketAddress = publishesOn(read.fields[3], port, socket);
    }
    read.container = std::move(info);
    return read;
}

// Whether `lsof -i :<port>` lists a socket listening on exactly that port, held by a Docker or
// OrbStack process. Other sockets on the port do not count: a proxy's connection to a
// container's port of the same number, say, while a server of the machine listens on it.
bool containerRuntimeListensOn(std::int64_t port)
{
    std::string sockets;
    try {
        sockets = SystemCommand::execute("lsof", {"-i", ":" + std::to_string(port), "-n", "-P"});
    } catch (const SystemCommand::CommandError&) {
        return false;
    }
    for (const std::string& line : SystemCommand::splitLines(sockets)) {
        const std::optional<PortScanner::LsofRow> row = PortScanner::parseLsofLine(line).row;
        if (row && row->address.port == port && line.ends_with(" (LISTEN)") &&
            (contains(row->command, "docker") || contains(row->command, "orbstack"))) {
            return true;
        }
    }
    return false;
}

// Where the JSON of a container's port bindings ({"80/tcp":[{"HostIp":"0.0.0.0",
// "HostPort":"8080"}],"443/tcp":null}) publishes the port on the host: a binding whose HostPort is
// the port, exactly, and whose HostIp (every address when empty or missing) the socket reaches;
// failing that, one on another address.
enum class Binding { none, elsewhere, onSocketAddress };

Binding hostBindingOf(std::string_view bindingsJson, std::int64_t port, const HostAddress& socket)
{
    const nlohmann::json bindings = nlohmann::json::parse(bindingsJson, nullptr, false);
    if (!bindings.is_object()) {
        return Binding::none;
    }
    Binding found = Binding::none;
    const std::string portText = std::to_string(port);
    for (const auto& [containerPort, hostBindings] : bindings.items()) {
        if (!hostBindings.is_array()) {
            continue;
        }
        for (const nlohmann::json& binding : hostBindings) {
            if (!binding.is_object()) {
                continue;
            }
            const auto hostPort = binding.find("HostPort");
            if (hostPort == binding.end() || !hostPort->is_string() || hostPort->get<std::string>() != portText) {
                continue;
            }
            const auto hostIp = binding.find("HostIp");
            const std::string published = hostIp != binding.end() && hostIp->is_string() ? hostIp->get<std::string>() : "";
            if (reaches(hostAddressOf(published), socket)) {
                return Binding::onSocketAddress;
            }
            found = Binding::elsewhere;
        }
    }
    return found;
}

}  // namespace

std::optional<std::string> ContainerLookup::findDocker(DockerAvailability& availability)
{
    if (availability.dockerSearched) {
        if (availability.cachedDockerPath) {
            DebugLog::print("🔵 Using cached Docker path: " + *availability.cachedDockerPath);
            return availability.cachedDockerPath;
        }
        DebugLog::print("🔴 Docker previously checked - not available");
        return std::nullopt;
    }

    DebugLog::print("🔍 Checking Docker availability...");
    const Answer probe = ask(DockerLoginShell::probeLine, availability);
    if (const auto* output = std::get_if<std::string>(&probe)) {
        const std::string version = trimmed(*output);
        if (version.empty()) {
            DebugLog::print("🔴 Docker command returned empty output");
        } else if (contains(version, "Docker")) {
            DebugLog::print("🟢 Docker is available via shell");
            DebugLog::print("   Version: " + version);
            availability.cachedDockerPath = "docker";
            availability.dockerSearched = true;
            return availability.cachedDockerPath;
        } else {
            DebugLog::print("🔴 Docker command found but unexpected output:");
            DebugLog::print("   Output: " + version);
        }
    } else {
        const auto& error = std::get<SystemCommand::CommandError>(probe);
        DebugLog::print("🔴 Failed to execute docker command");
        DebugLog::print("   Error: " + error.textForm());
        // The diagnostics explain a client that is missing from the login PATH; after a time-out
        // they would only make the scan wait longer (a login shell that hangs hangs them too).
        if (!error.timedOut()) {
            const Answer path = ask(DockerLoginShell::pathLine, availability);
            if (const auto* output = std::get_if<std::string>(&path)) {
                DebugLog::print("   Current PATH: " + trimmed(*output));
            }
            const Answer which = ask(DockerLoginShell::whichLine, availability);
            if (const auto* output = std::get_if<std::string>(&which)) {
                DebugLog::print("   which docker: " + trimmed(*output));
            }
        }
    }
    DebugLog::print("🔴 Docker not available - marking as searched");
    availability.dockerSearched = true;
    return std::nullopt;
}

bool ContainerLookup::isDockerPort(std::int64_t port, DockerAvailability& availability)
{
    if (!findDocker(availability)) {
        DebugLog::print("🔴 Docker not available for port check");
        return false;
    }
    std::string output;
    try {
        output = dockerAnswer(DockerLoginShell::portsLine, availability);
    } catch (const SystemCommand::CommandError&) {
        return false;
    }
    // Any mention leads to the full lookup, which decides; a port inside a published range is
    // mentioned by the range.
    const std::string portText = std::to_string(port);
    if (!contains(output, portText) && !publishedRangeHolding(output, port)) {
        return false;
    }
    DebugLog::print("🟨 Port " + portText + " found in docker ps output");
    return true;
}

std::optional<DockerInfo> ContainerLookup::detectDockerContainerByPort(std::int64_t port, std::string_view address,
                                                                      DockerAvailability& availability)
{
    DebugLog::print("🔷 detectDockerContainerByPort called for port " + std::to_string(port));
    DebugLog::print("🔷 Trying getDockerContainerInfo...");
    if (std::optional<DockerInfo> info = getDockerContainerInfo(port, address, availability)) {
        DebugLog::print("🔷 Got info from getDockerContainerInfo");
        return info;
    }
    DebugLog::print("🔷 Trying getOrbStackContainerInfo...");
    std::optional<DockerInfo> info = getOrbStackContainerInfo(port, address, availability);
    DebugLog::print(info ? "🔷 Got info from getOrbStackContainerInfo" : "🔷 No container info found from either method");
    return info;
}

std::optional<DockerInfo> ContainerLookup::getDockerContainerInfo(std::int64_t port, std::string_view address,
                                                                 DockerAvailability& availability)
{
    if (!findDocker(availability)) {
        DebugLog::print("🔴 Docker not available");
        return std::nullopt;
    }
    const std::string portText = std::to_string(port);

    DebugLog::print("🔸 Running docker ps to find container for port " + portText);
    std::optional<std::string> output;
    try {
        output = dockerAnswer(DockerLoginShell::containersLine, availability);
    } catch (const SystemCommand::CommandError&) {
        DebugLog::print("🔴 Docker ps returned nil");
    }

    if (output) {
        const HostAddress socket = hostAddressOf(address);
        const auto answer = [&](DockerInfo container) {
            DebugLog::print("🐳 Creating DockerInfo - Container: " + container.containerName +
                            ", Image: " + container.imageName + ", Port: " + portText);
            container.isOrbStack = isOrbStackInstalled();
            return container;
        };
        // The first container that publishes the port on another address than the socket's.
        std::optional<DockerInfo> elsewhere;
        const std::vector<std::string> lines = SystemCommand::splitLines(*output);
        DebugLog::print("🔸 Docker ps returned " + std::to_string(lines.size()) + " containers");
        for (std::size_t index = 0; index < lines.size(); ++index) {
            ContainerLine read = readContainerLine(lines[index], port, socket);
            DebugLog::print("🔸 Container " + std::to_string(index) + ": " + read.text);
            if (!read.pattern) {
                DebugLog::print("🔸 ❌ Port " + portText + " not found in this container's ports");
                continue;
            }
            DebugLog::print("🔸 ✅ Line matched pattern: " + *read.pattern);
            DebugLog::print("🔸 Split into " + std::to_string(read.fields.size()) + " parts: " + quotedList(read.fields));
            if (read.fields.size() <= 2) {
                DebugLog::print("🔸 ❌ Not enough parts in line");
                continue;
            }
            if (!read.container) {
                DebugLog::print("🔸 ❌ Not a container ID: " + read.fields[0]);
                continue;
            }
            if (!read.onSocketAddress) {
                DebugLog::print("🔸 ❌ Port " + portText + " not published on " + text::visibleText(address) +
                                " by this container");
                if (!elsewhere) {
                    elsewhere = std::move(read.container);
                }
                continue;
            }
            return answer(std::move(*read.container));
        }
        // A socket on every address may stand for a publication on one (where the listener does
        // not show the published address); one on a single address is that address's alone.
        if (elsewhere && socket.wildcard) {
            DebugLog::print("🔸 No container publishes port " + portText + " on " + text::visibleText(address) +
                            " - taking the first that publishes it");
            return answer(std::move(*elsewhere));
        }
        DebugLog::print("🔸 No matching container found for port " + portText);
    }

    // Fallback: a socket listening on the port, held by a Docker or OrbStack process.
    if (!containerRuntimeListensOn(port)) {
        return std::nullopt;
    }
    return findContainerByInspect(port, address, availability);
}

std::optional<DockerInfo> ContainerLookup::getOrbStackContainerInfo(std::int64_t port, std::string_view address,
                                                                   DockerAvailability& availability)
{
    if (!findDocker(availability)) {
        DebugLog::print("🔴 Docker not available for OrbStack check");
        return std::nullopt;
    }
    std::string output;
    try {
        output = dockerAnswer(DockerLoginShell::containersLine, availability);
    } catch (const SystemCommand::CommandError&) {
        return std::nullopt;
    }
    // The container search's choice: the socket's address first, then, for a socket on every
    // address, the first container that publishes the port at all.
    const HostAddress socket = hostAddressOf(address);
    std::optional<DockerInfo> found;
    for (const std::string& line : SystemCommand::splitLines(output)) {
        ContainerLine read = readContainerLine(line, port, socket);
        if (!read.container) {
            continue;
        }
        if (read.onSocketAddress) {
            found = std::move(read.container);
            break;
        }
        if (!found && socket.wildcard) {
            found = std::move(read.container);
        }
    }
    if (found) {
        found->isOrbStack = true;
    }
    return found;
}

std::optional<DockerInfo> ContainerLookup::findContainerByInspect(std::int64_t port, std::string_view address,
                                                                 DockerAvailability& availability)
{
    if (!findDocker(availability)) {
        DebugLog::print("🔴 Docker not available for inspect");
        return std::nullopt;
    }
    std::vector<std::string> ids;
    try {
        ids = SystemCommand::splitLines(dockerAnswer("docker ps -q", availability));
    } catch (const SystemCommand::CommandError&) {
        return std::nullopt;
    }
    // As in the container search: the first container that publishes the port on the socket's
    // address, else, for a socket on every address, the first that publishes it at all.
    const HostAddress socket = hostAddressOf(address);
    std::optional<DockerInfo> elsewhere;
    for (const std::string& id : ids) {
        // Anything else in the list is no container: it never reaches a command line.
        if (!isContainerID(id)) {
            continue;
        }
        std::string output;
        try {
            // The ID is hexadecimal; quoting it and ending the options first costs nothing.
            output = dockerAnswer(
                "docker inspect --format '{{.Id}}|{{.Name}}|{{.Config.Image}}|{{json .NetworkSettings.Ports}}' -- " +
                    shellWord(id),
                availability);
        } catch (const SystemCommand::CommandError&) {
            continue;
        }
        // ID, name, image, port bindings.
        const std::vector<std::string> fields = text::splitDroppingEmpty(text::visibleText(trimmed(output)), '|');
        const Binding binding = fields.size() < 4 ? Binding::none : hostBindingOf(fields[3], port, socket);
        if (binding == Binding::none || (binding == Binding::elsewhere && (elsewhere || !socket.wildcard))) {
            continue;
        }
        DockerInfo info;
        info.containerID = text::prefixCharacters(id, 12);
        info.containerName = fields[1].starts_with('/') ? fields[1].substr(1) : fields[1];
        info.imageName = fields[2];
        info.portMapping = ":" + std::to_string(port);
        info.isOrbStack = isOrbStackInstalled();
        if (binding == Binding::onSocketAddress) {
            return info;
        }
        elsewhere = std::move(info);
    }
    return elsewhere;
}

bool ContainerLookup::isOrbStackInstalled()
{
    return isOrbStackInstalled("/usr/local/bin/docker", "/Applications/OrbStack.app");
}

bool ContainerLookup::isOrbStackInstalled(const fs::path& dockerClientLink, const fs::path& orbStackApplication)
{
    std::error_code error;
    if (fs::symlink_status(dockerClientLink, error).type() == fs::file_type::symlink && !error) {
        const fs::path destination = fs::read_symlink(dockerClientLink, error);
        if (!error && contains(text::lowercasedForMatch(destination.string()), "orbstack")) {
            return true;
        }
    }
    error.clear();
    return fs::exists(orbStackApplication, error) && !error;
}

}  // namespace tidewell
