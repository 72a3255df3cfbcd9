// The scan against a real Docker engine: Debian's dockerd, started by the test in network, mount
// and PID namespaces of its own, with containers that publish ports through docker-proxy.
//
// The test thread moves into a fresh network namespace before it starts anything, so the engine,
// its proxies, the test's own sockets and the scan's `lsof` all share one network that holds
// nothing else: its ports cannot clash with the machine's, and `lsof` sees the proxies' sockets
// with their addresses. The engine's mounts stay in its own mount namespace (with /run and
// /etc/docker on private tmpfs, where it would otherwise leave sockets, folders and a key), and
// ending the engine ends its PID namespace, so every process it started goes with it.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <net/if.h>
#include <netinet/in.h>
#include <poll.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "services/ChildProcess.h"
#include "services/ContainerLookup.h"
#include "services/PortScanner.h"
#include "services/ProcessStat.h"
#include "services/SystemCommand.h"
#include "services/Text.h"
#include "support/TestSupport.h"

namespace tidewell {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Debian's engine (docker.io) and the static busybox the image is made of.
const fs::path dockerd = "/usr/sbin/dockerd";
const fs::path debianClient = "/usr/bin/docker";
const fs::path busybox = "/bin/busybox";
const fs::path unshare = "/usr/bin/unshare";

// Upper bounds of the waits: far beyond what any of them takes on a loaded machine, only there
// so that a hang fails with a message instead of running into ctest's limit.
constexpr auto engineStartLimit = 120s;
constexpr auto commandLimit = 120s;
constexpr auto engineStopLimit = 60s;

std::string errnoText(const std::string& what)
{
    return what + ": " + std::strerror(errno);
}

// One descriptor, closed when it goes.
class UniqueFd {
public:
    explicit UniqueFd(int fd = -1) : fd_(fd) {}
    ~UniqueFd() { reset(); }
    UniqueFd(UniqueFd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    UniqueFd& operator=(UniqueFd&& other) noexcept
    {
        reset(std::exchange(other.fd_, -1));
        return *this;
    }
    int get() const { return fd_; }
    void reset(int fd = -1)
    {
        if (fd_ >= 0) {
            ::close(fd_);
        }
        fd_ = fd;
    }

private:
    int fd_;
};

// Moves the calling thread into a network namespace of its own, with its loopback up, and back
// into the one it came from when it goes. The namespace goes when the last process and socket
// in it have gone.
class PrivateNetwork {
public:
    PrivateNetwork()
    {
        previous_.reset(::open("/proc/thread-self/ns/net", O_RDONLY | O_CLOEXEC));
        if (previous_.get() < 0) {
            failure_ = errnoText("cannot open this thread's network namespace");
            return;
        }
        if (::unshare(CLONE_NEWNET) != 0) {
            failure_ = errnoText("cannot make a network namespace");
            previous_.reset();
            return;
        }
        UniqueFd control(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
        ifreq request{};
        std::strncpy(request.ifr_name, "lo", IFNAMSIZ - 1);
        if (control.get() < 0 || ::ioctl(control.get(), SIOCGIFFLAGS, &request) != 0 ||
            (request.ifr_flags |= IFF_UP, ::ioctl(control.get(), SIOCSIFFLAGS, &request) != 0)) {
            failure_ = errnoText("cannot bring up the loopback of the private network");
        }
    }
    ~PrivateNetwork()
    {
        if (previous_.get() >= 0 && ::setns(previous_.get(), CLONE_NEWNET) != 0) {
            ADD_FAILURE() << errnoText("cannot go back to the machine's network namespace");
        }
    }
    PrivateNetwork(const PrivateNetwork&) = delete;
    PrivateNetwork& operator=(const PrivateNetwork&) = delete;

    // Why the thread is not in a private network, or nothing when it is.
    const std::optional<std::string>& failure() const { return failure_; }

private:
    UniqueFd previous_;
    std::optional<std::string> failure_;
};

// A TCP socket of the test on 127.0.0.1: a listener, or a client connected to a port.
UniqueFd listenOnLoopback(std::uint16_t port)
{
    UniqueFd fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd.get() < 0 || ::bind(fd.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(fd.get(), 4) != 0) {
        throw std::runtime_error(errnoText("cannot listen on 127.0.0.1:" + std::to_string(port)));
    }
    return fd;
}

// A connection to 127.0.0.1:`port` that is known to reach the end behind it: a line sent comes
// back. The container's echo server may not be listening yet when its proxy takes the first
// connection (the proxy then closes it), so the connection is made again until the line comes
// back or the time is up.
UniqueFd connectionEchoedThrough(std::uint16_t port, Clock::duration limit)
{
    const Clock::time_point deadline = Clock::now() + limit;
    std::string lastFailure = "no attempt";
    while (Clock::now() < deadline) {
        UniqueFd fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        const std::string line = "ping\n";
        if (::connect(fd.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::send(fd.get(), line.data(), line.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(line.size())) {
            lastFailure = errnoText("connect or send");
        } else {
            std::string echoed;
            pollfd readable{fd.get(), POLLIN, 0};
            while (echoed.size() < line.size() && Clock::now() < deadline) {
                const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
                if (::poll(&readable, 1, static_cast<int>(left.count())) <= 0) {
                    break;
                }
                char buffer[64];
                const ssize_t got = ::recv(fd.get(), buffer, sizeof buffer, 0);
                if (got <= 0) {
                    break;  // closed: nothing behind the proxy yet
                }
                echoed.append(buffer, static_cast<std::size_t>(got));
            }
            if (echoed == line) {
                return fd;
            }
            lastFailure = "the line came back as \"" + echoed + "\"";
        }
        // The next attempt waits for the echo server to be up: a fresh connection is the test.
        std::this_thread::sleep_for(100ms);
    }
    throw std::runtime_error("no echo through 127.0.0.1:" + std::to_string(port) + " (" + lastFailure + ")");
}

// The parent of a process, from /proc/<pid>/stat; nothing when it has gone.
std::optional<std::int32_t> parentOf(std::int32_t pid)
{
    std::ifstream file("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(file, line)) {
        return std::nullopt;
    }
    const std::size_t nameEnd = line.rfind(')');
    const std::vector<std::string> fields =
        text::splitDroppingEmpty(std::string_view(line).substr(nameEnd == std::string::npos ? 0 : nameEnd + 1), ' ');
    return fields.size() >= 2 ? text::parseInt32(fields[1]) : std::nullopt;
}

std::string commandNameOf(std::int32_t pid)
{
    return text::trimmed(test::readFile("/proc/" + std::to_string(pid) + "/comm"));
}

// A process seen at one moment: its PID and start time, so that a PID given to another process
// later is not taken for it.
struct SeenProcess {
    std::int32_t pid;
    std::uint64_t startTime;
    std::string name;

    bool runs() const
    {
        const std::optional<ProcessStat> stat = ProcessStat::read(pid);
        return stat && stat->startTime == startTime && stat->state != 'Z';
    }
};

// Every process below `root` now (the containers' shims are the engine's children once their
// first parent has left them: the engine leads its PID namespace).
std::vector<SeenProcess> descendantsOf(std::int32_t root)
{
    std::multimap<std::int32_t, std::int32_t> children;
    for (const auto& entry : fs::directory_iterator("/proc")) {
        if (const auto pid = text::parseInt32(entry.path().filename().string())) {
            if (const auto parent = parentOf(*pid)) {
                children.emplace(*parent, *pid);
            }
        }
    }
    std::vector<SeenProcess> found;
    std::vector<std::int32_t> toVisit = {root};
    while (!toVisit.empty()) {
        const std::int32_t pid = toVisit.back();
        toVisit.pop_back();
        const auto [from, to] = children.equal_range(pid);
        for (auto it = from; it != to; ++it) {
            if (const auto start = ProcessStat::startTimeOf(it->second)) {
                found.push_back({it->second, *start, commandNameOf(it->second)});
            }
            toVisit.push_back(it->second);
        }
    }
    return found;
}

// The mount points at or below `folder` in this process's mount namespace.
std::vector<std::string> mountsBelow(const fs::path& folder)
{
    std::vector<std::string> found;
    std::ifstream mountInfo("/proc/self/mountinfo");
    const std::string prefix = folder.string();
    for (std::string line; std::getline(mountInfo, line);) {
        const std::vector<std::string> fields = text::splitDroppingEmpty(line, ' ');
        if (fields.size() > 4 && (fields[4] == prefix || fields[4].starts_with(prefix + "/"))) {
            found.push_back(fields[4]);
        }
    }
    return found;
}

// A cgroup folder and every cgroup below it, deepest first (the control files go with them).
void removeCgroup(const fs::path& folder)
{
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(folder, error)) {
        if (entry.is_directory(error) && !entry.is_symlink(error)) {
            removeCgroup(entry.path());
        }
    }
    ::rmdir(folder.c_str());
}

// Debian's dockerd with its own data root, exec root, pidfile, socket and cgroup parent, all
// named after a folder of the test; the vfs storage driver, so that its layers are plain
// folders. It runs under `unshare` in fresh mount and PID namespaces: `--kill-child` ends it
// when `unshare` ends, and the kernel ends every process of its PID namespace when it ends.
class DockerEngine {
public:
    explicit DockerEngine(fs::path folder)
        : folder_(std::move(folder)), cgroupParent_(folder_.filename().string())
    {
    }
    ~DockerEngine()
    {
        for (const std::string& leftover : stop()) {
            ADD_FAILURE() << "left behind: " << leftover;
        }
    }
    DockerEngine(const DockerEngine&) = delete;
    DockerEngine& operator=(const DockerEngine&) = delete;

    std::string socketAddress() const { return "unix://" + (folder_ / "docker.sock").string(); }

    // Starts the engine and waits until its socket answers `docker version`. Nothing when it
    // answers; why it cannot run here when it ended without answering (its log's last lines).
    // Throws when it neither answers nor ends in time.
    std::optional<std::string> start()
    {
        const fs::path log = folder_ / "dockerd.log";
        // The private tmpfs on /run and /etc/docker take what the engine keeps there (containerd's
        // shim sockets, plugin folders, its identity key) and go with its mount namespace.
        const std::string script =
            "mount -n -t tmpfs -o mode=755 tmpfs /run && "
            "{ [ ! -d /etc/docker ] || mount -n -t tmpfs -o mode=755 tmpfs /etc/docker; } && "
            "PATH=/usr/sbin:/usr/bin:/sbin:/bin exec \"$0\" \"$@\"";
        const std::vector<std::string> argv = {
            unshare.string(), "--mount", "--propagation", "private", "--pid", "--fork", "--kill-child",
            "--mount-proc", "/bin/sh", "-c", script, dockerd.string(),
            "--data-root", (folder_ / "data").string(),
            "--exec-root", (folder_ / "exec").string(),
            "--pidfile", (folder_ / "dockerd.pid").string(),
            "--host", socketAddress(),
            "--storage-driver", "vfs",
            "--cgroup-parent", "/" + cgroupParent_,
        };
        std::vector<char*> pointers;
        for (const std::string& argument : argv) {
            pointers.push_back(const_cast<char*>(argument.c_str()));
        }
        pointers.push_back(nullptr);

        const int logFd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (logFd < 0) {
            throw std::runtime_error(errnoText("cannot create " + log.string()));
        }
        const pid_t parent = ::getpid();
        const pid_t pid = ::fork();
        if (pid == 0) {
            // Only calls that are safe between fork and exec. Should the test die, `unshare`
            // dies with it, and the engine with `unshare`.
            ::prctl(PR_SET_PDEATHSIG, SIGKILL);
            if (::getppid() != parent) {
                ::_exit(127);
            }
            ::dup2(logFd, STDOUT_FILENO);
            ::dup2(logFd, STDERR_FILENO);
            const int nothing = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
            ::dup2(nothing, STDIN_FILENO);
            ::execv(argv[0].c_str(), pointers.data());
            ::_exit(127);
        }
        ::close(logFd);
        if (pid < 0) {
            throw std::runtime_error(errnoText("fork"));
        }
        unsharePid_ = pid;

        const Clock::time_point deadline = Clock::now() + engineStartLimit;
        for (;;) {
            int status = 0;
            if (::waitpid(unsharePid_, &status, WNOHANG) == unsharePid_) {
                unsharePid_ = -1;
                return "the engine ended without answering; the end of its log:\n" + lastLines(test::readFile(log), 15);
            }
            const ChildProcess::Result answer =
                ChildProcess::run(debianClient, {debianClient.string(), "--host", socketAddress(), "version"}, commandLimit);
            if (answer.succeeded()) {
                return std::nullopt;
            }
            if (Clock::now() >= deadline) {
                throw std::runtime_error("the engine did not answer `docker version` within " +
                                         std::to_string(engineStartLimit.count()) + " s; its log ends:\n" +
                                         lastLines(test::readFile(log), 15));
            }
            std::this_thread::sleep_for(100ms);  // the pause between two questions, not a wait for the answer
        }
    }

    // Runs Debian's client against the engine; its standard output. Throws with the command
    // and its complaint when it fails.
    std::string docker(const std::vector<std::string>& arguments) const
    {
        std::vector<std::string> argv = {debianClient.string(), "--host", socketAddress()};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        const ChildProcess::Result result = ChildProcess::run(debianClient, argv, commandLimit);
        if (!result.succeeded()) {
            std::string line = "docker";
            for (const std::string& argument : arguments) {
                line += " " + argument;
            }
            throw std::runtime_error(line + (result.timedOut ? " timed out" : " failed") + ": " +
                                     result.standardError);
        }
        return result.standardOutput;
    }

    // Makes an image of busybox and its applet links, imported as `name`.
    void importBusybox(const std::string& name) const
    {
        const fs::path root = folder_ / "image-root";
        fs::create_directories(root / "bin");
        fs::copy_file(busybox, root / "bin" / "busybox");
        const ChildProcess::Result list = ChildProcess::run(busybox, {busybox.string(), "--list"}, commandLimit);
        ASSERT_TRUE(list.succeeded()) << list.standardError;
        for (const std::string& applet : SystemCommand::splitLines(list.standardOutput)) {
            // The list names busybox itself too: a link of that name would take the binary's place.
            if (applet != "busybox" && applet.find('/') == std::string::npos) {
                fs::create_symlink("busybox", root / "bin" / applet);
            }
        }
        const fs::path tarball = folder_ / "image.tar";
        const ChildProcess::Result tar =
            ChildProcess::run("/bin/tar", {"tar", "-C", root.string(), "-cf", tarball.string(), "."}, commandLimit);
        ASSERT_TRUE(tar.succeeded()) << tar.standardError;
        docker({"import", "--change", "ENV PATH=/bin", tarball.string(), name});
    }

    // Ends the containers, then the engine, and removes what it left on the machine: its cgroups
    // and any mount below the test's folder (there should be none: its mounts were its own). What
    // still runs or remains afterwards, one line each.
    std::vector<std::string> stop()
    {
        if (unsharePid_ < 0) {
            return {};
        }
        std::vector<std::string> leftovers;
        // Everything the engine runs now, containers included, must be gone at the end.
        const std::vector<SeenProcess> started = descendantsOf(unsharePid_);
        // Asked to go, the engine takes its containers' network and proxies down itself.
        try {
            const std::vector<std::string> ids = SystemCommand::splitLines(docker({"ps", "--all", "--quiet"}));
            if (!ids.empty()) {
                std::vector<std::string> remove = {"rm", "--force"};
                remove.insert(remove.end(), ids.begin(), ids.end());
                docker(remove);
            }
        } catch (const std::exception& error) {
            leftovers.push_back(std::string("containers not removed: ") + error.what());
        }

        for (const SeenProcess& process : started) {
            // The engine leads its PID namespace, as the one child of `unshare`.
            if (parentOf(process.pid) == unsharePid_) {
                ::kill(process.pid, SIGTERM);
            }
        }
        if (!reapedWithin(engineStopLimit)) {
            leftovers.push_back("the engine did not end within " + std::to_string(engineStopLimit.count()) +
                                " s of SIGTERM; killed");
            ::kill(unsharePid_, SIGKILL);  // and with it, through --kill-child, the whole namespace
            reapedWithin(engineStopLimit);
        }
        for (const SeenProcess& process : started) {
            if (process.runs()) {
                leftovers.push_back("process " + std::to_string(process.pid) + " (" + process.name + ") still runs");
                ::kill(process.pid, SIGKILL);
            }
        }

        std::error_code error;
        for (const auto& hierarchy : fs::directory_iterator("/sys/fs/cgroup", error)) {
            const fs::path cgroup = hierarchy.path() / cgroupParent_;
            if (fs::exists(cgroup, error)) {
                removeCgroup(cgroup);
                if (fs::exists(cgroup, error)) {
                    leftovers.push_back("cgroup " + cgroup.string() + " cannot be removed");
                }
            }
        }
        // Deepest first, and detached, so that removing the test's folder can never reach
        // through a mount into what it shows.
        std::vector<std::string> mounts = mountsBelow(folder_);
        for (auto it = mounts.rbegin(); it != mounts.rend(); ++it) {
            leftovers.push_back("mount " + *it);
            ::umount2(it->c_str(), MNT_DETACH);
        }
        return leftovers;
    }

private:
    bool reapedWithin(Clock::duration limit)
    {
        const Clock::time_point deadline = Clock::now() + limit;
        while (Clock::now() < deadline) {
            int status = 0;
            const pid_t done = ::waitpid(unsharePid_, &status, WNOHANG);
            if (done == unsharePid_ || (done < 0 && errno == ECHILD)) {
                unsharePid_ = -1;
                return true;
            }
            std::this_thread::sleep_for(50ms);  // between two looks at the child, not a wait for it
        }
        return false;
    }

    static std::string lastLines(const std::string& text, std::size_t count)
    {
        const std::vector<std::string> lines = SystemCommand::splitLines(text);
        std::string out;
        for (std::size_t i = lines.size() > count ? lines.size() - count : 0; i < lines.size(); ++i) {
            out += lines[i] + "\n";
        }
        return out;
    }

    fs::path folder_;
    std::string cgroupParent_;
    pid_t unsharePid_ = -1;
};

// What keeps this machine from running the engine, or nothing.
std::optional<std::string> missingPrerequisite()
{
    if (::geteuid() != 0) {
        return "starting a Docker engine needs root";
    }
    for (const fs::path& tool : {dockerd, debianClient, busybox, unshare}) {
        if (::access(tool.c_str(), X_OK) != 0) {
            return tool.string() + " is missing (scripts/setup installs docker.io and busybox-static)";
        }
    }
    return std::nullopt;
}

// The clients the scan runs with: Debian's, of the engine's own version, and a newer one where
// the machine has one first on PATH. Their port texts differ ("[::]:8080->80/tcp" against
// ":::8080->80/tcp"), and the scan must read both.
std::vector<fs::path> clientsToScanWith()
{
    std::vector<fs::path> clients = {debianClient};
    const fs::path newer = "/usr/local/bin/docker";
    std::error_code error;
    if (::access(newer.c_str(), X_OK) == 0 && !fs::equivalent(newer, debianClient, error)) {
        clients.push_back(newer);
    }
    return clients;
}

TEST(DockerEngine, EveryPublishedPortGetsItsOwnContainerAndANativeServerNone)
{
    if (const auto missing = missingPrerequisite()) {
        GTEST_SKIP() << *missing;
    }
    // How long each stage took, for the line at the end (CI runs this test in each of its runs).
    std::vector<std::pair<std::string, Clock::time_point>> stages = {{"", Clock::now()}};
    const auto stageDone = [&stages](const std::string& name) { stages.emplace_back(name, Clock::now()); };
    test::TempDir folder;
    PrivateNetwork network;
    if (network.failure()) {
        GTEST_SKIP() << *network.failure();
    }
    DockerEngine engine(folder.path());
    if (const auto reason = engine.start()) {
        GTEST_SKIP() << *reason;
    }
    stageDone("engine started");

    const std::string image = "tidewell-busybox";
    ASSERT_NO_FATAL_FAILURE(engine.importBusybox(image));
    // In order of their start: api2 is newer than the range, and its port 18001 holds the
    // range's 8001; pg2's proxy holds a connection to the container's 5432, the port the
    // test's own server listens on; loc1 and the newer loc2 publish 7000 on two host addresses,
    // so docker lists loc2 first.
    const struct {
        std::string name;
        std::string published;
        std::vector<std::string> command;
    } containers[] = {
        {"rng", "8000-8002:8000-8002", {"sleep", "3600"}},
        {"web", "8080:80", {"httpd", "-f", "-p", "80"}},
        {"pg2", "15432:5432", {"nc", "-ll", "-p", "5432", "-e", "cat"}},
        {"api2", "18001:80", {"httpd", "-f", "-p", "80"}},
        {"loc1", "127.0.0.1:7000:80", {"sleep", "3600"}},
        {"loc2", "127.0.0.2:7000:80", {"sleep", "3600"}},
    };
    std::map<std::string, std::string> ids;
    for (const auto& container : containers) {
        std::vector<std::string> run = {"run", "--detach", "--name", container.name, "--publish", container.published, image};
        run.insert(run.end(), container.command.begin(), container.command.end());
        ids[container.name] = text::trimmed(engine.docker(run));
    }
    const UniqueFd nativeServer = listenOnLoopback(5432);
    const UniqueFd heldConnection = connectionEchoedThrough(15432, commandLimit);
    stageDone("image and containers");

    // Port, and the container it must show. No container name holds parentheses.
    const std::string none = "(none)";
    const std::vector<std::pair<std::int64_t, std::string>> expected = {
        {8000, "rng"}, {8001, "rng"}, {8002, "rng"}, {18001, "api2"}, {15432, "pg2"}, {8080, "web"}, {5432, none},
    };
    // The listeners of port 7000 by address, and the container each must show. The scan lists
    // the port once, with the address of whichever listener lsof gives first.
    const std::map<std::string, std::string> onSevenThousand = {{"127.0.0.1", "loc1"}, {"127.0.0.2", "loc2"}};
    const fs::path home = folder.path() / "home";
    for (const fs::path& client : clientsToScanWith()) {
        SCOPED_TRACE("client " + client.string());
        fs::create_directories(home / "bin");
        fs::remove(home / "bin" / "docker");
        fs::create_symlink(client, home / "bin" / "docker");
        test::writeFile(home / ".bash_profile", "export DOCKER_HOST='" + engine.socketAddress() + "'\nexport PATH='" +
                                                    (home / "bin").string() + "':\"$PATH\"\n");
        test::ScopedEnv homeVariable("HOME", home.string());

        const std::vector<Port> ports = PortScanner::scanPorts();
        for (const auto& [number, container] : expected) {
            SCOPED_TRACE("port " + std::to_string(number));
            bool listed = false;
            for (const Port& port : ports) {
                if (port.number != number) {
                    continue;
                }
                listed = true;
                SCOPED_TRACE(std::string(toString(port.ipVersion)));
                const std::optional<DockerInfo> found = port.processInfo ? port.processInfo->dockerInfo : std::nullopt;
                EXPECT_EQ(found ? found->containerName : none, container);
                if (found && found->containerName == container) {
                    EXPECT_EQ(found->containerID, ids[container].substr(0, 12));
                }
            }
            EXPECT_TRUE(listed) << "the scan does not list the port";
        }
        std::size_t listedOnSevenThousand = 0;
        for (const Port& port : ports) {
            if (port.number != 7000) {
                continue;
            }
            SCOPED_TRACE("port 7000 on " + port.address);
            ++listedOnSevenThousand;
            const auto expectedName = onSevenThousand.find(port.address);
            ASSERT_NE(expectedName, onSevenThousand.end()) << "no listener of the test";
            const std::optional<DockerInfo> found = port.processInfo ? port.processInfo->dockerInfo : std::nullopt;
            EXPECT_EQ(found ? found->containerName : none, expectedName->second);
            EXPECT_EQ(found ? found->containerID : none, ids[expectedName->second].substr(0, 12));
        }
        EXPECT_EQ(listedOnSevenThousand, 1u);
        // The listener the scan does not show gets its own container too.
        for (const auto& [address, container] : onSevenThousand) {
            SCOPED_TRACE("lookup of 7000 on " + address);
            ContainerLookup::DockerAvailability availability;
            std::optional<DockerInfo> found;
            test::captureLines([&] { found = ContainerLookup::detectDockerContainerByPort(7000, address, availability); });
            EXPECT_EQ(found ? found->containerName : none, container);
            EXPECT_EQ(found ? found->containerID : none, ids[container].substr(0, 12));
        }
        stageDone("scan with " + client.string());
    }

    const std::vector<std::string> leftovers = engine.stop();
    stageDone("teardown");
    std::string lines;
    for (const std::string& line : leftovers) {
        lines += line + "\n";
    }
    EXPECT_TRUE(leftovers.empty()) << "left behind:\n" << lines;

    using std::chrono::duration_cast;
    using std::chrono::milliseconds;
    std::cout << "The engine test took " << duration_cast<milliseconds>(stages.back().second - stages.front().second).count()
              << " ms:";
    for (std::size_t i = 1; i < stages.size(); ++i) {
        std::cout << (i > 1 ? "," : "") << " " << stages[i].first << " "
                  << duration_cast<milliseconds>(stages[i].second - stages[i - 1].second).count() << " ms";
    }
    std::cout << std::endl;
}

}  // namespace
}  // namespace tidewell
