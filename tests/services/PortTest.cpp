/*
 * Tests Port, ProcessInfo and DockerInfo as value types: the fixed table that maps a port number
 * to a category, the text forms of categories and IP versions, which fields count for equality and
 * hashing, and how an app icon path is derived from an executable path. The three helpers fill
 * every field a test does not vary with fixed values, so each check changes only what it is about.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <unordered_set>

#include "services/Port.h"

namespace tidewell {
namespace {

using Category = Port::Category;

// State is always "LISTEN" and the process defaults to none, so category() can rest on the number
// alone.
Port makePort(std::int64_t number, std::string address, std::optional<ProcessInfo> process = std::nullopt)
{
    Port port;
    port.number = number;
    port.address = std::move(address);
    port.state = "LISTEN";
    port.processInfo = std::move(process);
    return port;
}

ProcessInfo makeProcess(std::int32_t pid, std::optional<DockerInfo> docker = std::nullopt)
{
    ProcessInfo process;
    process.pid = pid;
    process.name = "node";
    process.user = "dev";
    process.dockerInfo = std::move(docker);
    return process;
}

DockerInfo makeContainer()
{
    // Each call builds an equal value, so tests can compare against a fresh copy instead of a
    // stored one.
    return DockerInfo{"0123456789ab", "web", "nginx:latest", "0.0.0.0:8080->80/tcp", false};
}

TEST(PortCategory, TableBordersAndEveryListedNumber)
{
    // Each listed number appears with the neighbours just outside its run. For example, 3000 to
    // 3004 are frontend, 2999 is other and 3005 is a separate backend entry. 0, -1 and numbers
    // above 65535 must fall to other; 68536 shows that 3000 is not reached by wrapping at 65536.
    const std::pair<std::int64_t, Category> cases[] = {
        {2999, Category::other},       {3000, Category::frontend},     {3004, Category::frontend},
        {3005, Category::backend},     {3006, Category::other},        {4000, Category::frontend},
        {4200, Category::frontend},    {5172, Category::other},        {5173, Category::frontend},
        {5176, Category::frontend},    {5177, Category::other},        {4567, Category::backend},
        {5001, Category::backend},     {7999, Category::other},        {8000, Category::backend},
        {8004, Category::backend},     {8005, Category::other},        {8080, Category::backend},
        {8081, Category::backend},     {8082, Category::other},        {8888, Category::backend},
        {8889, Category::backend},     {8890, Category::other},        {9000, Category::backend},
        {9001, Category::other},       {9292, Category::backend},      {3306, Category::database},
        {5431, Category::other},       {5432, Category::database},     {5434, Category::database},
        {5435, Category::other},       {6379, Category::database},     {6380, Category::cache},
        {6381, Category::other},       {27017, Category::database},    {28015, Category::database},
        {2181, Category::messageQueue}, {5672, Category::messageQueue}, {9092, Category::messageQueue},
        {15672, Category::messageQueue}, {61613, Category::messageQueue}, {61616, Category::messageQueue},
        {61614, Category::other},      {11211, Category::cache},       {3128, Category::proxy},
        {8118, Category::proxy},       {8443, Category::proxy},        {0, Category::other},
        {-1, Category::other},         {70000, Category::other},       {65536 + 3000, Category::other},
    };
    for (const auto& [number, category] : cases) {
        // Streaming the number names the failing case in the report.
        EXPECT_EQ(Port::categoryForPortNumber(number), category) << number;
    }
}

TEST(PortCategory, TableHoldsExactly43Numbers)
{
    int listed = 0;
    // The scan covers every valid port and some numbers on both sides. The count of 43 (11
    // frontend, 14 backend, 7 database, 6 message queue, 3 proxy, 2 cache) equals the numbers
    // listed in the first test, so no other number may have a category.
    for (std::int64_t number = -10; number <= 70000; ++number) {
        const Category category = Port::categoryForPortNumber(number);
        // othersDocker can never come from the number alone; only a container on the process gives
        // it.
        EXPECT_NE(category, Category::othersDocker) << number;
        listed += category == Category::other ? 0 : 1;
    }
    EXPECT_EQ(listed, 43);
}

TEST(PortCategory, ContainerTurnsOnlyOtherIntoOthersDocker)
{
    // A container changes only the fallback: 5432 keeps its table category, while 1234 turns from
    // other into othersDocker.
    EXPECT_EQ(makePort(5432, "0.0.0.0", makeProcess(1, makeContainer())).category(), Category::database);
    EXPECT_EQ(makePort(1234, "0.0.0.0", makeProcess(1, makeContainer())).category(), Category::othersDocker);
    // A process without docker info, or no process at all, leaves the fallback as other.
    EXPECT_EQ(makePort(1234, "0.0.0.0", makeProcess(1)).category(), Category::other);
    EXPECT_EQ(makePort(1234, "0.0.0.0").category(), Category::other);
}

TEST(PortCategory, Texts)
{
    // The expected texts must stay in the same order as allCategories.
    const char* expected[] = {"Frontend", "Backend", "Database", "Message Queue",
                              "Cache",    "Proxy",   "Other",    "Others (Docker)"};
    for (std::size_t i = 0; i < Port::allCategories.size(); ++i) {
        EXPECT_EQ(toString(Port::allCategories[i]), expected[i]);
    }
}

TEST(PortIPVersion, TextAndStrictParse)
{
    EXPECT_EQ(toString(Port::IPVersion::ipv4), "IPv4");
    EXPECT_EQ(toString(Port::IPVersion::ipv6), "IPv6");
    EXPECT_EQ(ipVersionFromString("IPv4"), Port::IPVersion::ipv4);
    EXPECT_EQ(ipVersionFromString("IPv6"), Port::IPVersion::ipv6);
    // Parsing is case-sensitive and trims nothing, so changed case, surrounding spaces, a bare
    // digit and the empty string all give nullopt.
    for (const char* wrong : {"ipv4", "IPV6", "IPv4 ", " IPv6", "4", "", "ipv6"}) {
        EXPECT_EQ(ipVersionFromString(wrong), std::nullopt) << wrong;
    }
}

TEST(PortIdentity, NumberDashAddress)
{
    EXPECT_EQ(makePort(8080, "0.0.0.0").id(), "8080-0.0.0.0");
    // An IPv6 address is joined as it stands, without brackets, after a single dash.
    EXPECT_EQ(makePort(3000, "::1").id(), "3000-::1");
    EXPECT_EQ(makePort(7, "127.0.0.1").id(), "7-127.0.0.1");
}

TEST(PortIdentity, EqualityAndHashUseNumberAndAddressOnly)
{
    // These two ports differ in process, container, state and IP version, yet must still compare
    // equal and hash alike.
    Port a = makePort(8080, "0.0.0.0", makeProcess(10));
    Port b = makePort(8080, "0.0.0.0", makeProcess(20, makeContainer()));
    b.state = "CLOSED";
    b.ipVersion = Port::IPVersion::ipv6;
    EXPECT_EQ(a, b);
    EXPECT_EQ(std::hash<Port>{}(a), std::hash<Port>{}(b));

    EXPECT_NE(a, makePort(8080, "127.0.0.1"));
    EXPECT_NE(a, makePort(8081, "0.0.0.0"));

    // a and b collapse into one element, and the two other addresses stay apart, so four inserts
    // leave three.
    const std::unordered_set<Port> set = {a, b, makePort(8080, "127.0.0.1"), makePort(8080, "::")};
    EXPECT_EQ(set.size(), 3u);
}

TEST(ProcessInfoIdentity, ByPidOnly)
{
    ProcessInfo a = makeProcess(42);
    // ProcessInfo identity ignores name, path and container; only the pid counts.
    ProcessInfo b = makeProcess(42, makeContainer());
    b.name = "python";
    b.path = "/usr/bin/python3";
    EXPECT_EQ(a, b);
    EXPECT_EQ(a.id(), 42);
    EXPECT_EQ(std::hash<ProcessInfo>{}(a), std::hash<ProcessInfo>{}(b));
    EXPECT_NE(a, makeProcess(43));
}

TEST(DockerInfoIdentity, AllFieldsCount)
{
    const DockerInfo base = makeContainer();
    EXPECT_EQ(base, makeContainer());
    EXPECT_EQ(std::hash<DockerInfo>{}(base), std::hash<DockerInfo>{}(makeContainer()));

    DockerInfo orb = base;
    orb.isOrbStack = true;
    DockerInfo absentMapping = base;
    absentMapping.portMapping = std::nullopt;
    DockerInfo emptyMapping = base;
    emptyMapping.portMapping = "";
    DockerInfo otherName = base;
    otherName.containerName = "api";

    EXPECT_NE(base, orb);
    // An absent mapping and an empty one are different values.
    EXPECT_NE(absentMapping, emptyMapping);
    EXPECT_NE(base, otherName);

    // Differing values also differ in hash here; a set keeps them apart either way.
    const std::unordered_set<DockerInfo> set = {base, orb, absentMapping, emptyMapping, otherName, makeContainer()};
    // makeContainer() equals base, so six inserts leave five.
    EXPECT_EQ(set.size(), 5u);
    EXPECT_NE(std::hash<DockerInfo>{}(absentMapping), std::hash<DockerInfo>{}(emptyMapping));
}

TEST(ProcessInfoIcon, NearestEnclosingBundleElseThePathItself)
{
    // The result is the innermost path component ending exactly in ".app", cut after that
    // component. Outer.app/.../Inner.app gives Inner.app, and a trailing "//" is dropped. ".APP"
    // and ".app.d" do not match, and then the path comes back unchanged. Relative paths follow the
    // same rule, and an absent path stays absent.
    const std::pair<std::optional<std::string>, std::optional<std::string>> cases[] = {
        {std::nullopt, std::nullopt},
        {"/Applications/Example.app/Contents/MacOS/example", "/Applications/Example.app"},
        {"/Applications/Outer.app/Contents/Frameworks/Inner.app/Contents/MacOS/inner",
         "/Applications/Outer.app/Contents/Frameworks/Inner.app"},
        {"/Applications/Example.app", "/Applications/Example.app"},
        {"/usr/local/bin/node", "/usr/local/bin/node"},
        {"node", "node"},
        {"/Applications/Example.APP/x", "/Applications/Example.APP/x"},
        {"/", "/"},
        {"", ""},
        {"x", "x"},
        {"Example.app/Contents/MacOS/example", "Example.app"},
        {"/opt/My.app.d/bin/tool", "/opt/My.app.d/bin/tool"},
        {"/opt/Tool.app//bin/tool", "/opt/Tool.app"},
        {"/node", "/node"},
    };
    for (const auto& [path, icon] : cases) {
        ProcessInfo process = makeProcess(1);
        process.path = path;
        // value_or gives the absent case a readable label in failure output.
        EXPECT_EQ(process.appIconPath(), icon) << path.value_or("<absent>");
    }
}

}  // namespace
}  // namespace tidewell
