/*
 * Checks the container lookup against scripted commands: AnsweringTools supplies fake docker and
 * lsof answers by key, captureLines collects the printed diagnostics, and each test compares the
 * returned DockerInfo, the printed lines and the exact commands run. The DockerAvailability record
 * is the shared state. findDocker fills it once, every later search reads its cached path, and a
 * time-out clears that path for the rest of the scan. A test therefore either probes first or
 * starts from availableRecord. The searches try docker ps first, then fall back to lsof and a
 * docker inspect per container.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "PortScanFixture.h"
#include "services/ContainerLookup.h"
#include "services/PortScanner.h"

namespace tidewell {
namespace {

using test::AnsweringTools;
using test::captureLines;
using test::dockerVersion;
using test::lsofHeading;
using test::lsofLine;

// The exact command line the container search is expected to run; the fallback and detection tests
// compare tools.calls() against it, so a change in the format string must be mirrored here.
const std::string containerSearch = "docker ps --format {{.ID}}|{{.Names}}|{{.Image}}|{{.Ports}}";
// A logged `docker inspect` of one container.
std::string inspectCall(const std::string& id)
{
    // The ID follows "--", so in the expected call it is an argument and not an option; the
    // inspection tests compare the logged call with this text character for character.
    return "docker inspect --format {{.Id}}|{{.Name}}|{{.Config.Image}}|{{json .NetworkSettings.Ports}} -- " + id;
}
// The closing line of every failed probe; each failing case of the probe table ends with it.
const std::string markedSearched = "🔴 Docker not available - marking as searched";
// A socket listening on every IPv4 address, as lsof shows "*:<port>".
const std::string anyAddress = "0.0.0.0";

// ---------------------------------------------------------------- probe

TEST(ContainerLookupProbe, AnswersOncePerRecordWithItsDiagnostics)
{
    // One probe scenario: whether a docker client sits on PATH, what `docker --version` prints and
    // its exit status, the lines the first probe must print, and whether docker counts as
    // available.
    struct Case {
        std::string label;
        bool dockerOnPath;
        std::string out;
        int status;
        std::vector<std::string> lines;  // "%PATH%" / "%BIN%" stand for the login PATH / fake folder
        bool available;
    };
    // Only a real-looking version line counts. Whitespace-only output and a "docker version" text
    // of another shape both make docker unavailable. A nonzero status, or no client at all, prints
    // the error and PATH diagnostics, and adds the "which docker" line only when a client exists
    // to be found.
    const Case cases[] = {
        {"available", true, dockerVersion, 0,
         {"🔍 Checking Docker availability...", "🟢 Docker is available via shell",
          "   Version: Docker version 24.0.7, build afdd53b"},
         true},
        {"empty output", true, " \n\t\n", 0,
         {"🔍 Checking Docker availability...", "🔴 Docker command returned empty output", markedSearched}, false},
        {"unexpected output", true, "docker version 1.0 (not the real one)\n", 0,
         {"🔍 Checking Docker availability...", "🔴 Docker command found but unexpected output:",
          "   Output: docker version 1.0 (not the real one)", markedSearched},
         false},
        {"client fails", true, "Cannot connect\n", 1,
         {"🔍 Checking Docker availability...", "🔴 Failed to execute docker command", "   Error: executionFailed(\"\")",
          "   Current PATH: %PATH%", "   which docker: %BIN%/docker", markedSearched},
         false},
        {"no client", false, "", 0,
         {"🔍 Checking Docker availability...", "🔴 Failed to execute docker command", "   Error: executionFailed(\"\")",
          "   Current PATH: %PATH%", markedSearched},
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // With false the fake folder holds no docker client, so the probe cannot run it and the
        // log records no docker call.
        AnsweringTools tools(c.dockerOnPath);
        // The "version" key answers `docker --version` with the case's output and status.
        tools.answer("version", c.out, c.status);
        std::vector<std::string> expected;
        for (std::string line : c.lines) {
            // The length 6 is that of "%PATH%" and 5 that of "%BIN%". For example, "   which
            // docker: %BIN%/docker" becomes the fake folder's path followed by "/docker".
            if (auto at = line.find("%PATH%"); at != std::string::npos) {
                line.replace(at, 6, tools.loginPath());
            }
            if (auto at = line.find("%BIN%"); at != std::string::npos) {
                line.replace(at, 5, tools.bin().string());
            }
            expected.push_back(line);
        }

        // A default record has not been searched and caches no path, so the first findDocker call
        // must probe.
        ContainerLookup::DockerAvailability record;
        std::optional<std::string> first;
        std::optional<std::string> second;
        EXPECT_EQ(captureLines([&] { first = ContainerLookup::findDocker(record); }), expected);
        // A second call on the same record must not probe again; the test expects it to print a
        // single line.
        const auto again = captureLines([&] { second = ContainerLookup::findDocker(record); });

        // A successful probe yields the bare command name "docker", not the client's full path.
        EXPECT_EQ(first, c.available ? std::optional<std::string>("docker") : std::nullopt);
        EXPECT_EQ(second, first);
        EXPECT_TRUE(record.dockerSearched);
        // The cached path equals the first result, nullopt on failure. Later searches can thus
        // tell a record searched without success (dockerSearched true, no path) from one never
        // searched.
        EXPECT_EQ(record.cachedDockerPath, first);
        EXPECT_EQ(again, std::vector<std::string>{c.available ? "🔵 Using cached Docker path: docker"
                                                              : "🔴 Docker previously checked - not available"});
        // Counts the `docker --version` runs in the log. With no client on PATH nothing is run, so
        // the expected count stays 0 in that case.
        const auto versionCalls = [&] {
            const auto calls = tools.callsOf("docker");
            return std::count(calls.begin(), calls.end(), "docker --version");
        };
        // One probe run despite two findDocker calls shows the second call was answered from the
        // record.
        EXPECT_EQ(versionCalls(), c.dockerOnPath ? 1 : 0);

        // A new record (a new scan) probes again.
        ContainerLookup::DockerAvailability fresh;
        // A fresh record triggers a second run, so the cache lives in the record and not across
        // records.
        captureLines([&] { ContainerLookup::findDocker(fresh); });
        EXPECT_EQ(versionCalls(), c.dockerOnPath ? 2 : 0);
    }
}

// ---------------------------------------------------------------- indirect check

TEST(ContainerLookupIndirectCheck, PlainSubstringOfThePortsOutput)
{
    // One indirect check: the port asked, the exit status of `docker ps --format {{.Ports}}`, and
    // whether isDockerPort should report the port.
    struct Case {
        std::int64_t port;
        int status;
        bool expected;
    };
    // 7001 lies in a published range.
    const Case cases[] = {{80, 0, true},  {8080, 0, true}, {8, 0, true},     {443, 0, false},
                          {80, 1, false}, {7001, 0, true}, {7003, 0, false}};
    // 80 and 8 are found as text in "8080". 7001 does not appear in the text, but it lies inside
    // 7000-7002, while 7003 falls outside. A nonzero status of docker ps makes even 80 unreported.
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.port) + " status " + std::to_string(c.status));
        AnsweringTools tools;
        tools.answer("version", dockerVersion);
        // The "ports" key answers the ports-only docker ps run, whose call is "docker ps --format
        // {{.Ports}}" in the time-limit test.
        tools.answer("ports", "0.0.0.0:8080->80/tcp\n0.0.0.0:7000-7002->7000-7002/tcp\n", c.status);
        ContainerLookup::DockerAvailability record;
        // The probe runs first, so isDockerPort finds the cached path and prints only "Using
        // cached Docker path" before any match line.
        captureLines([&] { ContainerLookup::findDocker(record); });

        // result starts opposite to the expected value, so a call that never assigned it fails the
        // check.
        bool result = !c.expected;
        const auto lines = captureLines([&] { result = ContainerLookup::isDockerPort(c.port, record); });
        EXPECT_EQ(result, c.expected);
        std::vector<std::string> expected{"🔵 Using cached Docker path: docker"};
        if (c.expected) {
            expected.push_back("🟨 Port " + std::to_string(c.port) + " found in docker ps output");
        }
        EXPECT_EQ(lines, expected);
    }

    // Without a client the probe fails. isDockerPort then prints the cached-failure line and its
    // own refusal, and returns false without running docker.
    AnsweringTools tools(false);
    ContainerLookup::DockerAvailability record;
    captureLines([&] { ContainerLookup::findDocker(record); });
    EXPECT_EQ(captureLines([&] { EXPECT_FALSE(ContainerLookup::isDockerPort(80, record)); }),
              (std::vector<std::string>{"🔴 Docker previously checked - not available",
                                        "🔴 Docker not available for port check"}));
}

// ---------------------------------------------------------------- container search

ContainerLookup::DockerAvailability availableRecord()
{
    // A record that looks already probed and available, so the searches skip `docker --version`;
    // tests built on it register no "version" answer.
    ContainerLookup::DockerAvailability record;
    record.dockerSearched = true;
    record.cachedDockerPath = "docker";
    return record;
}

// The port-mapping patterns are tried in a fixed order. The first pattern found anywhere in the
// line wins, even where a later pattern occurs earlier in the text.
TEST(ContainerLookupSearch, FirstOfTheFivePatternsInOrder)
{
    struct Case {
        std::string ports;
        std::string pattern;
    };
    const Case cases[] = {
        {"127.0.0.1:5432->5432/tcp, 0.0.0.0:5432->5432/tcp", "0.0.0.0:5432->"},
        {"[::]:5432->5432/tcp, 127.0.0.1:5432->5432/tcp", "[::]:5432->"},
        {"127.0.0.1:5432->5432/tcp", ":5432->"},
        {"0.0.0.0:1->2/tcp, x:5432/udp, y:5432/tcp", ":5432/tcp"},
        {"x:5432/udp", ":5432/udp"},
        // Then a published range that holds the port, in either client's text.
        {"0.0.0.0:5430-5439->5430-5439/tcp, [::]:5430-5439->5430-5439/tcp", ":5430-5439->"},
        {"0.0.0.0:5500->5500/tcp, :::5432-5433->6432-6433/tcp", ":5432-5433->"},
        {"127.0.0.1:5400-5432->80-112/udp", ":5400-5432->"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ports);
        AnsweringTools tools;
        // The "containers" key answers the ID|Names|Image|Ports docker ps run with one line.
        tools.answer("containers", "abcdef012345|db|postgres|" + c.ports + "\n");
        auto record = availableRecord();
        std::optional<DockerInfo> info;
        const auto lines = captureLines([&] { info = ContainerLookup::getDockerContainerInfo(5432, anyAddress, record); });
        ASSERT_TRUE(info.has_value());
        // portMapping keeps the whole ports field, not just the matched pattern.
        EXPECT_EQ(info->portMapping, c.ports);
        ASSERT_GE(lines.size(), 5u);
        // lines[0] to lines[3] are the cached-path, running, count and "Container 0" lines, so the
        // match line is the fifth.
        EXPECT_EQ(lines[4], "🔸 ✅ Line matched pattern: " + c.pattern);
    }
}

TEST(ContainerLookupSearch, FieldRules)
{
    // The expected DockerInfo of a docker ps match carries whether the machine running the test
    // has OrbStack installed, so the cases read it rather than fix a value.
    const bool orb = ContainerLookup::isOrbStackInstalled();
    struct Case {
        std::string label;
        std::string output;
        std::int64_t port;
        DockerInfo expected;
    };
    // Rules shown by the cases: the ID is cut to 12 characters; empty fields are dropped before
    // the fields are counted, and a fifth field is ignored; three fields give no port mapping. The
    // image keeps its text up to the first colon, so "registry.local:5000/pg:16" gives
    // "registry.local". A leading colon goes, so ":latest" gives "latest", and an image of colons
    // only stays as it is. The line matches on its whole text, so a pattern in the name field
    // counts.
    const Case cases[] = {
        {"tag dropped, 12-character ID", "0123456789abcdef|web|nginx:1.25|0.0.0.0:8080->80/tcp\n", 8080,
         {"0123456789ab", "web", "nginx", "0.0.0.0:8080->80/tcp", orb}},
        {"registry port cut, fifth field ignored, ID of 12 whole",
         "ABCDEF012345|db|registry.local:5000/pg:16|[::]:5432->5432/tcp|extra\n", 5432,
         {"ABCDEF012345", "db", "registry.local", "[::]:5432->5432/tcp", orb}},
        {"three fields: no port mapping; a pattern in the name field counts", "abcdef012345|db:5432/tcp|img:1\n", 5432,
         {"abcdef012345", "db:5432/tcp", "img", std::nullopt, orb}},
        {"an image of colons stays", "abcdef012345|odd|:::|x:9000/tcp\n", 9000,
         {"abcdef012345", "odd", ":::", "x:9000/tcp", orb}},
        {"empty fields dropped, leading colon", "abcdef012345||web||:latest|0.0.0.0:81->81/tcp\n", 81,
         {"abcdef012345", "web", "latest", "0.0.0.0:81->81/tcp", orb}},
        // Names come as names from ps do: control characters and separators made visible.
        {"names made visible", "abcdef012345|w\teb\x1b\u2028|ng" + std::string(1, '\0') + "inx:1|0.0.0.0:81->81/tcp\n", 81,
         {"abcdef012345", "w\u2409eb\u241b\ufffd", "ng\u2400inx", "0.0.0.0:81->81/tcp", orb}},
    };
    // Each case runs both the docker and the OrbStack search against the same single docker ps
    // answer.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        AnsweringTools tools;
        tools.answer("containers", c.output);
        auto record = availableRecord();
        std::optional<DockerInfo> info;
        captureLines([&] { info = ContainerLookup::getDockerContainerInfo(c.port, anyAddress, record); });
        EXPECT_EQ(info, c.expected);

        // The OrbStack search reads the same fields and marks the container as OrbStack's.
        DockerInfo orbStack = c.expected;
        // The OrbStack search returns the same fields, with isOrbStack set to true whatever the
        // installation check says.
        orbStack.isOrbStack = true;
        std::vector<std::string> lines;
        lines = captureLines([&] { info = ContainerLookup::getOrbStackContainerInfo(c.port, anyAddress, record); });
        EXPECT_EQ(info, orbStack);
        // The OrbStack search prints nothing of its own beyond the cached-path line.
        EXPECT_EQ(lines, std::vector<std::string>{"🔵 Using cached Docker path: docker"});
    }
}

// A line is skipped when it has fewer than four fields, does not hold the port, or has an ID that
// is not 12 to 64 hexadecimal digits; the search goes on to the next line.
TEST(ContainerLookupSearch, SkipsLinesWithTooFewFieldsOrNoContainerID)
{
    // An ID that is not 12 to 64 hexadecimal digits names no container: one with a direction
    // mark would reorder the sentence that names it.
    AnsweringTools tools;
    // In order: a two-field line, a line publishing another port, an ID followed by a direction
    // mark, a three-digit ID, and the one valid line, which is fifth of the 5 that docker ps
    // "returned".
    tools.answer("containers", "abc|0.0.0.0:8080->80/tcp\nother|api|node:20|0.0.0.0:9090->9090/tcp\n"
                               "0123456789ab\u202e|evil|x|0.0.0.0:8080->80/tcp\nabc|short|x|0.0.0.0:8080->80/tcp\n"
                               "fff000000000|web|nginx|0.0.0.0:8080->80/tcp\n");
    auto record = availableRecord();
    std::optional<DockerInfo> info;
    const auto lines = captureLines([&] { info = ContainerLookup::getDockerContainerInfo(8080, anyAddress, record); });
    EXPECT_EQ(lines, (std::vector<std::string>{
                         "🔵 Using cached Docker path: docker",
                         "🔸 Running docker ps to find container for port 8080",
                         "🔸 Docker ps returned 5 containers",
                         "🔸 Container 0: abc|0.0.0.0:8080->80/tcp",
                         "🔸 ✅ Line matched pattern: 0.0.0.0:8080->",
                         "🔸 Split into 2 parts: [\"abc\", \"0.0.0.0:8080->80/tcp\"]",
                         "🔸 ❌ Not enough parts in line",
                         "🔸 Container 1: other|api|node:20|0.0.0.0:9090->9090/tcp",
                         "🔸 ❌ Port 8080 not found in this container's ports",
                         "🔸 Container 2: 0123456789ab\u202e|evil|x|0.0.0.0:8080->80/tcp",
                         "🔸 ✅ Line matched pattern: 0.0.0.0:8080->",
                         "🔸 Split into 4 parts: [\"0123456789ab\u202e\", \"evil\", \"x\", \"0.0.0.0:8080->80/tcp\"]",
                         "🔸 ❌ Not a container ID: 0123456789ab\u202e",
                         "🔸 Container 3: abc|short|x|0.0.0.0:8080->80/tcp",
                         "🔸 ✅ Line matched pattern: 0.0.0.0:8080->",
                         "🔸 Split into 4 parts: [\"abc\", \"short\", \"x\", \"0.0.0.0:8080->80/tcp\"]",
                         "🔸 ❌ Not a container ID: abc",
                         "🔸 Container 4: fff000000000|web|nginx|0.0.0.0:8080->80/tcp",
                         "🔸 ✅ Line matched pattern: 0.0.0.0:8080->",
                         "🔸 Split into 4 parts: [\"fff000000000\", \"web\", \"nginx\", \"0.0.0.0:8080->80/tcp\"]",
                         "🐳 Creating DockerInfo - Container: web, Image: nginx, Port: 8080",
                     }));
    ASSERT_TRUE(info.has_value());
    // The 12-digit ID comes back whole; cutting to 12 changes nothing here.
    EXPECT_EQ(info->containerID, "fff000000000");

    // The OrbStack search skips those lines silently too.
    std::vector<std::string> orbStackLines = captureLines([&] { info = ContainerLookup::getOrbStackContainerInfo(8080, anyAddress, record); });
    ASSERT_TRUE(info.has_value());
    EXPECT_EQ(info->containerID, "fff000000000");
    EXPECT_EQ(orbStackLines, std::vector<std::string>{"🔵 Using cached Docker path: docker"});
}

// A record searched without success ends all three searches at once, with no fallback.
TEST(ContainerLookupSearch, UnavailableClientEndsWithoutFallback)
{
    AnsweringTools tools;
    // The lsof answer is registered even though no search should use it, so a fallback that did
    // run would show up in tools.calls().
    tools.answer("sockets-8080", lsofHeading + lsofLine("docker-pr", "1", "root", "IPv4", "*:8080"));
    ContainerLookup::DockerAvailability record;
    record.dockerSearched = true;
    const std::pair<std::string, std::function<std::optional<DockerInfo>()>> finders[] = {
        {"🔴 Docker not available", [&] { return ContainerLookup::getDockerContainerInfo(8080, anyAddress, record); }},
        {"🔴 Docker not available for OrbStack check", [&] { return ContainerLookup::getOrbStackContainerInfo(8080, anyAddress, record); }},
        {"🔴 Docker not available for inspect", [&] { return ContainerLookup::findContainerByInspect(8080, anyAddress, record); }},
    };
    for (const auto& [line, finder] : finders) {
        std::optional<DockerInfo> info;
        EXPECT_EQ(captureLines([&] { info = finder(); }),
                  (std::vector<std::string>{"🔴 Docker previously checked - not available", line}));
        EXPECT_FALSE(info.has_value());
    }
    // Not even lsof runs: the check of the record comes before any command.
    EXPECT_TRUE(tools.calls().empty());
}

// ---------------------------------------------------------------- fallback and inspection

const std::string idA = std::string(64, 'a');
// Full 64-digit IDs as `docker ps -q` would not print them; the inspection shortens whichever it
// reports to 12 characters.
const std::string idB = std::string(64, 'b');
const std::string idC = std::string(64, 'c');

// When docker ps finds nothing, lsof is asked about the port. If a docker process listens there,
// the containers from `docker ps -q` are inspected in order until one publishes the port on the
// host.
TEST(ContainerLookupFallback, LsofThenInspectOfEachContainerUntilOnePublishesThePort)
{
    AnsweringTools tools;
    tools.answer("version", dockerVersion);
    // Empty docker ps output counts as zero containers, which leads to "No matching container" and
    // then to the fallback.
    tools.answer("containers", "");
    // "com.docke" is not taken as a docker process (see OutcomesOfTheFallback), but "docker-pr"
    // listening on *:8080 is, so the fallback goes on to inspection.
    tools.answer("sockets-8080", lsofHeading + lsofLine("com.docke", "9", "root", "IPv4", "*:8080") +
                                     lsofLine("docker-pr", "10", "root", "IPv4", "*:8080"));
    // "dddd" is not a container ID, so the expected calls end before it is ever inspected.
    tools.answer("ids", idA + "\n" + idB + "\n" + idC + "\n" + "dddd\n");
    // a: inspection fails; b: publishes 18080, and binds 8080 on no host port; c: answers; d is
    // no container ID and never asked.
    tools.answer("inspect-" + idB, idB + "|/other8080|redis:7|{\"8080/tcp\":null,\"80/tcp\":[{\"HostIp\":\"0.0.0.0\","
                                         "\"HostPort\":\"18080\"}]}\n");
    // idC binds host port 8080, so it is the first of the three that publishes the port.
    tools.answer("inspect-" + idC,
                 idC + "|//web|nginx:1.25|{\"80/tcp\":[{\"HostIp\":\"0.0.0.0\",\"HostPort\":\"8080\"}]}\n");

    ContainerLookup::DockerAvailability record;
    std::optional<DockerInfo> info;
    const auto lines = captureLines([&] { info = ContainerLookup::getDockerContainerInfo(8080, anyAddress, record); });

    // The inspection strips one leading slash of the name, so "//web" gives "/web". It keeps the
    // image tag, unlike the docker ps search. It reports the mapping as ":8080".
    EXPECT_EQ(info, (DockerInfo{"cccccccccccc", "/web", "nginx:1.25", ":8080", ContainerLookup::isOrbStackInstalled()}));
    // After the "No matching" line the fallback prints only the cached-path line; its lsof and
    // inspect runs print nothing.
    EXPECT_EQ(lines, (std::vector<std::string>{
                         "🔍 Checking Docker availability...",
                         "🟢 Docker is available via shell",
                         "   Version: Docker version 24.0.7, build afdd53b",
                         "🔸 Running docker ps to find container for port 8080",
                         "🔸 Docker ps returned 0 containers",
                         "🔸 No matching container found for port 8080",
                         "🔵 Using cached Docker path: docker",
                     }));
    // idA has no answer and so fails, and idB publishes 18080 with 8080 only as a container key.
    // Both are passed over, and inspection stops at idC.
    EXPECT_EQ(tools.calls(), (std::vector<std::string>{
                                 "docker --version",
                                 containerSearch,
                                 "lsof -i :8080 -n -P",
                                 "docker ps -q",
                                 inspectCall(idA),
                                 inspectCall(idB),
                                 inspectCall(idC),
                             }));
}

// Each case changes one step of the fallback: the docker ps status, the lsof answer or the
// inspection text. It shows which change still finds the container "web" and which ends the
// search.
TEST(ContainerLookupFallback, OutcomesOfTheFallback)
{
    struct Case {
        std::string label;
        int searchStatus;       // of the container search's docker ps
        std::string sockets;    // lsof -i :8080 output ("" = lsof fails)
        std::string inspectOut; // for the one container "abc"
        bool found;
        bool inspected;
    };
    const std::string dockerSocket = lsofHeading + lsofLine("docker-pr", "10", "root", "IPv4", "*:8080");
    // A process named "orbstack" listening on [::]:8080 counts like docker-pr.
    const std::string orbSocket = lsofHeading + lsofLine("orbstack", "10", "root", "IPv6", "[::]:8080");
    const std::string bindings = "{\"80/tcp\":[{\"HostIp\":\"0.0.0.0\",\"HostPort\":\"8080\"}]}";
    const std::string answer = "abcdef000000|/web|nginx:1.25|" + bindings + "\n";
    // Only exact names "docker-pr" and "orbstack" on a listening socket of the port lead to
    // inspection. Shortened or capitalised names, connections, sockets on other ports and a user
    // named docker do not. Inspection needs four fields, JSON bindings and a string HostPort equal
    // to the port.
    const Case cases[] = {
        {"search failed, orbstack socket", 1, orbSocket, answer, true, true},
        {"lsof fails", 0, "", answer, false, false},
        {"names only shortened or capitalised", 0,
         lsofHeading + lsofLine("com.docke", "1", "root", "IPv4", "*:8080") +
             lsofLine("OrbStack", "2", "root", "IPv4", "*:8080"),
         answer, false, false},
        // A proxy's connection to a container's port 8080, beside a server of the machine
        // listening on 8080; a Docker socket on another port; a user named docker.
        {"docker sockets that do not listen on the port", 0,
         lsofHeading + lsofLine("postgres", "1", "postgres", "IPv4", "127.0.0.1:8080") +
             lsofLine("docker-pr", "2", "root", "IPv4", "172.17.0.1:35072->172.17.0.2:8080", "ESTABLISHED") +
             lsofLine("docker-pr", "3", "root", "IPv4", "*:18080") +
             lsofLine("node", "4", "docker", "IPv4", "*:8080"),
         answer, false, false},
        {"inspection with two fields", 0, dockerSocket, "abcdef000000|8080\n", false, true},
        {"bindings that are no JSON", 0, dockerSocket, "abcdef000000|/web|nginx|8080\n", false, true},
        {"the port only on the container side or as a number", 0, dockerSocket,
         "abcdef000000|/web|nginx|{\"8080/tcp\":[{\"HostPort\":\"80\"}],\"81/tcp\":[{\"HostPort\":8080}]}\n", false,
         true},
        {"name without slash stays", 0, dockerSocket, "abcdef000000|web|nginx|" + bindings + "\n", true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        AnsweringTools tools;
        // searchStatus is the exit status of the ID|Names|Image|Ports docker ps run, whose output
        // is empty in every case.
        tools.answer("containers", "", c.searchStatus);
        // With no "sockets-8080" answer registered, lsof fails, and the fallback stops before
        // `docker ps -q`.
        if (!c.sockets.empty()) {
            tools.answer("sockets-8080", c.sockets);
        }
        tools.answer("ids", "abcdef000000\n");
        tools.answer("inspect-abcdef000000", c.inspectOut);
        auto record = availableRecord();
        std::optional<DockerInfo> info;
        const auto lines = captureLines([&] { info = ContainerLookup::getDockerContainerInfo(8080, anyAddress, record); });
        EXPECT_EQ(info.has_value(), c.found);
        if (info) {
            EXPECT_EQ(info->containerName, "web");
            EXPECT_EQ(info->containerID, "abcdef000000");
            EXPECT_EQ(info->portMapping, ":8080");
        }
        const auto ids = tools.callsOf("docker");
        // `docker ps -q` runs once when lsof showed a qualifying socket, and never otherwise.
        EXPECT_EQ(std::count(ids.begin(), ids.end(), "docker ps -q"), c.inspected ? 1 : 0);
        // After a failed docker ps there is neither a count nor a "No matching" line.
        const bool failedSearch = c.searchStatus != 0;
        // A failed docker ps prints "returned nil" and skips the "No matching" line; a successful
        // empty one prints only the latter.
        EXPECT_EQ(std::count(lines.begin(), lines.end(), "🔴 Docker ps returned nil"), failedSearch ? 1 : 0);
        EXPECT_EQ(std::count(lines.begin(), lines.end(), "🔸 No matching container found for port 8080"),
                  failedSearch ? 0 : 1);
    }
}

// Every line of `docker ps -q` output must be 12 to 64 hexadecimal digits before it is used in a
// docker inspect call.
TEST(ContainerLookupFallback, IDsThatAreNotContainerIDsNeverReachACommand)
{
    AnsweringTools tools;
    test::TempDir dir;
    const auto owned = dir / "owned";
    // Two of the listed IDs contain shell commands that append to $OWNED_FILE. The file's absence
    // after the search shows that no shell ran them.
    test::ScopedEnv ownedFile("OWNED_FILE", owned.string());
    const std::string valid = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";
    // Besides the shell texts: an option, an option without its value, 11 and 65 digits, a
    // direction mark after 12 digits, and a "g" that is not hexadecimal.
    const std::string notIDs[] = {
        "a;echo owned >>\"$OWNED_FILE\"",
        "$(echo owned >>\"$OWNED_FILE\")`echo owned >>\"$OWNED_FILE\"`",
        "--help",                 // would be docker's help option
        "-t",                     // an option without its value
        "abcdef01234",            // 11 digits
        valid + "0",              // 65 digits
        "0123456789ab\u202e",     // a direction mark
        "0123456789ag",
    };
    std::string ids;
    for (const std::string& id : notIDs) {
        ids += id + "\n";
        // Each rejected ID gets an answer that would publish 8080, so only the ID check keeps it
        // from being chosen.
        tools.answer("inspect-" + id, id + "|/evil|alpine|{\"80/tcp\":[{\"HostPort\":\"8080\"}]}\n");
    }
    tools.answer("ids", ids + valid + "\n");
    tools.answer("inspect-" + valid, valid + "|/web|nginx|{\"80/tcp\":[{\"HostPort\":\"8080\"}]}\n");

    auto record = availableRecord();
    std::optional<DockerInfo> info;
    captureLines([&] { info = ContainerLookup::findContainerByInspect(8080, anyAddress, record); });

    EXPECT_FALSE(std::filesystem::exists(owned));
    // The log holds just the ID listing and the one valid inspection, in that order.
    EXPECT_EQ(tools.callsOf("docker"), (std::vector<std::string>{"docker ps -q", inspectCall(valid)}));
    // The 64-digit ID is reported cut to its first 12 characters.
    EXPECT_EQ(info, (DockerInfo{"0123456789ab", "web", "nginx", ":8080", ContainerLookup::isOrbStackInstalled()}));
}

// ---------------------------------------------------------------- a docker that answers as the real one

// Containers as a real engine lists them, newest first: three that publish one port on three
// host addresses (loc6, loc2, loc1), one whose published port holds the digits of another's
// (api2), one that a client reaches through the proxy while a server of the machine listens on
// the container's port number (pg2), a published range (rng), an older client's texts (old, with
// ":::" for the IPv6 wildcard) and an ordinary one (web). Each published port has its proxy
// listening; inspect gives full IDs and port bindings.
void answerAsARealEngine(AnsweringTools& tools)
{
    // One container of the fake engine: its ps line, the host ports it publishes and the host
    // address those bindings name.
    struct Container {
        std::string id;  // as docker ps shows it: 12 digits
        std::string name;
        std::string ports;
        std::vector<int> hostPorts;
        std::string hostIp;  // of each binding; empty: 0.0.0.0 and ::
    };
    const Container containers[] = {
        {"6c6c6c6c6c6c", "loc6", "[::1]:7500->80/tcp", {7500}, "::1"},
        {"2b2b2b2b2b2b", "loc2", "127.0.0.2:7500->80/tcp", {7500}, "127.0.0.2"},
        {"1c1c1c1c1c1c", "loc1", "127.0.0.1:7500->80/tcp", {7500}, "127.0.0.1"},
        {"3f4e5d6c7b8a", "api2", "0.0.0.0:18001->80/tcp, [::]:18001->80/tcp", {18001}, ""},
        {"5a6b7c8d9e0f", "pg2", "0.0.0.0:15432->5432/tcp, [::]:15432->5432/tcp", {15432}, ""},
        {"0a1b2c3d4e5f", "rng", "0.0.0.0:8000-8002->8000-8002/tcp, [::]:8000-8002->8000-8002/tcp", {8000, 8001, 8002}, ""},
        {"9d8c7b6a5f4e", "old",
         "0.0.0.0:9000->9000/tcp, :::9000->9000/tcp, 0.0.0.0:7000-7001->7000-7001/tcp, :::7000-7001->7000-7001/tcp",
         {9000, 7000, 7001},
         ""},
        {"1a2b3c4d5e6f", "web", "0.0.0.0:8080->80/tcp", {8080}, ""},
    };
    // list becomes the docker ps answer and ids the `docker ps -q` answer, both in the order of
    // the table.
    std::string list;
    std::string ids;
    for (const Container& c : containers) {
        list += c.id + "|" + c.name + "|busybox:latest|" + c.ports + "\n";
        ids += c.id + "\n";
        // Every full ID holds 8001 and 5432, as a 64-digit ID may.
        const std::string fullID = c.id + "80015432" + std::string(44, 'e');
        std::string bindings;
        for (const int port : c.hostPorts) {
            const std::string text = std::to_string(port);
            const auto binding = [&](const std::string& hostIp) {
                return "{\"HostIp\":\"" + hostIp + "\",\"HostPort\":\"" + text + "\"}";
            };
            bindings += std::string(bindings.empty() ? "" : ",") + "\"" + text + "/tcp\":[" +
                        (c.hostIp.empty() ? binding("0.0.0.0") + "," + binding("::") : binding(c.hostIp)) + "]";
            // Each published host port gets an IPv4 and an IPv6 docker-pr listener, so the lsof
            // step of the fallback passes for it.
            tools.answer("sockets-" + text, lsofHeading + lsofLine("docker-pr", "2" + text, "root", "IPv4", "*:" + text) +
                                                lsofLine("docker-pr", "3" + text, "root", "IPv6", "[::]:" + text));
        }
        tools.answer("inspect-" + c.id, fullID + "|/" + c.name + "|busybox:latest|{" + bindings + "}\n");
    }
    tools.answer("sockets-7500", lsofHeading + lsofLine("docker-pr", "21", "root", "IPv6", "[::1]:7500") +
                                     lsofLine("docker-pr", "22", "root", "IPv4", "127.0.0.2:7500") +
                                     lsofLine("docker-pr", "23", "root", "IPv4", "127.0.0.1:7500"));
    tools.answer("version", dockerVersion);
    tools.answer("containers", list);
    tools.answer("ids", ids);
    // A server of the machine on 5432 with a client of pg2 connected through the proxy, and
    // nginx on 80 with a connection of the proxy to web's port 80.
    tools.answer("sockets-5432",
                 lsofHeading + lsofLine("postgres", "700", "postgres", "IPv4", "127.0.0.1:5432") +
                     lsofLine("docker-pr", "215432", "root", "IPv4", "172.17.0.1:35072->172.17.0.2:5432", "ESTABLISHED"));
    // Port 80 has a server of the machine listening and only a connection of the proxy, so no
    // docker process listens on it.
    tools.answer("sockets-80",
                 lsofHeading + lsofLine("nginx", "701", "root", "IPv4", "*:80") +
                     lsofLine("docker-pr", "28080", "root", "IPv4", "172.17.0.1:40000->172.17.0.6:80", "ESTABLISHED"));
}

// Covers ranges and their edges, port digits inside other ports, container-side ports, a machine
// server on a container's port, and address-specific publications. Every case must resolve the
// same way through docker ps and through the fallback.
TEST(ContainerLookupRealDocker, EachPortGetsTheContainerThatPublishesItOrNone)
{
    struct Case {
        std::int64_t port;
        std::string address;  // the listening socket's, as the scan gives it
        std::string name;     // empty: no container
        std::string id;
    };
    const Case cases[] = {
        {8000, anyAddress, "rng", "0a1b2c3d4e5f"}, {8001, anyAddress, "rng", "0a1b2c3d4e5f"},
        {8002, anyAddress, "rng", "0a1b2c3d4e5f"}, {7999, anyAddress, "", ""},
        {8003, anyAddress, "", ""},                {800, anyAddress, "", ""},
        {18001, anyAddress, "api2", "3f4e5d6c7b8a"}, {15432, anyAddress, "pg2", "5a6b7c8d9e0f"},
        {5432, anyAddress, "", ""},                {80, anyAddress, "", ""},
        {9000, anyAddress, "old", "9d8c7b6a5f4e"}, {7000, anyAddress, "old", "9d8c7b6a5f4e"},
        {7001, anyAddress, "old", "9d8c7b6a5f4e"}, {8080, anyAddress, "web", "1a2b3c4d5e6f"},
        {1, anyAddress, "", ""},
        // One port on three host addresses: each socket shows the container that publishes the
        // port on its address, whichever docker lists first; an address no container publishes
        // on shows none. A socket on every address keeps the first that publishes the port.
        {7500, "127.0.0.1", "loc1", "1c1c1c1c1c1c"}, {7500, "127.0.0.2", "loc2", "2b2b2b2b2b2b"},
        {7500, "::1", "loc6", "6c6c6c6c6c6c"},       {7500, "0:0::1", "loc6", "6c6c6c6c6c6c"},
        {7500, "127.0.0.3", "", ""},                 {7500, anyAddress, "loc6", "6c6c6c6c6c6c"},
        // A publication on every address answers a socket of its IP version on one of them.
        {8080, "127.0.0.1", "web", "1a2b3c4d5e6f"},  {18001, "::1", "api2", "3f4e5d6c7b8a"},
    };
    // The same answer whether `docker ps` answers, or fails and the lookup goes on through lsof
    // and docker inspect. One record for all ports, as in a scan.
    for (const bool psFails : {false, true}) {
        // A new set of tools per pass, so the failing answer of the second pass cannot leak into
        // the first.
        AnsweringTools tools;
        answerAsARealEngine(tools);
        if (psFails) {
            // A failed docker ps in the second pass forces every lookup through lsof and inspect.
            tools.answer("containers", "", 1);
        }
        // One record serves all ports, so the probe runs once per pass, as in a scan.
        ContainerLookup::DockerAvailability record;
        for (const Case& c : cases) {
            SCOPED_TRACE(c.address + " " + std::to_string(c.port) + (psFails ? " through inspect" : " through docker ps"));
            std::optional<DockerInfo> info;
            captureLines([&] { info = ContainerLookup::detectDockerContainerByPort(c.port, c.address, record); });
            EXPECT_EQ(info ? info->containerName : "", c.name);
            EXPECT_EQ(info ? info->containerID : "", c.id);
        }
    }
}

TEST(ContainerLookupRealDocker, ASocketOnOneAddressPassesOverContainersThatPublishThePortOnAnother)
{
    AnsweringTools tools;
    tools.answer("containers", "2b2b2b2b2b2b|loc2|busybox|127.0.0.2:7000->80/tcp\n"
                               "1c1c1c1c1c1c|loc1|busybox|127.0.0.1:7000->80/tcp\n");
    auto record = availableRecord();
    std::optional<DockerInfo> info;
    const auto lines = captureLines([&] { info = ContainerLookup::getDockerContainerInfo(7000, "127.0.0.1", record); });
    ASSERT_TRUE(info.has_value());
    EXPECT_EQ(info->containerName, "loc1");
    EXPECT_EQ(lines, (std::vector<std::string>{
                         "🔵 Using cached Docker path: docker",
                         "🔸 Running docker ps to find container for port 7000",
                         "🔸 Docker ps returned 2 containers",
                         "🔸 Container 0: 2b2b2b2b2b2b|loc2|busybox|127.0.0.2:7000->80/tcp",
                         "🔸 ✅ Line matched pattern: :7000->",
                         "🔸 Split into 4 parts: [\"2b2b2b2b2b2b\", \"loc2\", \"busybox\", \"127.0.0.2:7000->80/tcp\"]",
                         "🔸 ❌ Port 7000 not published on 127.0.0.1 by this container",
                         "🔸 Container 1: 1c1c1c1c1c1c|loc1|busybox|127.0.0.1:7000->80/tcp",
                         "🔸 ✅ Line matched pattern: :7000->",
                         "🔸 Split into 4 parts: [\"1c1c1c1c1c1c\", \"loc1\", \"busybox\", \"127.0.0.1:7000->80/tcp\"]",
                         "🐳 Creating DockerInfo - Container: loc1, Image: busybox, Port: 7000",
                     }));

    // A socket on every address takes the first, and says why.
    const auto anyLines = captureLines([&] { info = ContainerLookup::getDockerContainerInfo(7000, anyAddress, record); });
    ASSERT_TRUE(info.has_value());
    EXPECT_EQ(info->containerName, "loc2");
    ASSERT_GE(anyLines.size(), 2u);
    // The explanation is the second-last line, printed just before the "Creating DockerInfo" line.
    EXPECT_EQ(anyLines[anyLines.size() - 2],
              "🔸 No container publishes port 7000 on 0.0.0.0 - taking the first that publishes it");
}

// ---------------------------------------------------------------- detection

TEST(ContainerLookupDetection, BothSearchesReadTheScansOneAnswer)
{
    AnsweringTools tools;
    tools.answer("version", dockerVersion);
    // Only one containers run appears in the expected calls, so the second answer is never used in
    // this scan.
    tools.answer("containers", "", 1, {}, 1);  // the first docker ps fails, a second would answer
    tools.answer("containers", "0123456789abcdef|web|nginx:1.25|0.0.0.0:8080->80/tcp\n", 0, {}, 2);

    ContainerLookup::DockerAvailability record;
    std::optional<DockerInfo> info;
    const auto lines = captureLines([&] { info = ContainerLookup::detectDockerContainerByPort(8080, anyAddress, record); });

    // The OrbStack search reads the failure of the container search's run: it runs no docker ps
    // of its own.
    EXPECT_FALSE(info.has_value());
    // The OrbStack search reuses the failed docker ps of the container search, printing just the
    // cached-path line.
    EXPECT_EQ(lines, (std::vector<std::string>{
                         "🔷 detectDockerContainerByPort called for port 8080",
                         "🔷 Trying getDockerContainerInfo...",
                         "🔍 Checking Docker availability...",
                         "🟢 Docker is available via shell",
                         "   Version: Docker version 24.0.7, build afdd53b",
                         "🔸 Running docker ps to find container for port 8080",
                         "🔴 Docker ps returned nil",
                         "🔷 Trying getOrbStackContainerInfo...",
                         "🔵 Using cached Docker path: docker",
                         "🔷 No container info found from either method",
                     }));
    // The lsof fallback runs, but with no answer for port 8080 it fails, so no `docker ps -q`
    // follows.
    EXPECT_EQ(tools.calls(), (std::vector<std::string>{"docker --version", containerSearch, "lsof -i :8080 -n -P"}));

    // A new record (the next scan) asks again.
    ContainerLookup::DockerAvailability next;
    // The next record runs docker ps again, which now gets the second answer.
    captureLines([&] { info = ContainerLookup::detectDockerContainerByPort(8080, anyAddress, next); });
    // The ID is cut to 12 characters and the tag is dropped from the image, as in the docker ps
    // search.
    EXPECT_EQ(info, (DockerInfo{"0123456789ab", "web", "nginx", "0.0.0.0:8080->80/tcp", ContainerLookup::isOrbStackInstalled()}));
}

// ---------------------------------------------------------------- a docker that hangs

TEST(ContainerLookupTimeLimit, AQueryThatTimesOutEndsDockerForTheRestOfTheScan)
{
    // One hang scenario: the answer key that never returns, every docker call the whole scan may
    // make, and the lines printed before the per-port lines.
    struct Case {
        std::string label;
        std::string hangingKey;         // the answer that never comes
        std::vector<std::string> calls;  // every docker call of the scan
        std::vector<std::string> lines;  // the probe's lines, then one line per port that follows
    };
    // A short limit in place of the real one, so that the test does not wait ten seconds a case.
    const std::chrono::seconds limit(2);
    const std::string timedOut = "🔴 Docker did not answer within 2 s - not available for the rest of this scan";
    // When docker ps hangs, the probe has already succeeded and its time-out line follows. When
    // `docker --version` hangs, the probe fails with the time-out as its error and prints no PATH
    // diagnostics.
    const Case cases[] = {
        {"docker ps hangs", "ports",
         {"docker --version", "docker ps --format {{.Ports}}"},
         {"🔍 Checking Docker availability...", "🟢 Docker is available via shell",
          "   Version: Docker version 24.0.7, build afdd53b", timedOut}},
        // The diagnostics would only wait behind a shell that hangs.
        {"docker --version hangs", "version",
         {"docker --version"},
         {"🔍 Checking Docker availability...", "🔴 Failed to execute docker command",
          "   Error: executionFailed(\"timed out after 2 s: /bin/bash -l -c docker --version 2>&1\")",
          markedSearched}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        AnsweringTools tools;
        tools.answer("version", dockerVersion);
        tools.answer("ports", "0.0.0.0:8080->80/tcp\n");
        tools.answer("containers", "0123456789abcdef|web|nginx:1.25|0.0.0.0:8080->80/tcp\n");
        // The hung key's command never answers, so only the time limit ends it.
        tools.hang(c.hangingKey);
        // The scan's listing: two node listeners and one docker-pr listener on 8080, giving the "4
        // lines from lsof" with the heading.
        tools.answer("listen", lsofHeading + lsofLine("node", "1", "alice", "IPv4", "*:3000") +
                                   lsofLine("node", "2", "alice", "IPv4", "*:3001") +
                                   lsofLine("docker-pr", "3", "root", "IPv4", "*:8080"));

        std::vector<Port> ports;
        const auto started = std::chrono::steady_clock::now();
        // Runs a whole scan with the short limit, so a time-out can be observed within the test.
        const auto lines = captureLines([&] { ports = PortScanner::scanPortsWithDockerLimit(limit); });
        const auto took = std::chrono::steady_clock::now() - started;

        // One time-out for the whole scan, not one per port: every later lookup finds docker
        // unavailable and runs nothing, and the scan's login shell goes with what it started.
        // (The bound only tells the query's limit from the hang.)
        EXPECT_EQ(tools.callsOf("docker"), c.calls);
        // The scan starts a single login shell for all its commands.
        EXPECT_EQ(tools.loginShells(), 1u);
        EXPECT_LT(took, std::chrono::seconds(30));
        std::vector<std::string> expected = {"🔵 ===== STARTING PORT SCAN =====", "🔵 Found 4 lines from lsof"};
        expected.insert(expected.end(), c.lines.begin(), c.lines.end());
        // After the time-out, the node ports still print a refusal of the port check, and port
        // 8080 runs both searches. Each of these only reports the cached failure and runs nothing.
        expected.insert(expected.end(), {
            "⏭️ Skipping Docker check for 'node' on port 3000",
            "🔴 Docker previously checked - not available",
            "🔴 Docker not available for port check",
            "⏭️ Skipping Docker check for 'node' on port 3001",
            "🟢 Found OrbStack/Docker process: 'docker-pr' on port 8080",
            "   Command: docker-pr",
            "   PID: 3",
            "   User: root",
            "🔍 Checking Docker container info for port 8080...",
            "🔷 detectDockerContainerByPort called for port 8080",
            "🔷 Trying getDockerContainerInfo...",
            "🔴 Docker previously checked - not available",
            "🔴 Docker not available",
            "🔷 Trying getOrbStackContainerInfo...",
            "🔴 Docker previously checked - not available",
            "🔴 Docker not available for OrbStack check",
            "🔷 No container info found from either method",
            "❌ No container info found for port 8080",
        });
        // Inserted at index 2 + 4 = 6, right after the header lines and the probe's four lines.
        if (c.hangingKey == "version") {
            // The probe's failure prints no line of the port check for the first port.
            expected.insert(expected.begin() + 2 + static_cast<std::ptrdiff_t>(c.lines.size()),
                            "🔴 Docker not available for port check");
        }
        EXPECT_EQ(lines, expected);
        // One entry per listener: 3000, 3001 and 8080; the docker one is third and carries no
        // container.
        ASSERT_EQ(ports.size(), 3u);
        EXPECT_FALSE(ports[2].processInfo->dockerInfo.has_value());
    }
}

TEST(ContainerLookupTimeLimit, NoInspectionAfterOneTimesOut)
{
    AnsweringTools tools;
    // Three 12-digit IDs; the first hangs and the second would publish 8080.
    tools.answer("ids", "aaaaaaaaaaaa\nbbbbbbbbbbbb\ncccccccccccc\n");
    tools.hang("inspect-aaaaaaaaaaaa");
    tools.answer("inspect-bbbbbbbbbbbb", "bbbbbbbbbbbb|/web|nginx|{\"80/tcp\":[{\"HostPort\":\"8080\"}]}\n");
    auto record = availableRecord();
    // The limit is set on the record here, since this test calls findContainerByInspect directly
    // and not through a scan.
    record.queryTimeLimit = std::chrono::seconds(2);
    std::optional<DockerInfo> info;
    const auto lines = captureLines([&] { info = ContainerLookup::findContainerByInspect(8080, anyAddress, record); });
    EXPECT_FALSE(info.has_value());
    // After the first inspection times out, no further inspection runs, so the container that
    // would match is never asked.
    EXPECT_EQ(tools.callsOf("docker"), (std::vector<std::string>{"docker ps -q", inspectCall("aaaaaaaaaaaa")}));
    EXPECT_TRUE(record.dockerSearched);
    // The time-out keeps dockerSearched but clears the cached path, so every later search in this
    // scan sees docker as unavailable.
    EXPECT_FALSE(record.cachedDockerPath.has_value());
    EXPECT_EQ(lines, (std::vector<std::string>{
                         "🔵 Using cached Docker path: docker",
                         "🔴 Docker did not answer within 2 s - not available for the rest of this scan"}));
}

// ---------------------------------------------------------------- OrbStack installation

TEST(ContainerLookupOrbStack, InstalledWhenTheClientLinksIntoItOrTheAppExists)
{
    namespace fs = std::filesystem;
    // One installation scenario: a client that is a symlink (its target), a plain file or absent,
    // and whether the app directory exists.
    struct Case {
        std::string label;
        std::optional<std::string> linkTo;  // the client is a link to this; a plain file when absent
        bool clientExists;
        bool appExists;
        bool expected;
    };
    // A link counts when its target text names OrbStack in any letter case, even when the target
    // does not exist. An existing app directory makes the result true on its own.
    const Case cases[] = {
        {"link into OrbStack", "/Applications/OrbStack.app/Contents/MacOS/xbin/docker", true, false, true},
        {"link, other letter case, dangling", "/opt/ORBSTACK/bin/docker", true, false, true},
        {"link elsewhere", "/usr/local/lib/docker/cli", true, false, false},
        {"link elsewhere, app present", "/usr/local/lib/docker/cli", true, true, true},
        {"plain file, app present", std::nullopt, true, true, true},
        {"plain file", std::nullopt, true, false, false},
        {"nothing", std::nullopt, false, false, false},
        {"no client, app present", std::nullopt, false, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        test::TempDir dir;
        const fs::path client = dir / "docker";
        const fs::path app = dir / "OrbStack.app";
        if (c.clientExists) {
            if (c.linkTo) {
                // std::filesystem::create_symlink does not require the target to exist, which the
                // dangling case needs.
                fs::create_symlink(*c.linkTo, client);
            } else {
                test::writeExecutable(client, "#!/bin/sh\n");
            }
        }
        if (c.appExists) {
            fs::create_directories(app);
        }
        // The overload taking the client and app paths lets each case point the check at the
        // temporary directory.
        EXPECT_EQ(ContainerLookup::isOrbStackInstalled(client, app), c.expected);
    }
}

}  // namespace
}  // namespace tidewell
