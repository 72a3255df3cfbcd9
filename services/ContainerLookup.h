#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "services/Port.h"
#include "services/SystemCommand.h"

namespace tidewell {

class DockerLoginShell;

// Which Docker or OrbStack container publishes a port, asked of the user's `docker` client (run
// through a login shell). The scan looks up the container of each port it lists here.
//
// Stateless and never instantiated; none of the lookups throws. Each blocks while its commands
// run: call it off the GUI thread. Everything a scan learns is kept in its DockerAvailability,
// so lookups of different scans may run at once on different threads.
class ContainerLookup {
public:
    ContainerLookup() = delete;

    // How long a read-only docker query (`docker --version`, `docker ps`, `docker inspect`) may
    // take. A daemon that hangs makes every query hang; after the first time-out, the scan
    // treats docker as unavailable for the rest of its run.
    static constexpr std::chrono::milliseconds dockerQueryTimeLimit = std::chrono::seconds(10);

    // What one scan knows about the `docker` client. Created empty by the scan, handed by
    // reference to every container lookup of that scan, never shared with another scan.
    // States: not probed (false, empty), available (true, "docker"), unavailable (true, empty).
    struct DockerAvailability {
        bool dockerSearched = false;
        std::optional<std::string> cachedDockerPath;
        // The answer of each docker command line this scan has run: its output, or how it
        // failed. A line runs once per scan; every later lookup of the scan reads its answer
        // here, so a scan's cost does not grow with its ports. Once docker is unavailable, no
        // further line runs.
        std::map<std::string, std::variant<std::string, SystemCommand::CommandError>> answers;
        // How long each docker line may take.
        std::chrono::milliseconds queryTimeLimit = dockerQueryTimeLimit;
        // The login shell that the scan starts for the docker lines every scan asks first (see
        // DockerLoginShell). A line it does not run, or any line when there is none, runs in a
        // login shell of its own.
        std::shared_ptr<DockerLoginShell> loginShell;
    };

    // Probes the `docker` client once per record: "docker" when it answers, else nothing.
    static std::optional<std::string> findDocker(DockerAvailability& availability);

    // Whether `docker ps` mentions the port number anywhere in its ports column, or publishes a
    // range that holds it.
    static bool isDockerPort(std::int64_t port, DockerAvailability& availability);

    // The lookups below find the container behind one listening socket: its port, and the host
    // address it listens on as the scan gives it ("127.0.0.1", "::1", "0.0.0.0" or "::" for
    // every address). Two containers may publish one port on two addresses, so the address
    // decides: a container that publishes the port on an explicit host address answers only a
    // socket on that address; one that publishes it on every address (0.0.0.0, [::], :::, or an
    // empty HostIp) answers a socket of that IP version. A socket on every address that no
    // container publishes that way takes the first container that publishes the port at all; a
    // socket on an explicit address that no container publishes there gets none.

    // The container that publishes the port: the container search, then the OrbStack search.
    static std::optional<DockerInfo> detectDockerContainerByPort(std::int64_t port, std::string_view address,
                                                                 DockerAvailability& availability);

    // The container search over `docker ps` (a published range counts for each port in it),
    // falling back, when a Docker or OrbStack process listens on the port, to `docker inspect`.
    // A line whose first field is not a container ID (12 to 64 hexadecimal digits) names none.
    static std::optional<DockerInfo> getDockerContainerInfo(std::int64_t port, std::string_view address,
                                                            DockerAvailability& availability);

    // The container search's `docker ps` answer searched again, silently; a container it finds
    // is marked as OrbStack's.
    static std::optional<DockerInfo> getOrbStackContainerInfo(std::int64_t port, std::string_view address,
                                                              DockerAvailability& availability);

    // `docker inspect` of each running container until one publishes the port on the host (a
    // HostPort of its port bindings is the port, its HostIp the address). IDs that are not
    // container IDs are passed over.
    static std::optional<DockerInfo> findContainerByInspect(std::int64_t port, std::string_view address,
                                                            DockerAvailability& availability);

    // Whether OrbStack provides the `docker` client (/usr/local/bin/docker links into it) or
    // its application is installed (/Applications/OrbStack.app).
    static bool isOrbStackInstalled();
    // The same test against other locations.
    static bool isOrbStackInstalled(const std::filesystem::path& dockerClientLink,
                                    const std::filesystem::path& orbStackApplication);
};

}  // namespace tidewell
