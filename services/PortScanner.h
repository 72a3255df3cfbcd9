#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "services/Port.h"
#include "services/SystemCommand.h"

namespace tidewell {

// Finds the listening TCP sockets of this machine with `lsof`, the executable behind each with
// `ps` (ProcessTable), and, for sockets that belong to a Docker or OrbStack container, the container with the
// user's `docker` client (ContainerLookup).
//
// Stateless and never instantiated. Everything blocks while its commands run: call it off the
// GUI thread. A scan keeps its state (the keys it has seen, its DockerAvailability) to itself,
// so any number of scans may run at once on different threads.
class PortScanner {
public:
    PortScanner() = delete;

    // The NAME column of `lsof`, taken apart.
    struct ParsedAddress {
        std::string address;
        std::int64_t port = 0;
        bool isIPv6 = false;

        bool operator==(const ParsedAddress&) const = default;
    };

    // One row of the `lsof` table: the columns the scan reads, checked.
    struct LsofRow {
        std::string command;    // COMMAND, made visible (text::visibleText), lsof's escapes kept
        std::int32_t pid = 0;   // PID, a positive number
        std::string user;       // USER, made visible
        ParsedAddress address;  // NAME, with a port from 1 to 65535

        bool operator==(const LsofRow&) const = default;
    };

    // What one line of the `lsof` table gives: its row, or none and, for a line that lists a
    // socket whose port or PID cannot be right, the debug line that says so. The heading, a line
    // of fewer than 9 columns and a NAME without a port are skipped without a word.
    struct LsofLine {
        std::optional<LsofRow> row;
        std::string skipped;

        bool operator==(const LsofLine&) const = default;
    };

    // The arguments of the one `lsof` run of a scan: listening TCP sockets, numeric addresses
    // and ports.
    static constexpr std::array<std::string_view, 4> lsofArguments = {"-iTCP", "-sTCP:LISTEN", "-n", "-P"};

    // One full scan: every listening TCP socket, first `lsof` line of each port number and IP
    // version, in `lsof` order. Throws the SystemCommand::CommandError of a failed `lsof` run;
    // `lsof` finding nothing (status 1 with no complaint of its own) gives an empty list.
    static std::vector<Port> scanPorts();
    // The same scan with another time limit for each docker query.
    static std::vector<Port> scanPortsWithDockerLimit(std::chrono::milliseconds dockerQueryLimit);

    // "*:3000" -> 0.0.0.0, 3000, IPv4; "[::1]:8080" -> ::1, 8080, IPv6; nothing when the text
    // has no usable port.
    static std::optional<ParsedAddress> parseAddress(std::string_view name);

    // Takes one line of the `lsof` table apart.
    static LsofLine parseLsofLine(std::string_view line);

    // Whether a COMMAND column of `lsof` holds one of lsof's escapes for a character it does not
    // print as itself: \xNN, \b, \f, \n, \r, \t, \\ or ^X.
    static bool hasLsofEscape(std::string_view name);
};

}  // namespace tidewell
