/*
 * Tests the port scan at three depths: the lsof line and address parsers on their own,
 * ProcessTable's ps lookups against fake and real tools, and whole PortScanner::scanPorts runs
 * whose ports, captured log lines and logged tool calls are compared in full. Each fake-tool test
 * builds an AnsweringTools first, because the scan's lsof, ps and docker read their answers from
 * its files and write their calls to its log. NamedChild and Listener open real processes and
 * sockets for the real-tool tests and release them in their destructors, so a test that returns
 * early on a failed ASSERT still cleans up.
 */
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include <filesystem>
#include <future>
#include <string>
#include <unordered_map>
#include <vector>

#include "PortScanFixture.h"
#include "services/ContainerLookup.h"
#include "services/PortScanner.h"
#include "services/ProcessStat.h"
#include "services/ProcessTable.h"
#include "services/SystemCommand.h"
#include "support/RecordFields.h"

namespace tidewell {
namespace {

using test::AnsweringTools;
using test::captureLines;
using test::dockerVersion;
using test::lsofHeading;
using test::lsofLine;

// ---------------------------------------------------------------- address, PID, path

struct AddressCase {
    // The text of lsof's NAME column, as parseAddress receives it.
    std::string name;
    // std::nullopt where parseAddress must reject the text.
    std::optional<PortScanner::ParsedAddress> expected;
};

// The port is the text after the last colon, read as a signed 64-bit number; a bracketed address
// is IPv6 and a lone "*" becomes 0.0.0.0. No port range is checked here, so "-1" and INT64_MIN
// pass; parseLsofLine applies the 1 to 65535 range afterwards.
TEST(PortScannerParseAddress, TakesTheNameColumnApart)
{
    using P = PortScanner::ParsedAddress;
    // The 64-bit edge: 9223372036854775807 and INT64_MIN parse, while 9223372036854775808, one
    // past the top, gives std::nullopt rather than wrapping around. A leading "+" is taken, but
    // "+" alone and a trailing letter are not.
    const AddressCase cases[] = {
        {"*:3000", P{"0.0.0.0", 3000, false}},
        {"127.0.0.1:5432", P{"127.0.0.1", 5432, false}},
        {"[::1]:8080", P{"::1", 8080, true}},
        {"[fe80::1%lo0]:631", P{"fe80::1%lo0", 631, true}},
        {"[::]:22", P{"::", 22, true}},
        {"*:*", std::nullopt},
        {"[::1]", std::nullopt},           // no port after the last colon
        {"]::1[:80", std::nullopt},        // "]" before "["
        {"[::1:80", std::nullopt},         // no "]"
        {"localhost", std::nullopt},       // no colon
        {"127.0.0.1:", std::nullopt},      // empty port
        {"127.0.0.1:80x", std::nullopt},
        {"127.0.0.1:+", std::nullopt},
        {"127.0.0.1:+80", P{"127.0.0.1", 80, false}},
        {"127.0.0.1:-1", P{"127.0.0.1", -1, false}},
        {"a:9223372036854775807", P{"a", 9223372036854775807, false}},
        {"a:-9223372036854775808", P{"a", INT64_MIN, false}},
        {"a:9223372036854775808", std::nullopt},  // beyond the 64-bit range
        {"*x:1", P{"*x", 1, false}},               // only a lone "*" is the wildcard
    };
    for (const auto& c : cases) {
        // Streaming c.name labels a failure with the input text, since the cases have no
        // SCOPED_TRACE.
        EXPECT_EQ(PortScanner::parseAddress(c.name), c.expected) << c.name;
    }
}

// parseLsofLine yields a row and an empty message, no row and an empty message (heading, too few
// columns, an address parseAddress rejects), or no row and a debug message (port outside 1 to
// 65535, PID not a positive 32-bit number). Worked pair: "*:99999999999999999999" overflows 64
// bits, so parseAddress fails and the line is dropped silently, while "*:99999999999" fits 64
// bits, parses, and then fails the range check with a message.
TEST(PortScannerParseLsofLine, ChecksEachColumnItReads)
{
    using P = PortScanner::ParsedAddress;
    using R = PortScanner::LsofRow;
    // Shared tail of every PID message; the PID text goes before it.
    const std::string badPid = " is not a positive number";
    // An expected value of {} means no row and an empty message. The control-character cases show
    // that both the PID in a message and the names in a row are made one visible line: ESC becomes
    // U+241B, NUL U+2400, tab U+2409 and U+2028 U+FFFD, while a byte that starts an unfinished
    // UTF-8 character at the end is dropped.
    const struct {
        std::string label;
        std::string line;
        PortScanner::LsofLine expected;
    } cases[] = {
        {"a listener", lsofLine("node", "101", "alice", "IPv4", "*:3000"), {R{"node", 101, "alice", P{"0.0.0.0", 3000, false}}, ""}},
        {"IPv6, lowest and highest port", lsofLine("a", "1", "b", "IPv6", "[::1]:65535"), {R{"a", 1, "b", P{"::1", 65535, true}}, ""}},
        {"port 1", lsofLine("a", "2147483647", "b", "IPv4", "127.0.0.1:1"), {R{"a", 2147483647, "b", P{"127.0.0.1", 1, false}}, ""}},
        // Skipped without a word.
        {"heading", lsofHeading, {}},
        {"too few columns", "node 101 alice 22u IPv4 0x1 0t0 TCP", {}},
        {"no port", lsofLine("a", "1", "b", "IPv4", "*:*"), {}},
        {"port beyond any number", lsofLine("a", "1", "b", "IPv4", "*:99999999999999999999"), {}},
        // Skipped, with a debug line.
        {"port -80", lsofLine("a", "1", "b", "IPv4", "*:-80"), {std::nullopt, "⏭️ Skipping lsof line: port -80 is out of range"}},
        {"port 0", lsofLine("a", "1", "b", "IPv4", "*:0"), {std::nullopt, "⏭️ Skipping lsof line: port 0 is out of range"}},
        {"port 65536", lsofLine("a", "1", "b", "IPv6", "[::]:65536"),
         {std::nullopt, "⏭️ Skipping lsof line: port 65536 is out of range"}},
        {"port 99999999999", lsofLine("a", "1", "b", "IPv4", "*:99999999999"),
         {std::nullopt, "⏭️ Skipping lsof line: port 99999999999 is out of range"}},
        {"PID abc", lsofLine("a", "abc", "b", "IPv4", "*:80"), {std::nullopt, "⏭️ Skipping lsof line: PID abc" + badPid}},
        {"PID -1", lsofLine("a", "-1", "b", "IPv4", "*:80"), {std::nullopt, "⏭️ Skipping lsof line: PID -1" + badPid}},
        {"PID 0", lsofLine("a", "0", "b", "IPv4", "*:80"), {std::nullopt, "⏭️ Skipping lsof line: PID 0" + badPid}},
        {"PID beyond 32 bits", lsofLine("a", "99999999999", "b", "IPv4", "*:80"),
         {std::nullopt, "⏭️ Skipping lsof line: PID 99999999999" + badPid}},
        {"PID of control characters", lsofLine("a", "\x1b[2J\u2028", "b", "IPv4", "*:80"),
         {std::nullopt, "⏭️ Skipping lsof line: PID \u241b[2J\ufffd" + badPid}},
        // Names made visible as names from ps are; lsof's own escapes stay for the scan to read.
        {"names of control characters", lsofLine("a\tb\x1b" + std::string(1, '\0') + "c\u2028", "7", "u\tv", "IPv4", "*:80"),
         {R{"a\u2409b\u241b\u2400c\ufffd", 7, "u\u2409v", P{"0.0.0.0", 80, false}}, ""}},
        {"a name cut inside a character, an escape", lsofLine("p\xc3", "7", "a\\x20b", "IPv4", "*:80"),
         {R{"p", 7, "a\\x20b", P{"0.0.0.0", 80, false}}, ""}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        std::string line = c.line;
        // lsofLine and lsofHeading end in a line feed, but parseLsofLine is given one line without
        // it, so the test strips it to match that input.
        if (line.ends_with('\n')) {
            line.pop_back();
        }
        EXPECT_EQ(PortScanner::parseLsofLine(line), c.expected);
    }
}

// getProcessPath runs one `ps -p <pid> -o exe=` per call and returns the output trimmed, or
// std::nullopt when ps fails or answers "-", which ps prints when the executable cannot be read.
TEST(PortScannerProcessPath, TrimmedPsOutputOrNothing)
{
    // false: no fake docker, since only ps is asked here.
    AnsweringTools tools(false);
    // Leading and trailing spaces and the blank line after the path must all go.
    tools.answer("ps-42", "  /usr/local/bin/node \n\n");
    tools.answer("ps-43", "", 1);
    tools.answer("ps-46", " -\n");  // the executable of another user's process cannot be read

    EXPECT_EQ(ProcessTable::getProcessPath(42), "/usr/local/bin/node");
    EXPECT_EQ(ProcessTable::getProcessPath(43), std::nullopt);
    // A negative PID is still handed to ps, as the logged calls show; the fake has no answer for
    // it, exits with status 1, and the lookup yields std::nullopt.
    EXPECT_EQ(ProcessTable::getProcessPath(-7), std::nullopt);  // no answer: ps fails
    EXPECT_EQ(ProcessTable::getProcessPath(46), std::nullopt);
    // One ps call per lookup, in call order, with the PID passed through unchanged.
    EXPECT_EQ(tools.calls(), (std::vector<std::string>{"ps -p 42 -o exe=", "ps -p 43 -o exe=", "ps -p -7 -o exe=",
                                                       "ps -p 46 -o exe="}));

    // Unicode white space goes too; other characters at the ends stay.
    tools.answer("ps-44", "\u00a0\u3000/opt/caf\u00e9\u2028\t\n");
    // Only white space is trimmed: the "é" at both ends and the inner space stay.
    tools.answer("ps-45", "\u00e9x \u00e9\n");
    EXPECT_EQ(ProcessTable::getProcessPath(44), "/opt/caf\u00e9");
    EXPECT_EQ(ProcessTable::getProcessPath(45), "\u00e9x \u00e9");
}

// getProcessDetails asks one ps for all PIDs and returns only the PIDs that ps lists. The fake ps
// prints "%10s %-15s %s" columns, so these cases check that a name with spaces and a path with
// spaces still come apart at the right places.
TEST(PortScannerProcessDetails, ManyProcessesFromOnePs)
{
    // No docker fake, so only the ps calls are logged.
    AnsweringTools tools(false);
    tools.answer("ps-42", "  /usr/local/bin/node \n");
    tools.name(42, "node");
    // "-" leaves the path std::nullopt but the process stays in the map with its name.
    tools.answer("ps-46", "-\n");                  // unreadable
    tools.name(46, "a b");                         // spaces belong to the name
    tools.answer("ps-47", "/opt/my server/bin/x\n");  // and to the path
    // Status 1 with no output: the fake ps prints no line for 48, so it is absent from the result.
    tools.answer("ps-48", "", 1);                   // gone
    tools.answer("ps-49", "/usr/bin/tab\n");
    tools.name(49, "tab\tx\x7f");  // procps shows these as "?"; another ps may not

    using D = ProcessTable::ProcessDetails;
    // Worked example: {42, 0, 46, 42, -7, 47, 48, 49, 42} drops 0 and -7 (below 1) and the repeats
    // of 42, keeping first-seen order, so ps is asked for "42,46,47,48,49". 47 has no comm file,
    // so its name is empty.
    const auto details = ProcessTable::getProcessDetails({42, 0, 46, 42, -7, 47, 48, 49, 42});
    EXPECT_EQ(details, (std::unordered_map<std::int32_t, D>{
                           {42, D{"/usr/local/bin/node", "node"}},
                           {46, D{std::nullopt, "a b"}},
                           {47, D{"/opt/my server/bin/x", ""}},
                           {49, D{"/usr/bin/tab", "tab\u2409x\u2421"}},
                       }));
    // Each PID once, in order; none below 1.
    EXPECT_EQ(tools.calls(), std::vector<std::string>{"ps -o pid:10=,comm=,exe= -p 42,46,47,48,49"});

    // Nothing to ask: no ps at all. ps failing (every process gone): nothing.
    EXPECT_TRUE(ProcessTable::getProcessDetails({0, -1}).empty());
    // Only 48, which ps does not list, so the fake ps exits nonzero; the lookup gives an empty map
    // and throws nothing.
    EXPECT_TRUE(ProcessTable::getProcessDetails({48}).empty());
    // Two calls: the first batch and the {48} one. {0, -1} had no PID left to ask for and started
    // no ps.
    EXPECT_EQ(tools.calls().size(), 2u);
}

// A child that has taken `name` (as a server sets its process name) and, when asked, listens on
// an ephemeral port of 127.0.0.1; killed by its PID when the object goes away.
class NamedChild {
public:
    // The parent blocks on the pipe until the child has set its name and, if listen is set, bound
    // its socket, so the process is ready to be seen when the constructor returns. If the pipe or
    // the fork fails, or the child exits before writing, ok() stays false.
    explicit NamedChild(const std::string& name, bool listen = false)
    {
        // ready[0] is the parent's read end, ready[1] the child's write end.
        int ready[2];
        // On failure pid_ stays -1, so ok() is false and the destructor kills nothing.
        if (::pipe2(ready, O_CLOEXEC) != 0) {
            return;
        }
        // A failed fork leaves pid_ at -1; the parent branch below then skips the read and ok_
        // stays false.
        pid_ = ::fork();
        // Child branch. PR_SET_NAME changes only the name that ps and lsof show as the command;
        // the executable stays this test binary.
        if (pid_ == 0) {
            // Only async-signal-safe calls from here on.
            ::prctl(PR_SET_NAME, name.c_str());
            // 0 when not listening, so the parent still receives the two bytes it waits for.
            std::uint16_t port = 0;
            if (listen) {
                // The socket is never closed in the child, so the listener lives as long as the
                // child does.
                const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
                sockaddr_in address{};
                address.sin_family = AF_INET;
                address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
                socklen_t length = sizeof address;
                // Binding to port 0 lets the kernel choose a free port, which getsockname then
                // reads back. Any failure ends the child with _exit, without writing to the pipe.
                if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), length) != 0 || ::listen(fd, 4) != 0 ||
                    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
                    ::_exit(1);
                }
                // sin_port is in network byte order.
                port = ntohs(address.sin_port);
            }
            (void)!::write(ready[1], &port, sizeof port);
            // The child sleeps in pause until the destructor's SIGKILL.
            for (;;) {
                ::pause();
            }
        }
        ::close(ready[1]);
        // The parent closed its own write end just above, so if the child exits without writing,
        // read returns 0 at end of file instead of blocking. Only a full two-byte read marks the
        // child as ready.
        if (pid_ > 0 && ::read(ready[0], &port_, sizeof port_) == sizeof port_) {
            ok_ = true;
        }
        ::close(ready[0]);
    }
    // Kills the child and reaps it with waitpid, so no zombie remains after the test.
    ~NamedChild()
    {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    // Not copyable: two copies would kill and wait for the same PID twice.
    NamedChild(const NamedChild&) = delete;
    NamedChild& operator=(const NamedChild&) = delete;

    bool ok() const { return ok_; }
    pid_t pid() const { return pid_; }
    // 0 when the child was made without listen.
    int port() const { return port_; }

private:
    // -1 until fork succeeds; the destructor acts only on a positive value.
    pid_t pid_ = -1;
    // Two bytes, exactly what the child writes to the pipe.
    std::uint16_t port_ = 0;
    // Set only after the parent has read the child's port.
    bool ok_ = false;
};

// Runs the real ps, so it checks that the batch form agrees with getProcessPath and that names
// come whole with the environment's locale, unlike the fake tests above.
TEST(PortScannerProcessDetails, RealPsGivesWhatTheOnePidFormGivesAndTheNamesWhole)
{
    // This test's own process, PID 1 (no path unless this test may read its executable), a PID
    // that does not exist, children whose names hold a space, a letter beyond ASCII, a CJK
    // text of the full 15 bytes and a tab, and a child whose path holds a space and a letter
    // beyond ASCII: all come whole, whatever the locale.
    NamedChild spaced("a b");
    NamedChild accented("p\u00e4f");
    // Five CJK characters of three UTF-8 bytes each fill the 15 bytes that PR_SET_NAME keeps, so
    // nothing is cut.
    NamedChild wide("\u65e5\u672c\u8a9e\u65e5\u672c");
    NamedChild tab("t\tb");
    // Every child must have reported back before its PID is worth looking up.
    ASSERT_TRUE(spaced.ok() && accented.ok() && wide.ok() && tab.ok());

    // The copy of sleep lives in a temporary folder, so the path with the space and "é" is the
    // child's real executable.
    test::TempDir dir;
    const std::filesystem::path program = dir / "my sl\u00e9eper";
    std::filesystem::copy_file("/bin/sleep", program);
    // This child execs the copy, unlike the NamedChild ones, so its /proc exe link and its name
    // both come from the odd file name.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // In the child: exec sleep for 300 s; _exit(127) runs only if execl fails.
    if (child == 0) {
        ::execl(program.c_str(), program.c_str(), "300", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    // Reap kills and reaps the child when the test ends, including when an ASSERT below returns
    // early.
    struct Reap {
        pid_t pid;
        ~Reap()
        {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
    } reap{child};
    // Until the child has exec'd, its executable is this test's.
    const std::string childExe = "/proc/" + std::to_string(child) + "/exe";
    // Waits at most 2000 × 5 ms = 10 s for the child's exe link to turn into the copied program.
    for (int i = 0; i < 2000 && std::filesystem::read_symlink(childExe) != program; ++i) {
        ::usleep(5000);
    }
    // Without the exec the path below would be this test binary's, and the comparison would test
    // nothing.
    ASSERT_EQ(std::filesystem::read_symlink(childExe), program);

    const std::int32_t self = ::getpid();
    // 4194304 + 1 = 4194305, so no process can have this PID and ps can list nothing for it.
    const std::int32_t gone = 4194304 + 1;  // above the largest PID Linux gives
    const auto details =
        ProcessTable::getProcessDetails({self, child, 1, gone, spaced.pid(), accented.pid(), wide.pid(), tab.pid()});
    // For this process, PID 1 and a missing PID, the batch path must equal the single-PID form,
    // with an entry absent from the map counting as std::nullopt.
    for (const std::int32_t pid : {self, 1, gone}) {
        SCOPED_TRACE(pid);
        const auto found = details.find(pid);
        EXPECT_EQ(found == details.end() ? std::nullopt : found->second.path, ProcessTable::getProcessPath(pid));
    }
    const std::filesystem::path ownExecutable = std::filesystem::read_symlink("/proc/self/exe");
    // The kernel keeps at most 15 bytes of a name, so this process's name is the executable's file
    // name cut to 15.
    EXPECT_EQ(details.at(self), (ProcessTable::ProcessDetails{ownExecutable.string(),
                                                             ownExecutable.filename().string().substr(0, 15)}));
    // "my sléeper" is 11 bytes, so it stays whole.
    EXPECT_EQ(details.at(child), (ProcessTable::ProcessDetails{program.string(), "my sl\u00e9eper"}));
    EXPECT_EQ(details.at(spaced.pid()).name, "a b");
    EXPECT_EQ(details.at(accented.pid()).name, "p\u00e4f");
    EXPECT_EQ(details.at(wide.pid()).name, "\u65e5\u672c\u8a9e\u65e5\u672c");
    // The NamedChild processes were forked without exec, so their executable is this test binary.
    EXPECT_EQ(details.at(spaced.pid()).path, ownExecutable.string());
    // `ps` shows a control character as "?"; the name stays one line either way.
    EXPECT_EQ(details.at(tab.pid()).name, "t?b");
}

// ---------------------------------------------------------------- the scan, with fake tools

ProcessInfo process(std::int32_t pid, std::string name, std::optional<std::string> path, std::string user,
                    bool system = false)
{
    // Builds a ProcessInfo as the scan fills it, with command equal to name.
    ProcessInfo info;
    info.pid = pid;
    // name is copied here and moved into command below; moving first would leave name empty.
    info.name = name;
    info.path = std::move(path);
    info.user = std::move(user);
    info.command = std::move(name);
    info.isSystemProcess = system;
    return info;
}

// Builds the expected Port; state is "LISTEN" because the scan asks lsof only for listening
// sockets.
Port port(std::int64_t number, std::string address, Port::IPVersion version, ProcessInfo info)
{
    Port p;
    p.number = number;
    p.address = std::move(address);
    p.state = "LISTEN";
    p.ipVersion = version;
    p.processInfo = std::move(info);
    return p;
}

// Compares everything the scan fills, port by port.
void expectSamePorts(const std::vector<Port>& actual, const std::vector<Port>& expected)
{
    // ASSERT rather than EXPECT, since indexing past the shorter list would be out of bounds.
    ASSERT_EQ(actual.size(), expected.size());
    for (std::size_t i = 0; i < actual.size(); ++i) {
        // Labels a failing field with its index and expected port number.
        SCOPED_TRACE("port #" + std::to_string(i) + " " + std::to_string(expected[i].number));
        test::expectSameFields(actual[i], expected[i]);
    }
}

// One lsof table exercising each kind of skip, plus the run without docker: no fake docker on the
// login PATH makes the availability check fail once and later ports reuse that result.
TEST(PortScannerScan, KeepsFirstLineOfEachPortAndIPVersionInLsofOrder)
{
    AnsweringTools tools(false);  // no docker client on the login PATH
    tools.answer("listen", lsofHeading +                                           //
                               lsofLine("node", "101", "alice", "IPv4", "*:3000") +  //
                               lsofLine("node", "101", "alice", "IPv6", "*:3000") +  // same key 3000-IPv4
                               lsofLine("python3", "102", "bob", "IPv4", "127.0.0.1:5000") +
                               lsofLine("python3", "102", "bob", "IPv6", "[::1]:5000") +
                               lsofLine("ruby", "103", "carol", "IPv4", "127.0.0.1:8080") +
                               lsofLine("java", "104", "dave", "IPv4", "192.168.1.5:8080") +  // repeats 8080-IPv4
                               "too few columns here\n" +                                    //
                               lsofLine("weird", "abc", "eve", "IPv4", "*:9001") +            // no PID
                               lsofLine("late", "112", "eve", "IPv4", "*:9001") +  // so this one is 9001's
                               lsofLine("ControlCenter", "105", "root", "IPv4", "*:7000") +
                               lsofLine("ControlCe", "106", "root", "IPv4", "*:7001") +
                               lsofLine("noport", "107", "root", "IPv6", "[::1]") +
                               lsofLine("flipped", "108", "root", "IPv6", "]::1[:80") +
                               lsofLine("star", "109", "root", "IPv4", "*:*") +
                               lsofLine("big", "99999999999", "root", "IPv4", "*:7002") +  // PID out of range
                               lsofLine("far", "113", "root", "IPv4", "*:70000") +
                               // Another user's processes: `ps` cannot read their executables.
                               lsofLine("systemd-r", "110", "systemd-resolve", "IPv4", "127.0.0.53:53") +
                               lsofLine("nginx", "111", "www-data", "IPv4", "*:8081"));
    // PIDs 102, 105 and 112 get no ps answer, so their paths are std::nullopt in the expected
    // ports.
    tools.answer("ps-101", "/usr/bin/node\n");
    tools.answer("ps-103", "  /usr/bin/ruby  \n");
    tools.answer("ps-106", "/System/Library/CoreServices/ControlCenter.app/Contents/MacOS/ControlCenter\n");
    tools.answer("ps-110", "-\n");
    // Both "-" answers leave the paths std::nullopt, yet the ports are still listed.
    tools.answer("ps-111", "-\n");

    std::vector<Port> ports;
    // captureLines collects the scan's log lines, so their text and order can be compared whole
    // below.
    const std::vector<std::string> lines = captureLines([&] { ports = PortScanner::scanPorts(); });

    using V = Port::IPVersion;
    // Ports come out in lsof order, first line of each port and IP version winning. Which owners
    // are system processes is read from the expected values, not worked out here.
    expectSamePorts(ports, {
                               port(3000, "0.0.0.0", V::ipv4, process(101, "node", "/usr/bin/node", "alice")),
                               port(5000, "127.0.0.1", V::ipv4, process(102, "python3", std::nullopt, "bob")),
                               port(5000, "::1", V::ipv6, process(102, "python3", std::nullopt, "bob")),
                               port(8080, "127.0.0.1", V::ipv4, process(103, "ruby", "/usr/bin/ruby", "carol")),
                               port(9001, "0.0.0.0", V::ipv4, process(112, "late", std::nullopt, "eve")),
                               port(7000, "0.0.0.0", V::ipv4, process(105, "ControlCenter", std::nullopt, "root", true)),
                               port(7001, "0.0.0.0", V::ipv4,
                                    process(106, "ControlCe",
                                            "/System/Library/CoreServices/ControlCenter.app/Contents/MacOS/ControlCenter",
                                            "root", true)),
                               port(53, "127.0.0.53", V::ipv4,
                                    process(110, "systemd-r", std::nullopt, "systemd-resolve", true)),
                               port(8081, "0.0.0.0", V::ipv4, process(111, "nginx", std::nullopt, "www-data")),
                           });

    // One lsof, one ps for all the processes (each PID once, none below 1), and one login shell
    // for the docker probe and its two diagnostics.
    EXPECT_EQ(tools.calls(), (std::vector<std::string>{
                                 "lsof -iTCP -sTCP:LISTEN -n -P",
                                 "ps -o pid:10=,comm=,exe= -p 101,102,103,112,105,106,110,111",
                             }));
    // Only lsof and ps appear among the calls because no docker fake is installed; the probe still
    // ran, in this one login shell.
    EXPECT_EQ(tools.loginShells(), 1u);

    // "19 lines" counts the heading as well: 1 + 18 table lines. Only the two bad PIDs and port
    // 70000 produce skip messages, in table order, ahead of the Docker lines.
    std::vector<std::string> expected = {
        "🔵 ===== STARTING PORT SCAN =====",
        "🔵 Found 19 lines from lsof",
        "⏭️ Skipping lsof line: PID abc is not a positive number",
        "⏭️ Skipping lsof line: PID 99999999999 is not a positive number",
        "⏭️ Skipping lsof line: port 70000 is out of range",
        "🔍 Checking Docker availability...",
        "🔴 Failed to execute docker command",
        // `2>&1` sends bash's "command not found" to the discarded standard output.
        "   Error: executionFailed(\"\")",
        "   Current PATH: " + tools.loginPath(),
        // `which docker` fails: no line for it.
        "🔴 Docker not available - marking as searched",
        "🔴 Docker not available for port check",
        "⏭️ Skipping Docker check for 'node' on port 3000",
    };
    // Each remaining port, after node on 3000, reuses the failed availability result; python3
    // appears twice because both of its 5000 rows were kept.
    for (const auto& [name, number] : std::vector<std::pair<std::string, std::string>>{
             {"python3", "5000"}, {"python3", "5000"}, {"ruby", "8080"}, {"late", "9001"},
             {"ControlCenter", "7000"}, {"ControlCe", "7001"}, {"systemd-r", "53"},
             {"nginx", "8081"}}) {
        expected.push_back("🔴 Docker previously checked - not available");
        expected.push_back("🔴 Docker not available for port check");
        expected.push_back("⏭️ Skipping Docker check for '" + name + "' on port " + number);
    }
    EXPECT_EQ(lines, expected);
}

// A process whose name looks like Docker goes straight to the container search, which reads the
// second docker ps query's "ID|Names|Image|Ports" lines.
TEST(PortScannerScan, LooksUpTheContainerOfADockerProcess)
{
    AnsweringTools tools;
    tools.answer("listen", lsofHeading + lsofLine("docker-pr", "200", "root", "IPv4", "*:8080"));
    tools.answer("ps-200", "/usr/bin/docker-proxy\n");
    tools.answer("version", dockerVersion);
    tools.answer("ports", "0.0.0.0:8080->80/tcp\n");
    // First field the ID, cut to 12 characters in the result; the image's tag after ":" is dropped
    // from the DockerInfo.
    tools.answer("containers", "0123456789abcdef|web|nginx:1.25|0.0.0.0:8080->80/tcp\n");

    std::vector<Port> ports;
    const auto lines = captureLines([&] { ports = PortScanner::scanPorts(); });

    // The availability check runs inside the container search here, since no earlier port needed
    // it.
    EXPECT_EQ(lines, (std::vector<std::string>{
                         "🔵 ===== STARTING PORT SCAN =====",
                         "🔵 Found 2 lines from lsof",
                         "🟢 Found OrbStack/Docker process: 'docker-pr' on port 8080",
                         "   Command: docker-pr",
                         "   PID: 200",
                         "   User: root",
                         "🔍 Checking Docker container info for port 8080...",
                         "🔷 detectDockerContainerByPort called for port 8080",
                         "🔷 Trying getDockerContainerInfo...",
                         "🔍 Checking Docker availability...",
                         "🟢 Docker is available via shell",
                         "   Version: Docker version 24.0.7, build afdd53b",
                         "🔸 Running docker ps to find container for port 8080",
                         "🔸 Docker ps returned 1 containers",
                         "🔸 Container 0: 0123456789abcdef|web|nginx:1.25|0.0.0.0:8080->80/tcp",
                         "🔸 ✅ Line matched pattern: 0.0.0.0:8080->",
                         "🔸 Split into 4 parts: [\"0123456789abcdef\", \"web\", \"nginx:1.25\", \"0.0.0.0:8080->80/tcp\"]",
                         "🐳 Creating DockerInfo - Container: web, Image: nginx, Port: 8080",
                         "🔷 Got info from getDockerContainerInfo",
                         "✅ Found container info for port 8080:",
                         "   Container: web",
                         "   Image: nginx",
                         "   ID: 0123456789ab",
                         std::string("   OrbStack: ") + (ContainerLookup::isOrbStackInstalled() ? "true" : "false"),
                     }));
    ASSERT_EQ(ports.size(), 1u);
    ASSERT_TRUE(ports[0].processInfo.has_value());
    // The OrbStack flag follows isOrbStackInstalled, so the expected value is built from it too.
    EXPECT_EQ(ports[0].processInfo->dockerInfo,
              (DockerInfo{"0123456789ab", "web", "nginx", "0.0.0.0:8080->80/tcp", ContainerLookup::isOrbStackInstalled()}));
    EXPECT_EQ(ports[0].category(), Port::Category::backend);  // 8080 stays backend in a container
    // The scan's one login shell runs both docker ps queries; this scan reads the second.
    EXPECT_EQ(tools.callsOf("docker"), (std::vector<std::string>{
                                           "docker --version",
                                           "docker ps --format {{.Ports}}",
                                           "docker ps --format {{.ID}}|{{.Names}}|{{.Image}}|{{.Ports}}",
                                       }));
    // The probe and both docker ps queries share the one login shell.
    EXPECT_EQ(tools.loginShells(), 1u);
}

TEST(PortScannerScan, IndirectCheckLeadsToTheLookupThatMatchesByPattern)
{
    // Port 80 is mentioned by `docker ps` (as the container side of 8080->80), so the lookup
    // runs; no pattern matches 80 and the lsof fallback names no Docker process.
    AnsweringTools tools;
    // node is no Docker-looking name, so only the indirect check can lead it to the lookup.
    tools.answer("listen", lsofHeading + lsofLine("node", "300", "alice", "IPv4", "*:80"));
    tools.answer("ps-300", "/usr/bin/node\n");
    tools.answer("version", dockerVersion);
    tools.answer("ports", "0.0.0.0:8080->80/tcp\n");
    tools.answer("containers", "0123456789abcdef|web|nginx:1.25|0.0.0.0:8080->80/tcp\n");
    // The fallback's `lsof -i :80` answer: besides node, two processes whose names do not count as
    // Docker for the fallback.
    tools.answer("sockets-80", lsofHeading + lsofLine("node", "300", "alice", "IPv4", "*:80") +
                                   lsofLine("com.docke", "301", "root", "IPv4", "*:80") +
                                   lsofLine("OrbStack", "302", "root", "IPv4", "*:80"));

    std::vector<Port> ports;
    const auto lines = captureLines([&] { ports = PortScanner::scanPorts(); });

    // The OrbStack search prints "Using cached Docker path" and then ends without a docker call of
    // its own, as the call list below shows.
    EXPECT_EQ(lines, (std::vector<std::string>{
                         "🔵 ===== STARTING PORT SCAN =====",
                         "🔵 Found 2 lines from lsof",
                         "🔍 Checking Docker availability...",
                         "🟢 Docker is available via shell",
                         "   Version: Docker version 24.0.7, build afdd53b",
                         "🟨 Port 80 found in docker ps output",
                         "🟡 Port 80 is managed by Docker (indirect check)",
                         "🔍 Checking Docker container info for port 80...",
                         "🔷 detectDockerContainerByPort called for port 80",
                         "🔷 Trying getDockerContainerInfo...",
                         "🔵 Using cached Docker path: docker",
                         "🔸 Running docker ps to find container for port 80",
                         "🔸 Docker ps returned 1 containers",
                         "🔸 Container 0: 0123456789abcdef|web|nginx:1.25|0.0.0.0:8080->80/tcp",
                         "🔸 ❌ Port 80 not found in this container's ports",
                         "🔸 No matching container found for port 80",
                         "🔷 Trying getOrbStackContainerInfo...",
                         "🔵 Using cached Docker path: docker",
                         "🔷 No container info found from either method",
                         "❌ No container info found for port 80",
                     }));
    ASSERT_EQ(ports.size(), 1u);
    // No container matched, so no DockerInfo is attached.
    EXPECT_FALSE(ports[0].processInfo->dockerInfo.has_value());
    // "com.docke" and "OrbStack" do not name a Docker process for the fallback: no inspection.
    // The OrbStack search reads the container search's answer again.
    EXPECT_EQ(tools.callsOf("lsof"), (std::vector<std::string>{"lsof -iTCP -sTCP:LISTEN -n -P", "lsof -i :80 -n -P"}));
    // No ps for 301 or 302: the fallback's processes are not looked up.
    EXPECT_EQ(tools.callsOf("ps"), std::vector<std::string>{"ps -o pid:10=,comm=,exe= -p 300"});
    // No inspection, since the fallback found no Docker process.
    EXPECT_EQ(tools.callsOf("docker"), (std::vector<std::string>{
                                           "docker --version",
                                           "docker ps --format {{.Ports}}",
                                           "docker ps --format {{.ID}}|{{.Names}}|{{.Image}}|{{.Ports}}",
                                       }));
    EXPECT_EQ(tools.loginShells(), 1u);
}

TEST(PortScannerScan, TheDockerLinesRunBesideLsofInOneLoginShell)
{
    // lsof answers only once the docker probe has begun: a scan that started its login shell
    // after lsof would wait for it in vain for half a minute, and ask in another order.
    AnsweringTools tools;
    // The fake lsof waits until docker --version has been called at least once, for at most 3000 ×
    // 0.01 s = 30 s, so a scan that started its login shell only after lsof finished would stall
    // here.
    tools.await("listen", "version");
    tools.answer("listen", lsofHeading + lsofLine("node", "300", "alice", "IPv4", "*:3000") +
                               lsofLine("docker-pr", "301", "root", "IPv4", "*:8080"));
    tools.answer("ps-300", "/usr/bin/node\n");
    tools.answer("ps-301", "/usr/bin/docker-proxy\n");
    tools.answer("version", dockerVersion);
    tools.answer("ports", "0.0.0.0:8080->80/tcp\n");
    tools.answer("containers", "0123456789abcdef|web|nginx:1.25|0.0.0.0:8080->80/tcp\n");

    std::vector<Port> ports;
    const auto lines = captureLines([&] { ports = PortScanner::scanPorts(); });

    const bool orb = ContainerLookup::isOrbStackInstalled();
    // Only the docker-pr owner gets DockerInfo; node is skipped with a log line.
    ProcessInfo proxy = process(301, "docker-pr", "/usr/bin/docker-proxy", "root");
    proxy.dockerInfo = DockerInfo{"0123456789ab", "web", "nginx", "0.0.0.0:8080->80/tcp", orb};
    expectSamePorts(ports, {port(3000, "0.0.0.0", Port::IPVersion::ipv4, process(300, "node", "/usr/bin/node", "alice")),
                            port(8080, "0.0.0.0", Port::IPVersion::ipv4, proxy)});
    // The lines of the lookups one after the other, where the ports need them.
    EXPECT_EQ(lines, (std::vector<std::string>{
                         "🔵 ===== STARTING PORT SCAN =====",
                         "🔵 Found 3 lines from lsof",
                         "🔍 Checking Docker availability...",
                         "🟢 Docker is available via shell",
                         "   Version: Docker version 24.0.7, build afdd53b",
                         "⏭️ Skipping Docker check for 'node' on port 3000",
                         "🟢 Found OrbStack/Docker process: 'docker-pr' on port 8080",
                         "   Command: docker-pr",
                         "   PID: 301",
                         "   User: root",
                         "🔍 Checking Docker container info for port 8080...",
                         "🔷 detectDockerContainerByPort called for port 8080",
                         "🔷 Trying getDockerContainerInfo...",
                         "🔵 Using cached Docker path: docker",
                         "🔸 Running docker ps to find container for port 8080",
                         "🔸 Docker ps returned 1 containers",
                         "🔸 Container 0: 0123456789abcdef|web|nginx:1.25|0.0.0.0:8080->80/tcp",
                         "🔸 ✅ Line matched pattern: 0.0.0.0:8080->",
                         "🔸 Split into 4 parts: [\"0123456789abcdef\", \"web\", \"nginx:1.25\", \"0.0.0.0:8080->80/tcp\"]",
                         "🐳 Creating DockerInfo - Container: web, Image: nginx, Port: 8080",
                         "🔷 Got info from getDockerContainerInfo",
                         "✅ Found container info for port 8080:",
                         "   Container: web",
                         "   Image: nginx",
                         "   ID: 0123456789ab",
                         std::string("   OrbStack: ") + (orb ? "true" : "false"),
                     }));
    // The login shell starts just before lsof, so either may be the first to run; both come
    // before the scan's ps, which waits for lsof.
    const auto calls = tools.calls();
    // An entry that is missing equals calls.end(), which lies after ps, so the EXPECT_LT checks
    // below also fail when lsof or the probe never ran.
    const auto lsof = std::find(calls.begin(), calls.end(), "lsof -iTCP -sTCP:LISTEN -n -P");
    const auto probe = std::find(calls.begin(), calls.end(), "docker --version");
    const auto ps = std::find(calls.begin(), calls.end(), "ps -o pid:10=,comm=,exe= -p 300,301");
    // ps must be present, or the order checks would compare against end().
    ASSERT_NE(ps, calls.end());
    EXPECT_LT(lsof, ps);
    EXPECT_LT(probe, ps) << "the probe ran after lsof";
    // Waiting on the probe did not start a second login shell.
    EXPECT_EQ(tools.loginShells(), 1u);
}

// When lsof shows a name with one of its escapes, the scan takes the name from ps; without an
// escape the lsof name stays, and control characters are made visible either way.
TEST(PortScannerScan, NamesWithLsofEscapesComeFromPs)
{
    struct Case {
        std::string lsofName;
        // With no ps answer the process counts as gone, and lsof's escaped text is kept as it
        // stands.
        std::optional<std::string> psName;  // none: the process is gone by the time ps runs
        std::string name;
    };
    const Case cases[] = {
        {"a\\x20b", "a b", "a b"},
        {"p\\xc3\\xa4", "p\u00e4f", "p\u00e4f"},  // lsof cuts inside the character
        {"tab\\tx", "tab\tx", "tab\u2409x"},
        {"back\\\\sl", "back\\sl", "back\\sl"},
        {"ctl^Ax", "ctl\x01x", "ctl\u2401x"},
        {"gone\\x20x", std::nullopt, "gone\\x20x"},
        // Without an escape, lsof's name stays, so that the system lists still match.
        {"node", "node-server", "node"},
        {"Xorg", "Xorg-other", "Xorg"},
        {"x^y", "x^y and more", "x^y"},  // "^" before a lower-case letter is no escape
        {"raw\tx", "raw\tx", "raw\u2409x"},   // a control character lsof did not escape
    };
    // No docker fake: only names and the Docker skip lines are checked.
    AnsweringTools tools(false);
    std::string listing = lsofHeading;
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        // Case i has PID 700 + i and port 7700 + i, so case 3 is PID 703 on port 7703.
        const auto pid = static_cast<std::int32_t>(700 + i);
        listing += lsofLine(cases[i].lsofName, std::to_string(pid), "alice", "IPv4", "*:" + std::to_string(7700 + i));
        if (cases[i].psName) {
            // The path is the same for all cases; only the comm name differs.
            tools.answer("ps-" + std::to_string(pid), "/usr/bin/server\n");
            tools.name(pid, *cases[i].psName);
        }
    }
    // Set after the loop, once every line is in the listing.
    tools.answer("listen", listing);

    std::vector<Port> ports;
    const auto lines = captureLines([&] { ports = PortScanner::scanPorts(); });

    // No case is dropped: every listener is kept, whatever its name.
    ASSERT_EQ(ports.size(), std::size(cases));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].lsofName);
        ASSERT_TRUE(ports[i].processInfo.has_value());
        // name and command are both the resolved name.
        EXPECT_EQ(ports[i].processInfo->name, cases[i].name);
        EXPECT_EQ(ports[i].processInfo->command, cases[i].name);
        // Only "Xorg" counts as a system process; that it keeps lsof's name rather than
        // "Xorg-other" is what keeps it matching.
        EXPECT_EQ(ports[i].processInfo->isSystemProcess, cases[i].name == "Xorg");
        // The skip line must already show the resolved name.
        const std::string skipped = "⏭️ Skipping Docker check for '" + cases[i].name + "' on port " + std::to_string(7700 + i);
        EXPECT_NE(std::find(lines.begin(), lines.end(), skipped), lines.end());
    }
}

