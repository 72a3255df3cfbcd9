/*
 * Tests the nlohmann::json conversions declared in RecordJson.h for Port, ProcessInfo, DockerInfo
 * and Port::IPVersion. fullPort builds a Port with every field filled; it is written to json,
 * compared against expected text, and read back with expectSameFields. Later tests start from that
 * json and remove or replace one key at a time. They check that absent optionals are left out,
 * that the IP version text must match exactly, and that missing required keys, wrong types and
 * out-of-range integers throw.
 */
#include <gtest/gtest.h>

#include <climits>
#include <optional>
#include <stdexcept>
#include <utility>

#include "services/RecordJson.h"
#include "support/RecordFields.h"

namespace tidewell {
namespace {

using nlohmann::json;
using test::expectSameFields;

// Every optional is set, including processInfo and its dockerInfo, so the round trip covers every
// key at every level.
Port fullPort()
{
    Port port;
    port.number = 8080;
    port.address = "::1";
    port.state = "LISTEN";
    port.ipVersion = Port::IPVersion::ipv6;
    ProcessInfo process;
    process.pid = 4242;
    process.name = "com.docker.backend";
    process.path = "/usr/bin/com.docker.backend";
    process.user = "dev";
    process.command = "com.docke";
    process.isSystemProcess = true;
    // The fields are given in order as containerID, containerName, imageName, portMapping and
    // isOrbStack, which matches the expected json at 123.
    process.dockerInfo = DockerInfo{"0123456789ab", "web", "nginx:1.25", "0.0.0.0:8080->80/tcp", true};
    port.processInfo = process;
    return port;
}


TEST(RecordJson, FullPortUsesFieldNamesAndRoundTrips)
{
    const Port port = fullPort();
    const json written = port;
    EXPECT_EQ(written, json::parse(R"({
        "number": 8080, "address": "::1", "state": "LISTEN", "ipVersion": "IPv6",
        "processInfo": {
            "pid": 4242, "name": "com.docker.backend", "path": "/usr/bin/com.docker.backend",
            "user": "dev", "command": "com.docke", "isSystemProcess": true,
            "dockerInfo": {"containerID": "0123456789ab", "containerName": "web",
                           "imageName": "nginx:1.25", "portMapping": "0.0.0.0:8080->80/tcp",
                           "isOrbStack": true}}})"));
    // The value goes through dump and parse, so the round trip passes through text and not only
    // through the json value.
    expectSameFields(json::parse(written.dump()).get<Port>(), port);
}

TEST(RecordJson, AbsentOptionalsAreLeftOutAndReadBackAbsent)
{
    Port port;
    port.number = 5432;
    port.address = "0.0.0.0";
    port.state = "LISTEN";
    // ipVersion is never set here, yet it is written as "IPv4", so IPv4 is the default; the absent
    // processInfo leaves no key.
    EXPECT_EQ(json(port), json::parse(R"({"number":5432,"address":"0.0.0.0","state":"LISTEN","ipVersion":"IPv4"})"));
    expectSameFields(json(port).get<Port>(), port);

    ProcessInfo process;
    process.pid = 7;
    process.name = "postgres";
    process.user = "postgres";
    // isSystemProcess is written even when false, while the unset path and dockerInfo leave no
    // key.
    EXPECT_EQ(json(process), json::parse(R"({"pid":7,"name":"postgres","user":"postgres","isSystemProcess":false})"));
    port.processInfo = process;
    expectSameFields(json(port).get<Port>(), port);

    DockerInfo container{"abc", "db", "postgres:16", std::nullopt, false};
    EXPECT_FALSE(json(container).contains("portMapping"));
    EXPECT_EQ(json(container).get<DockerInfo>(), container);
    // An empty portMapping keeps its key and reads back as an empty string, which is distinct from
    // an absent one.
    container.portMapping = "";
    EXPECT_EQ(json(container)["portMapping"], "");
    EXPECT_EQ(json(container).get<DockerInfo>(), container);

    // null reads as absent, like a missing key.
    const auto withNull = json::parse(R"({"pid":7,"name":"x","path":null,"user":"u","isSystemProcess":false})");
    EXPECT_EQ(withNull.get<ProcessInfo>().path, std::nullopt);
}

TEST(RecordJson, IpVersionIsReadOnlyFromItsExactText)
{
    EXPECT_EQ(json("IPv4").get<Port::IPVersion>(), Port::IPVersion::ipv4);
    EXPECT_EQ(json("IPv6").get<Port::IPVersion>(), Port::IPVersion::ipv6);
    // Case, spaces and spelling must all match exactly; a wrong string throws
    // std::invalid_argument, while a value that is not a string (170) throws json::exception.
    for (const json& wrong : {json("ipv4"), json("IPV6"), json("IPv4 "), json(""), json("v6")}) {
        EXPECT_THROW(wrong.get<Port::IPVersion>(), std::invalid_argument) << wrong.dump();
    }
    for (const json& wrong : {json(0), json(1), json(nullptr), json::array()}) {
        EXPECT_THROW(wrong.get<Port::IPVersion>(), json::exception) << wrong.dump();
    }
    json port = fullPort();
    port["ipVersion"] = "ipv6";
    // The IP version error passes up through the Port reader unchanged.
    EXPECT_THROW(port.get<Port>(), std::invalid_argument);
}

TEST(RecordJson, MissingOrMistypedRequiredFieldsThrow)
{
    const json good = fullPort();
    // Each required key at each of the three levels throws when erased; the optional keys path,
    // command, dockerInfo and portMapping are not listed.
    for (const char* key : {"number", "address", "state", "ipVersion"}) {
        json broken = good;
        broken.erase(key);
        EXPECT_ANY_THROW(broken.get<Port>()) << key;
    }
    for (const char* key : {"pid", "name", "user", "isSystemProcess"}) {
        json broken = good;
        broken["processInfo"].erase(key);
        EXPECT_ANY_THROW(broken.get<Port>()) << key;
    }
    for (const char* key : {"containerID", "containerName", "imageName", "isOrbStack"}) {
        json broken = good;
        broken["processInfo"]["dockerInfo"].erase(key);
        EXPECT_ANY_THROW(broken.get<Port>()) << key;
    }
    // A string, a boolean or an array in number or pid all throw json::exception, so true and
    // false are not taken as 1 and 0.
    for (const json& wrong : {json("8080"), json(true), json(false), json::array({8080})}) {
        json wrongType = good;
        wrongType["number"] = wrong;
        EXPECT_THROW(wrongType.get<Port>(), json::exception) << wrong.dump();
        wrongType = good;
        wrongType["processInfo"]["pid"] = wrong;
        EXPECT_THROW(wrongType.get<Port>(), json::exception) << wrong.dump();
    }

    json bigPid = good;
    // 2^40 is out of the int32 range of pid and throws, while -5 is accepted, so the reader checks
    // the range but not the sign.
    bigPid["processInfo"]["pid"] = 1LL << 40;
    EXPECT_THROW(bigPid.get<Port>(), std::invalid_argument);
    json negativePid = good;
    negativePid["processInfo"]["pid"] = -5;
    EXPECT_EQ(negativePid.get<Port>().processInfo->pid, -5);
}

TEST(RecordJson, IntegerFieldsTakeOnlyWholeNumbersInRange)
{
    struct Case {
        const char* label;
        json number;
        json pid;
        // read holds the expected number and pid when the case is accepted.
        std::optional<std::pair<std::int64_t, std::int32_t>> read;  // absent: rejected
    };
    // Floats with whole values are accepted and converted: -2147483648.0 reads as INT32_MIN. One
    // past INT32_MAX (2147483648.0) is rejected, and so is 9223372036854775808.0, which is one
    // past the int64 maximum. Fractions are rejected too.
    const Case cases[] = {
        {"whole floats", 8080.0, -5.0, std::pair<std::int64_t, std::int32_t>{8080, -5}},
        {"32-bit borders", 0, -2147483648.0, std::pair<std::int64_t, std::int32_t>{0, INT32_MIN}},
        {"fraction", 80.5, 7, std::nullopt},
        {"pid fraction", 80, 7.25, std::nullopt},
        {"pid beyond 32 bits", 80, 2147483648.0, std::nullopt},
        {"beyond 64 bits", 1e300, 7, std::nullopt},
        {"2^63", 9223372036854775808.0, 7, std::nullopt},
        {"below 64 bits", -1e19, 7, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        json port = fullPort();
        port["number"] = c.number;
        port["processInfo"]["pid"] = c.pid;
        if (c.read) {
            const Port read = port.get<Port>();
            EXPECT_EQ(read.number, c.read->first);
            EXPECT_EQ(read.processInfo->pid, c.read->second);
        } else {
            // Range and fraction failures throw std::invalid_argument rather than json::exception.
            EXPECT_THROW(port.get<Port>(), std::invalid_argument);
        }
    }
}

}  // namespace
}  // namespace tidewell
