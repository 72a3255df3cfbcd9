#include "services/ContainerLookup.h"

#include <array>
#include <chrono>
#include <system_error>

#include "services/DebugLog.h"
#include "services/DockerLoginShell.h"
#include "services/ErrorText.h"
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

// The first of the five port patterns that `line` contains.
std::optional<std::string> matchingPortPattern(std::string_view line, const std::string& port)
{
    const std::array<std::string, 5> patterns = {
        "0.0.0.0:" + port + "->", "[::]:" + port + "->", ":" + port + "->", ":" + port + "/tcp", ":" + port + "/udp",
    };
    for (const std::string& pattern : patterns) {
        if (contains(line, pattern)) {
            return pattern;
        }
    }
    return std::nullopt;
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

// A container from a `docker ps` line split into three or more fields.
DockerInfo containerFromPsFields(const std::vector<std::string>& fields, bool isOrbStack)
{
    DockerInfo info;
    info.containerID = text::prefixCharacters(fields[0], 12);
    info.containerName = fields[1];
    info.imageName = upToFirstColon(fields[2]);
    if (fields.size() >= 4) {
        info.portMapping = fields[3];
    }
    info.isOrbStack = isOrbStack;
    return info;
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
    const std::string portText = std::to_string(port);
    if (!contains(output, portText)) {
        return false;
    }
    DebugLog::print("🟨 Port " + portText + " found in docker ps output");
    return true;
}

std::optional<DockerInfo> ContainerLookup::detectDockerContainerByPort(std::int64_t port, DockerAvailability& availability)
{
    DebugLog::print("🔷 detectDockerContainerByPort called for port " + std::to_string(port));
    DebugLog::print("🔷 Trying getDockerContainerInfo...");
    if (std::optional<DockerInfo> info = getDockerContainerInfo(port, availability)) {
        DebugLog::print("🔷 Got info from getDockerContainerInfo");
        return info;
    }
    DebugLog::print("🔷 Trying getOrbStackContainerInfo...");
    std::optional<DockerInfo> info = getOrbStackContainerInfo(port, availability);
    DebugLog::print(info ? "🔷 Got info from getOrbStackContainerInfo" : "🔷 No container info found from either method");
    return info;
}

std::optional<DockerInfo> ContainerLookup::getDockerContainerInfo(std::int64_t port, DockerAvailability& availability)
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
        const std::vector<std::string> lines = SystemCommand::splitLines(*output);
        DebugLog::print("🔸 Docker ps returned " + std::to_string(lines.size()) + " containers");
        for (std::size_t index = 0; index < lines.size(); ++index) {
            const std::string& line = lines[index];
            DebugLog::print("🔸 Container " + std::to_string(index) + ": " + line);
            const std::optional<std::string> pattern = matchingPortPattern(line, portText);
            if (!pattern) {
                DebugLog::print("🔸 ❌ Port " + portText + " not found in this container's ports");
                continue;
            }
            DebugLog::print("🔸 ✅ Line matched pattern: " + *pattern);
            const std::vector<std::string> fields = text::splitDroppingEmpty(line, '|');
            DebugLog::print("🔸 Split into " + std::to_string(fields.size()) + " parts: " + quotedList(fields));
            if (fields.size() <= 2) {
                DebugLog::print("🔸 ❌ Not enough parts in line");
                continue;
            }
            DebugLog::print("🐳 Creating DockerInfo - Container: " + fields[1] + ", Image: " + upToFirstColon(fields[2]) +
                            ", Port: " + portText);
            return containerFromPsFields(fields, isOrbStackInstalled());
        }
        DebugLog::print("🔸 No matching container found for port " + portText);
    }

    // Fallback: a socket on the port held by a Docker or OrbStack process.
    std::string sockets;
    try {
        sockets = SystemCommand::execute("lsof", {"-i", ":" + portText, "-n", "-P"});
    } catch (const SystemCommand::CommandError&) {
        return std::nullopt;
    }
    for (const std::string& line : SystemCommand::splitLines(sockets)) {
        if (contains(line, "docker") || contains(line, "orbstack")) {
            return findContainerByInspect(port, availability);
        }
    }
    return std::nullopt;
}

std::optional<DockerInfo> ContainerLookup::getOrbStackContainerInfo(std::int64_t port, DockerAvailability& availability)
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
    const std::string portText = std::to_string(port);
    for (const std::string& line : SystemCommand::splitLines(output)) {
        if (!matchingPortPattern(line, portText)) {
            continue;
        }
        const std::vector<std::string> fields = text::splitDroppingEmpty(line, '|');
        if (fields.size() <= 2) {
            continue;
        }
        return containerFromPsFields(fields, true);
    }
    return std::nullopt;
}

std::optional<DockerInfo> ContainerLookup::findContainerByInspect(std::int64_t port, DockerAvailability& availability)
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
    const std::string portText = std::to_string(port);
    for (const std::string& id : ids) {
        std::string output;
        try {
            // "--" ends the options: an ID that begins with "-" stays a container ID.
            output = dockerAnswer(
                "docker inspect --format '{{.Id}}|{{.Name}}|{{.Config.Image}}|{{json .NetworkSettings.Ports}}' -- " +
                    shellWord(id),
                availability);
        } catch (const SystemCommand::CommandError&) {
            continue;
        }
        if (!contains(output, portText)) {
            continue;
        }
        const std::vector<std::string> fields = text::splitDroppingEmpty(output, '|');
        if (fields.size() <= 2) {
            continue;
        }
        DockerInfo info;
        info.containerID = text::prefixCharacters(id, 12);
        info.containerName = fields[1].starts_with('/') ? fields[1].substr(1) : fields[1];
        info.imageName = fields[2];
        info.portMapping = ":" + portText;
        info.isOrbStack = isOrbStackInstalled();
        return info;
    }
    return std::nullopt;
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