// The escaped lsof name "my\x20docke" leads ps to give "my docker", and that name, with "docker"
// whole, marks the process as Docker.
TEST(PortScannerScan, TheRealNameDecidesWhetherAProcessLooksLikeDocker)
{
    AnsweringTools tools(false);
    tools.answer("listen", lsofHeading + lsofLine("my\\x20docke", "800", "alice", "IPv4", "*:8800"));
    tools.answer("ps-800", "/usr/bin/server\n");
    tools.name(800, "my docker");
    std::vector<Port> ports;
    // The lookup then fails with no docker fake, but only the detection lines are checked.
    const auto lines = captureLines([&] { ports = PortScanner::scanPorts(); });
    // Checked before indexing into lines.
    ASSERT_GE(lines.size(), 4u);
    // lines[0] and lines[1] are the start and the lsof count, so the detection is the first line
    // after them.
    EXPECT_EQ(lines[2], "🟢 Found OrbStack/Docker process: 'my docker' on port 8800");
    EXPECT_EQ(lines[3], "   Command: my docker");
}

TEST(PortScannerScan, OrbStackProcessNameMarksItsContainer)
{
    AnsweringTools tools;
    // A process named OrbStack listens on 5432; "com.docke" on 9999 does not count as Docker by
    // its name.
    tools.answer("listen", lsofHeading + lsofLine("OrbStack", "400", "alice", "IPv4", "127.0.0.1:5432") +
                               lsofLine("com.docke", "401", "alice", "IPv4", "127.0.0.1:9999"));
    tools.answer("version", dockerVersion);
    tools.answer("ports", "0.0.0.0:5432->5432/tcp\n");
    tools.answer("containers", "fedcba9876543210fedc|pg|postgres:16|0.0.0.0:5432->5432/tcp\n");

    std::vector<Port> ports;
    const auto lines = captureLines([&] { ports = PortScanner::scanPorts(); });

    ASSERT_EQ(ports.size(), 2u);
    // The OrbStack flag is true here whatever isOrbStackInstalled says, because the owning process
    // is named OrbStack; the ID is the first 12 characters of the listed ID.
    EXPECT_EQ(ports[0].processInfo->dockerInfo,
              (DockerInfo{"fedcba987654", "pg", "postgres", "0.0.0.0:5432->5432/tcp", true}));
    // 9999 is in no docker ps line, so the indirect check finds nothing for it.
    EXPECT_FALSE(ports[1].processInfo->dockerInfo.has_value());
    EXPECT_EQ(lines[2], "🟢 Found OrbStack/Docker process: 'OrbStack' on port 5432");
    EXPECT_NE(std::find(lines.begin(), lines.end(), "   OrbStack: true"), lines.end());
    // The shortened "com.docke" does not look like Docker: it goes through the indirect check.
    EXPECT_NE(std::find(lines.begin(), lines.end(), "⏭️ Skipping Docker check for 'com.docke' on port 9999"), lines.end());
}

// lsof exits with status 1 when it finds nothing, so status 1 with empty standard error or
// warnings only is an empty list. Any other standard error text, or any other status, makes
// scanPorts throw a CommandError.
TEST(PortScannerScan, NothingListeningIsAnEmptyListOtherLsofFailuresFailTheScan)
{
    struct Case {
        std::string label;
        int status;
        std::string out;
        std::string err;
        bool fails;
    };
    // A lsof warning and its indented continuation line; the indented case below shows that an
    // indented line alone does not pass as a warning.
    const std::string warning =
        "lsof: WARNING: can't stat() fuse.gvfsd-fuse file system /run/user/1000/gvfs\n"
        "      Output information may be incomplete.\n";
    // fails says whether scanPorts must throw.
    const Case cases[] = {
        {"status 1, silent", 1, "", "", false},
        {"status 1, warnings only", 1, "", warning + "lsof: WARNING: can't stat() nsfs file system /run/x\n", false},
        {"success, empty output", 0, "", "", false},
        {"status 1, a real complaint", 1, "", "lsof: unsupported TCP/TPI info selection: X\n", true},
        {"status 1, warning then a complaint", 1, "", warning + "lsof: no pwd entry for UID 7\n", true},
        {"status 1, indented line without warning", 1, "", "   something\n", true},
        {"status 2, silent", 2, "", "", true},
        {"status 2, permission", 2, "", "lsof: can't open /proc: Permission denied\n", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        AnsweringTools tools(false);
        tools.answer("listen", c.out, c.status, c.err);
        std::vector<std::string> lines;
        // The lines are captured around the try, so the log before the throw can be checked too.
        if (c.fails) {
            std::optional<SystemCommand::CommandError> caught;
            lines = captureLines([&] {
                try {
                    PortScanner::scanPorts();
                } catch (const SystemCommand::CommandError& error) {
                    caught = error;
                }
            });
            ASSERT_TRUE(caught.has_value());
            // Standard error that says "Permission denied" is classed as permissionDenied; any
            // other failure is executionFailed and carries standard error as its text.
            if (c.err.find("Permission denied") != std::string::npos) {
                EXPECT_EQ(caught->errorCase(), SystemCommand::CommandError::Case::permissionDenied);
            } else {
                EXPECT_EQ(caught->errorCase(), SystemCommand::CommandError::Case::executionFailed);
                EXPECT_EQ(caught->text(), c.err);
            }
            // The scan stops right after its start line, before the lsof count is logged.
            EXPECT_EQ(lines, std::vector<std::string>{"🔵 ===== STARTING PORT SCAN ====="});
        } else {
            // Starting with one Port shows that scanPorts really replaced the vector with an empty
            // one.
            std::vector<Port> ports{Port{}};
            lines = captureLines([&] { ports = PortScanner::scanPorts(); });
            EXPECT_TRUE(ports.empty());
            EXPECT_EQ(lines, (std::vector<std::string>{"🔵 ===== STARTING PORT SCAN =====", "🔵 Found 0 lines from lsof"}));
        }
        // Either way lsof is the only tool called: with no listeners there is no ps.
        EXPECT_EQ(tools.calls(), std::vector<std::string>{"lsof -iTCP -sTCP:LISTEN -n -P"});
    }
}

// A machine with 30 listeners: 20 plain servers, and two containers that publish 5 ports
// each. "web" is reached through its docker-proxy processes and the container search; "db"
// through the indirect check, the container search for three of its ports, and the lsof and
// inspect fallback for the two that `docker ps` shows unpublished.
TEST(PortScannerScan, EachDockerLineRunsOncePerScanWithTheSameResultsAndLines)
{
    // Reads whether OrbStack is installed once, so the expected DockerInfo and log lines agree
    // with what the scan reports.
    const bool orb = ContainerLookup::isOrbStackInstalled();
    // Full 64-character IDs; docker ps shows the first 16, docker ps -q and the DockerInfo the
    // first 12.
    const std::string webID = "1111111111111111111111111111111111111111111111111111111111111111";
    const std::string dbID = "2222222222222222222222222222222222222222222222222222222222222222";
    const std::string webPorts =
        "0.0.0.0:8080->80/tcp, 0.0.0.0:8081->81/tcp, 0.0.0.0:8082->82/tcp, 0.0.0.0:8083->83/tcp, 0.0.0.0:8084->84/tcp";
    // Three published mappings, and 5435-5436 with no host side; the inspection below shows these
    // two published after all.
    const std::string dbPorts = "0.0.0.0:5432->5432/tcp, 0.0.0.0:5433->5433/tcp, 0.0.0.0:5434->5434/tcp, 5435-5436/tcp";
    const std::string webLine = webID.substr(0, 16) + "|web|nginx:1.25|" + webPorts;
    const std::string dbLine = dbID.substr(0, 16) + "|db|postgres:16|" + dbPorts;

    AnsweringTools tools;
    tools.answer("version", dockerVersion);
    // "ports" lists both containers' Ports fields, which the indirect check searches for a port
    // number.
    tools.answer("ports", webPorts + "\n" + dbPorts + "\n");
    tools.answer("containers", webLine + "\n" + dbLine + "\n");
    tools.answer("ids", webID.substr(0, 12) + "\n" + dbID.substr(0, 12) + "\n");
    // web's inspection is asked for as well, since the fallback inspects each ID that docker ps -q
    // gives.
    tools.answer("inspect-" + webID.substr(0, 12), webID + "|/web|nginx:1.25|{\"80/tcp\":[{\"HostPort\":\"8080\"}]}\n");
    // Published on the host, though `docker ps` shows them otherwise.
    tools.answer("inspect-" + dbID.substr(0, 12), dbID + "|/db|postgres:16|{\"5435/tcp\":[{\"HostPort\":\"5435\"}],"
                                                          "\"5436/tcp\":[{\"HostPort\":\"5436\"}]}\n");

    std::string listing = lsofHeading;
    std::vector<Port> expectedPorts;
    // 31 lines: the heading and 30 listeners.
    std::vector<std::string> expectedLines = {"🔵 ===== STARTING PORT SCAN =====", "🔵 Found 31 lines from lsof"};
    bool probed = false;
    // The first caller of the availability check logs the three probe lines; every later call logs
    // the cached-path line, matching one probe per scan.
    const auto probe = [&] {
        if (!probed) {
            probed = true;
            return std::vector<std::string>{"🔍 Checking Docker availability...", "🟢 Docker is available via shell",
                                            "   Version: Docker version 24.0.7, build afdd53b"};
        }
        return std::vector<std::string>{"🔵 Using cached Docker path: docker"};
    };
    const auto add = [&](std::vector<std::string> lines) {
        expectedLines.insert(expectedLines.end(), lines.begin(), lines.end());
    };
    // PID 1000 + number % 100, so 40013 gets 1013; the 20 plain ports get 20 distinct PIDs.
    const auto plain = [&](int number) {
        const int pid = 1000 + number % 100;
        listing += lsofLine("node", std::to_string(pid), "alice", "IPv4", "127.0.0.1:" + std::to_string(number));
        tools.answer("ps-" + std::to_string(pid), "/usr/bin/node\n");
        expectedPorts.push_back(port(number, "127.0.0.1", Port::IPVersion::ipv4,
                                     process(pid, "node", "/usr/bin/node", "alice")));
        // With docker available, each plain port first passes the availability check, which is
        // cached by then, and is then skipped.
        add(probe());
        add({"⏭️ Skipping Docker check for 'node' on port " + std::to_string(number)});
    };
    const auto found = [&](const std::string& portText, const DockerInfo& info) {
        add({"🔷 Got info from getDockerContainerInfo", "✅ Found container info for port " + portText + ":",
             "   Container: " + info.containerName, "   Image: " + info.imageName, "   ID: " + info.containerID,
             std::string("   OrbStack: ") + (orb ? "true" : "false")});
    };
    // Every container search lists both containers, web first, so each search logs Container 0 as
    // web.
    const auto searchStart = [&](const std::string& portText) {
        add({"🔷 detectDockerContainerByPort called for port " + portText, "🔷 Trying getDockerContainerInfo..."});
        add(probe());
        add({"🔸 Running docker ps to find container for port " + portText, "🔸 Docker ps returned 2 containers",
             "🔸 Container 0: " + webLine});
    };
    // The ID in the split is the 16-character one from docker ps; the DockerInfo line shows the
    // image cut at its ":".
    const auto matched = [&](const std::string& portText, const std::string& line, const std::string& name,
                             const std::string& image, const std::string& ports) {
        const std::string id = line.substr(0, 16);
        add({"🔸 ✅ Line matched pattern: 0.0.0.0:" + portText + "->",
             "🔸 Split into 4 parts: [\"" + id + "\", \"" + name + "\", \"" + image + "\", \"" + ports + "\"]",
             "🐳 Creating DockerInfo - Container: " + name + ", Image: " + image.substr(0, image.find(':')) +
                 ", Port: " + portText});
    };
    // PID 2000 + number % 10, so 8083 gets 2003; the name docker-pr sends each of these ports
    // straight to the container search.
    const auto web = [&](int number) {
        const std::string portText = std::to_string(number);
        const std::string pid = std::to_string(2000 + number % 10);
        listing += lsofLine("docker-pr", pid, "root", "IPv4", "*:" + portText);
        tools.answer("ps-" + pid, "/usr/bin/docker-proxy\n");
        // The DockerInfo keeps the container's whole Ports field.
        const DockerInfo info{webID.substr(0, 12), "web", "nginx", webPorts, orb};
        ProcessInfo owner = process(std::stoi(pid), "docker-pr", "/usr/bin/docker-proxy", "root");
        owner.dockerInfo = info;
        expectedPorts.push_back(port(number, "0.0.0.0", Port::IPVersion::ipv4, owner));
        add({"🟢 Found OrbStack/Docker process: 'docker-pr' on port " + portText, "   Command: docker-pr",
             "   PID: " + pid, "   User: root", "🔍 Checking Docker container info for port " + portText + "..."});
        searchStart(portText);
        matched(portText, webLine, "web", "nginx:1.25", webPorts);
        found(portText, info);
    };
    // db's ports are found by the indirect check: the number appears in docker ps output, and then
    // the container search runs.
    const auto db = [&](int number) {
        const std::string portText = std::to_string(number);
        // One rootless-kit process holds all of the container's ports.
        listing += lsofLine("rootlessk", "3000", "alice", "IPv6", "[::]:" + portText);
        // One ps answer for PID 3000 serves all five db ports.
        tools.answer("ps-3000", "/usr/bin/rootlesskit\n");
        const bool published = number <= 5434;
        // The fallback's DockerInfo keeps the image's tag and has ":<port>" for its ports, unlike
        // the pattern match.
        const DockerInfo info = published ? DockerInfo{dbID.substr(0, 12), "db", "postgres", dbPorts, orb}
                                          : DockerInfo{dbID.substr(0, 12), "db", "postgres:16", ":" + portText, orb};
        ProcessInfo owner = process(3000, "rootlessk", "/usr/bin/rootlesskit", "alice");
        owner.dockerInfo = info;
        expectedPorts.push_back(port(number, "::", Port::IPVersion::ipv6, owner));
        add(probe());
        add({"🟨 Port " + portText + " found in docker ps output",
             "🟡 Port " + portText + " is managed by Docker (indirect check)",
             "🔍 Checking Docker container info for port " + portText + "..."});
        searchStart(portText);
        // web is searched first and does not hold the port, then db's line is tried.
        add({"🔸 ❌ Port " + portText + " not found in this container's ports", "🔸 Container 1: " + dbLine});
        if (published) {
            matched(portText, dbLine, "db", "postgres:16", dbPorts);
        } else {
            // The fallback's lsof for this port names a docker-pr process, which leads to docker
            // ps -q and the inspections.
            tools.answer("sockets-" + portText, lsofHeading + lsofLine("docker-pr", "2999", "root", "IPv4", "*:" + portText));
            add({"🔸 ❌ Port " + portText + " not found in this container's ports",
                 "🔸 No matching container found for port " + portText});
            add(probe());  // the inspection's
        }
        found(portText, info);
    };
    // The order here is the lsof order, so the expected ports and lines are built in the order the
    // scan reports them: 10 plain, 5 web, 10 plain, 5 db.
    for (int i = 0; i < 10; ++i) {
        plain(40000 + i);
    }
    for (int i = 0; i < 5; ++i) {
        web(8080 + i);
    }
    for (int i = 10; i < 20; ++i) {
        plain(40000 + i);
    }
    for (int i = 0; i < 5; ++i) {
        db(5432 + i);
    }
    // Written only now, once all lambdas have added their lines to listing.
    tools.answer("listen", listing);

    std::vector<Port> ports;
    const std::vector<std::string> lines = captureLines([&] { ports = PortScanner::scanPorts(); });

    expectSamePorts(ports, expectedPorts);
    EXPECT_EQ(lines, expectedLines);
    // The inspection format the fake's "inspect-<id>" key answers; the ID is the last argument,
    // after "--".
    const std::string inspect = "docker inspect --format {{.Id}}|{{.Name}}|{{.Config.Image}}|{{json .NetworkSettings.Ports}} -- ";
    // Each docker line once for the whole scan: the fallback runs for two ports, yet docker ps -q
    // and each inspection appear once.
    EXPECT_EQ(tools.callsOf("docker"), (std::vector<std::string>{
                                           "docker --version",
                                           "docker ps --format {{.Ports}}",
                                           "docker ps --format {{.ID}}|{{.Names}}|{{.Image}}|{{.Ports}}",
                                           "docker ps -q",
                                           inspect + webID.substr(0, 12),
                                           inspect + dbID.substr(0, 12),
                                       }));
    // One ps for the 26 processes; the fallback's lsof once for each port that needs it.
    EXPECT_EQ(tools.callsOf("ps").size(), 1u);
    // One login shell for the lines every scan asks; the fallback's `docker ps -q` and each
    // inspection, which only some ports need, after their answers, in one of their own.
    EXPECT_EQ(tools.loginShells(), 4u);
    // The per-port lsof only for the two ports that no docker ps pattern matched.
    EXPECT_EQ(tools.callsOf("lsof"), (std::vector<std::string>{"lsof -iTCP -sTCP:LISTEN -n -P", "lsof -i :5435 -n -P",
                                                               "lsof -i :5436 -n -P"}));
}

// Two scans at once on separate threads: neither shares the other's login shell or cached docker
// answers, and both report the same ports.
TEST(PortScannerScan, OverlappingScansEachProbeOnceAndAgree)
{
    AnsweringTools tools;
    std::string listing = lsofHeading;
    // Six node listeners on 4100 to 4105, PIDs 500 to 505.
    for (int i = 0; i < 6; ++i) {
        listing += lsofLine("node", std::to_string(500 + i), "alice", "IPv4", "127.0.0.1:" + std::to_string(4100 + i));
    }
    // On every address: the container publishes the port on every IPv4 address, and a socket on
    // one address of its own would be no container's.
    listing += lsofLine("Docker", "600", "alice", "IPv6", "[::]:8080");
    tools.answer("listen", listing);
    tools.answer("version", dockerVersion);
    tools.answer("ports", "0.0.0.0:8080->80/tcp\n");
    tools.answer("containers", "0123456789abcdef|web|nginx:1.25|0.0.0.0:8080->80/tcp\n");

    std::vector<Port> first;
    std::vector<Port> second;
    // The log lines of the two scans interleave, so they are captured only to keep them out of the
    // output, not compared.
    captureLines([&] {
        // std::launch::async gives each scan its own thread, so the two do overlap.
        auto a = std::async(std::launch::async, [] { return PortScanner::scanPorts(); });
        auto b = std::async(std::launch::async, [] { return PortScanner::scanPorts(); });
        first = a.get();
        second = b.get();
    });

    // 7 ports: the six node ones and Docker's.
    ASSERT_EQ(first.size(), 7u);
    expectSamePorts(second, first);
    EXPECT_EQ(first[6].processInfo->dockerInfo,
              (DockerInfo{"0123456789ab", "web", "nginx", "0.0.0.0:8080->80/tcp", ContainerLookup::isOrbStackInstalled()}));
    const auto docker = tools.callsOf("docker");
    // Each scan asks once, for itself: one probe and one answer of each docker line per scan.
    EXPECT_EQ(std::count(docker.begin(), docker.end(), "docker --version"), 2);
    EXPECT_EQ(std::count(docker.begin(), docker.end(), "docker ps --format {{.Ports}}"), 2);
    EXPECT_EQ(std::count(docker.begin(), docker.end(), "docker ps --format {{.ID}}|{{.Names}}|{{.Image}}|{{.Ports}}"),
              2);
    // One login shell per scan.
    EXPECT_EQ(tools.loginShells(), 2u);
}

// ---------------------------------------------------------------- the scan, with the real tools

// A TCP listener on an ephemeral port, closed when the object goes away.
class Listener {
public:
    // A failed step closes the socket and leaves fd_ at -1, so ok() reports it.
    Listener(int family, const char* address)
    {
        // SOCK_CLOEXEC keeps the socket out of every program the scan execs, so only this process
        // holds it.
        fd_ = ::socket(family, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd_ < 0) {
            return;
        }
        // sockaddr_storage is large enough for either address family.
        sockaddr_storage storage{};
        socklen_t length = 0;
        if (family == AF_INET6) {
            // IPV6_V6ONLY makes the socket IPv6 only, so it cannot also take IPv4 connections on
            // the same port.
            int on = 1;
            ::setsockopt(fd_, IPPROTO_IPV6, IPV6_V6ONLY, &on, sizeof on);
            auto* in6 = reinterpret_cast<sockaddr_in6*>(&storage);
            in6->sin6_family = AF_INET6;
            ::inet_pton(AF_INET6, address, &in6->sin6_addr);
            // The length passed to bind must match the family's address struct.
            length = sizeof(sockaddr_in6);
        } else {
            auto* in4 = reinterpret_cast<sockaddr_in*>(&storage);
            in4->sin_family = AF_INET;
            ::inet_pton(AF_INET, address, &in4->sin_addr);
            length = sizeof(sockaddr_in);
        }
        // Port 0 again lets the kernel choose a free port, which getsockname reads back.
        if (::bind(fd_, reinterpret_cast<sockaddr*>(&storage), length) != 0 || ::listen(fd_, 4) != 0 ||
            ::getsockname(fd_, reinterpret_cast<sockaddr*>(&storage), &length) != 0) {
            ::close(fd_);
            fd_ = -1;
            return;
        }
        // sin_port and sin6_port are in network byte order.
        port_ = ntohs(family == AF_INET6 ? reinterpret_cast<sockaddr_in6*>(&storage)->sin6_port
                                         : reinterpret_cast<sockaddr_in*>(&storage)->sin_port);
    }
    ~Listener()
    {
        // A failed constructor already closed the socket and set fd_ to -1.
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    // Not copyable: two copies would close the same descriptor twice.
    Listener(const Listener&) = delete;
    Listener& operator=(const Listener&) = delete;

    bool ok() const { return fd_ >= 0; }
    int port() const { return port_; }

private:
    int fd_ = -1;
    int port_ = 0;
};

// The user name of the effective UID, or the UID as digits when there is no passwd entry.
std::string ownUserName()
{
    const passwd* entry = ::getpwuid(::geteuid());
    return entry ? entry->pw_name : std::to_string(::geteuid());
}

// Against the real lsof and ps, the three sockets this test opens must appear with this process as
// their owner.
TEST(PortScannerRealTools, FindsTheListenersThisTestOpens)
{
    Listener loopback4(AF_INET, "127.0.0.1");
    Listener loopback6(AF_INET6, "::1");
    Listener wildcard(AF_INET, "0.0.0.0");
    // IPv4 is required; an IPv6 loopback may be missing, and its absence skips the test rather
    // than failing it.
    ASSERT_TRUE(loopback4.ok() && wildcard.ok());
    if (!loopback6.ok()) {
        GTEST_SKIP() << "no IPv6 loopback on this machine";
    }

    std::vector<Port> ports;
    // The rest of the machine's listeners are also in ports; only this test's are looked up.
    captureLines([&] { ports = PortScanner::scanPorts(); });

    struct Expected {
        int number;
        std::string address;
        Port::IPVersion version;
    };
    const Expected expected[] = {
        {loopback4.port(), "127.0.0.1", Port::IPVersion::ipv4},
        {loopback6.port(), "::1", Port::IPVersion::ipv6},
        {wildcard.port(), "0.0.0.0", Port::IPVersion::ipv4},
    };
    const std::filesystem::path ownExecutable = std::filesystem::read_symlink("/proc/self/exe");
    // The start time the scan reports must match ProcessStat's reading for this process.
    const std::optional<std::uint64_t> ownStartTime = ProcessStat::startTimeOf(::getpid());
    ASSERT_TRUE(ownStartTime.has_value());
    for (const auto& e : expected) {
        SCOPED_TRACE(e.address + " " + std::to_string(e.number));
        // A port number alone is not enough: IPv4 and IPv6 sockets can share a number.
        const auto found = std::find_if(ports.begin(), ports.end(), [&](const Port& p) {
            return p.number == e.number && p.ipVersion == e.version;
        });
        ASSERT_NE(found, ports.end());
        EXPECT_EQ(found->address, e.address);
        EXPECT_EQ(found->state, "LISTEN");
        ASSERT_TRUE(found->processInfo.has_value());
        EXPECT_EQ(found->processInfo->pid, ::getpid());
        EXPECT_EQ(found->processInfo->user, ownUserName());
        EXPECT_EQ(found->processInfo->path, ownExecutable.string());
        EXPECT_EQ(found->processInfo->startTime, ownStartTime);
        // lsof shows at most the first nine characters of the command name.
        EXPECT_EQ(found->processInfo->name, ownExecutable.filename().string().substr(0, 9));
        EXPECT_FALSE(found->processInfo->dockerInfo.has_value());
        // No DockerInfo, so the category must come from the port number alone.
        EXPECT_EQ(found->category(), Port::categoryForPortNumber(e.number));
    }
}

// Real listeners whose process names lsof escapes must come out with the names that ps gives.
TEST(PortScannerRealTools, ServersWithOddNamesReadAsSuch)
{
    // lsof shows these as a\x20b, p\xc3\xa4, line\nbrk and a\xf0\x9f; procps's ps shows a
    // control character as "?", and so each byte of the fourth rocket, which the kernel cut
    // after 15 bytes.
    NamedChild spaced("a b", true);
    NamedChild accented("p\u00e4f", true);
    // ps shows the line feed as "?", so the expected name is "line?brk".
    NamedChild broken("line\nbrk", true);
    // "a" and four 4-byte rockets make 17 bytes; the kernel keeps 15, which is three whole rockets
    // and two bytes of the fourth, and the expected name ends after the third.
    NamedChild rockets("a\U0001F680\U0001F680\U0001F680\U0001F680", true);
    // All four children must be listening before the scan runs.
    ASSERT_TRUE(spaced.ok() && accented.ok() && broken.ok() && rockets.ok());

    std::vector<Port> ports;
    captureLines([&] { ports = PortScanner::scanPorts(); });

    // The children were forked without exec, so each one's path is this test binary.
    const std::string ownExecutable = std::filesystem::read_symlink("/proc/self/exe").string();
    for (const auto& [child, name] : {std::pair<const NamedChild*, std::string>{&spaced, "a b"},
                                      {&accented, "p\u00e4f"},
                                      {&broken, "line?brk"},
                                      {&rockets, "a\U0001F680\U0001F680\U0001F680"}}) {
        SCOPED_TRACE(name);
        const auto found = std::find_if(ports.begin(), ports.end(), [&](const Port& p) {
            return p.number == child->port() && p.ipVersion == Port::IPVersion::ipv4;
        });
        ASSERT_NE(found, ports.end());
        ASSERT_TRUE(found->processInfo.has_value());
        EXPECT_EQ(found->processInfo->pid, child->pid());
        EXPECT_EQ(found->processInfo->name, name);
        EXPECT_EQ(found->processInfo->path, ownExecutable);
        // A start time is found for each child, though its value is not checked.
        EXPECT_TRUE(found->processInfo->startTime.has_value());
    }
}

}  // namespace
}  // namespace tidewell
