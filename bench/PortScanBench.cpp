// Wall time of full port scans.
//
// PairedRatio, PortScan, PlainScript: one scan with 20 listeners of our own, against a plain
// bash script that runs the same commands (one lsof, one ps for all the processes and, beside
// them, one login shell with the docker probe and, when it fails, its two diagnostics; with a
// client present, one docker ps):
//   - "absent": no docker client on the login shell's PATH;
//   - "daemonDown": a docker client whose daemon is not running (every docker ps fails).
//
// ListenerGrowth: the real scan of this machine with 5 and with 50 extra listeners, each in a
// process of its own, median of 3 each, with a docker client whose daemon is down (the
// machine's own when it has one) and a login shell whose profile sleeps 0.1 s. The figure is
// what one extra listener costs, in units of one `ps -p PID -o exe=` start timed in the same
// run; `ss -tlnp` is timed beside it.
//
// AgainstFloor: the real scan of this machine with 5 extra listeners, each in a process of its
// own, a fake docker client whose daemon is down and a login shell whose profile sleeps 0.1 s,
// against its floor: the longer of `lsof` followed by the one `ps` for the PIDs, and one login
// shell that runs `docker --version` and `docker ps`. Each is timed alone, in rounds whose order
// rotates; the figure is the median scan over the floor of the medians (target at most 1.3).
//
// Afterwards, with strace, the number of processes one scan starts in each case.
//
// Usage: bench_PortScanBench [google benchmark flags]

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "services/PortScanner.h"
#include "services/SystemCommand.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

constexpr int kListeners = 20;

// The scan's commands, run by plain bash. Every command goes through its own /bin/bash -c, and
// the docker lines through one /bin/bash -l -c beside them, as the scanner runs them.
const char* kScript = R"SCRIPT(#!/bin/bash
declare -A seen
declare -A asked
pids=
/bin/bash -l -c 'if docker --version 2>&1; then docker ps --format "{{.Ports}}"; else echo $PATH; which docker 2>&1; fi' \
    >/dev/null 2>&1 &
out=$(/bin/bash -c 'lsof -iTCP -sTCP:LISTEN -n -P' 2>/dev/null)
while read -r cmd pid user fd type device size node name rest; do
    [[ $cmd == COMMAND* || -z $name ]] && continue
    if [[ $name == *"["* ]]; then version=IPv6; else version=IPv4; fi
    key="${name##*:}-$version"
    [[ -n ${seen[$key]} ]] && continue
    seen[$key]=1
    [[ -n ${asked[$pid]} ]] && continue
    asked[$pid]=1
    pids+="${pids:+,}$pid"
done <<< "$out"
[[ -n $pids ]] && /bin/bash -c "LC_ALL=C.UTF-8 ps -o pid:10=,comm=,exe= -p $pids" >/dev/null 2>&1
wait
)SCRIPT";

const char* kDaemonDownDocker = R"(#!/bin/bash
if [ "$1" = "--version" ]; then
    echo "Docker version 27.0.0, build 0000000"
    exit 0
fi
echo "Cannot connect to the Docker daemon at unix:///var/run/docker.sock. Is the docker daemon running?" >&2
exit 1
)";

void writeFile(const fs::path& path, const std::string& text, bool executable = false)
{
    std::ofstream(path) << text;
    if (executable) {
        fs::permissions(path, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                  fs::perms::others_read | fs::perms::others_exec);
    }
}

// A socket listening on an ephemeral port of 127.0.0.1, or -1. Async-signal-safe, for a
// forked child as well.
int loopbackListener()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(fd, 4) != 0) {
        return -1;
    }
    return fd;
}

// Listeners on 127.0.0.1 in this process, closed when the object goes away.
class OwnListeners {
public:
    OwnListeners()
    {
        for (int i = 0; i < kListeners; ++i) {
            const int fd = loopbackListener();
            if (fd < 0) {
                std::perror("listener");
                std::exit(1);
            }
            fds_.push_back(fd);
        }
    }
    ~OwnListeners()
    {
        for (int fd : fds_) {
            ::close(fd);
        }
    }
    OwnListeners(const OwnListeners&) = delete;
    OwnListeners& operator=(const OwnListeners&) = delete;

private:
    std::vector<int> fds_;
};

// A listener on 127.0.0.1 in a process of its own (a forked child that holds nothing else),
// ended by its PID when the object goes away.
class ListenerProcess {
public:
    ListenerProcess()
    {
        int ready[2];
        if (::pipe2(ready, O_CLOEXEC) != 0) {
            std::perror("pipe2");
            std::exit(1);
        }
        pid_ = ::fork();
        if (pid_ < 0) {
            std::perror("fork");
            std::exit(1);
        }
        if (pid_ == 0) {
            // Only async-signal-safe calls here. None of the benchmark's descriptors stays
            // open in the child, so that it holds its own socket alone.
            if (ready[1] != 3) {
                ::dup2(ready[1], 3);
            }
            ::close_range(4, ~0U, 0);
            if (loopbackListener() < 0) {
                ::_exit(1);
            }
            (void)!::write(3, "x", 1);
            ::close(3);
            for (;;) {
                ::pause();
            }
        }
        ::close(ready[1]);
        char byte = 0;
        while (::read(ready[0], &byte, 1) < 0 && errno == EINTR) {
        }
        ::close(ready[0]);
        if (byte != 'x') {
            std::cerr << "a listener process failed to listen\n";
            std::exit(1);
        }
    }
    ~ListenerProcess()
    {
        ::kill(pid_, SIGKILL);
        while (::waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
        }
    }
    ListenerProcess(const ListenerProcess&) = delete;
    ListenerProcess& operator=(const ListenerProcess&) = delete;

    pid_t pid() const { return pid_; }

private:
    pid_t pid_ = -1;
};

// The first `name` on PATH, or empty.
fs::path onPath(const std::string& name)
{
    const char* path = std::getenv("PATH");
    std::istringstream folders(path != nullptr ? path : "");
    std::string folder;
    while (std::getline(folders, folder, ':')) {
        const fs::path candidate = fs::path(folder) / name;
        if (!folder.empty() && ::access(candidate.c_str(), X_OK) == 0) {
            return candidate;
        }
    }
    return {};
}

// Everything the runs share: the login environments and the plain script.
struct Setup {
    fs::path root;
    std::map<std::string, fs::path> homes;  // mode -> HOME
    fs::path script;
    std::string growthClient;               // which docker client the growth runs meet

    Setup()
    {
        char pattern[] = "/tmp/tidewell-portscan-bench-XXXXXX";
        if (::mkdtemp(pattern) == nullptr) {
            std::perror("mkdtemp");
            std::exit(1);
        }
        root = pattern;
        // The login PATH holds only `which` (for the diagnostics) and, in one mode, a fake
        // client; a docker installed on the machine never answers.
        for (const std::string mode : {"absent", "daemonDown"}) {
            const fs::path tools = root / mode / "tools";
            const fs::path home = root / mode / "home";
            fs::create_directories(tools);
            fs::create_directories(home);
            fs::create_symlink(fs::exists("/usr/bin/which") ? "/usr/bin/which" : "/bin/which", tools / "which");
            if (mode == "daemonDown") {
                writeFile(tools / "docker", kDaemonDownDocker, true);
            }
            writeFile(home / ".bash_profile", "export PATH=\"" + tools.string() + "\"\n");
            homes[mode] = home;
        }

        // A developer's login: the system's PATH, a version manager that takes 0.1 s to load,
        // and a docker client whose daemon is down: the machine's own when its daemon does not
        // answer, else a fake one put first.
        const fs::path home = root / "growth" / "home";
        fs::create_directories(home);
        std::string profile = "sleep 0.1\n";
        const fs::path docker = onPath("docker");
        bool daemonAnswers = true;
        if (!docker.empty()) {
            try {
                tidewell::SystemCommand::execute(docker.string(), {"ps"});
            } catch (const tidewell::SystemCommand::CommandError&) {
                daemonAnswers = false;
            }
        }
        if (!docker.empty() && !daemonAnswers) {
            profile += "export PATH=\"$PATH:" + docker.parent_path().string() + "\"\n";
            growthClient = docker.string() + ", its daemon down";
        } else {
            const fs::path tools = root / "growth" / "tools";
            fs::create_directories(tools);
            writeFile(tools / "docker", kDaemonDownDocker, true);
            profile += "export PATH=\"" + tools.string() + ":$PATH\"\n";
            growthClient = "a fake client whose daemon is down";
        }
        writeFile(home / ".bash_profile", profile);
        homes["growth"] = home;

        // The floor's login: a profile that takes 0.1 s and a client whose daemon is down.
        const fs::path floorHome = root / "floor" / "home";
        const fs::path floorTools = root / "floor" / "tools";
        fs::create_directories(floorHome);
        fs::create_directories(floorTools);
        writeFile(floorTools / "docker", kDaemonDownDocker, true);
        writeFile(floorHome / ".bash_profile", "sleep 0.1\nexport PATH=\"" + floorTools.string() + ":$PATH\"\n");
        homes["floor"] = floorHome;

        script = root / "scan.sh";
        writeFile(script, kScript, true);
    }
    ~Setup()
    {
        std::error_code ignored;
        fs::remove_all(root, ignored);
    }
};

Setup* setup = nullptr;

// Runs argv with standard output and error on /dev/null; returns when it has ended.
void runQuietly(const std::vector<std::string>& args)
{
    std::vector<char*> argv;
    for (const auto& arg : args) {
        argv.push_back(const_cast<char*>(arg.c_str()));
    }
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    if (::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) {
        std::perror("posix_spawn");
        std::exit(1);
    }
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
}

// Standard output to /dev/null while it lives (the scan's debug lines).
class QuietStdout {
public:
    QuietStdout()
    {
        std::fflush(stdout);
        saved_ = ::dup(1);
        const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
        ::dup2(null, 1);
        ::close(null);
    }
    ~QuietStdout()
    {
        std::fflush(stdout);
        ::dup2(saved_, 1);
        ::close(saved_);
    }

private:
    int saved_ = -1;
};

const char* modeName(std::int64_t mode)
{
    return mode == 0 ? "absent" : "daemonDown";
}

void PortScan(benchmark::State& state)
{
    OwnListeners listeners;
    ::setenv("HOME", setup->homes[modeName(state.range(0))].c_str(), 1);
    std::size_t ports = 0;
    {
        QuietStdout quiet;
        for (auto _ : state) {
            ports = tidewell::PortScanner::scanPorts().size();
        }
    }
    state.counters["ports"] = static_cast<double>(ports);
}

void PlainScript(benchmark::State& state)
{
    OwnListeners listeners;
    ::setenv("HOME", setup->homes[modeName(state.range(0))].c_str(), 1);
    for (auto _ : state) {
        runQuietly({"/bin/bash", setup->script.string()});
    }
}

// One scan and one script run after the other in each iteration (in alternating order), so
// that both see the same load; the ratio of their summed times is the figure to read.
void PairedRatio(benchmark::State& state)
{
    OwnListeners listeners;
    ::setenv("HOME", setup->homes[modeName(state.range(0))].c_str(), 1);
    using Clock = std::chrono::steady_clock;
    Clock::duration scan{};
    Clock::duration script{};
    {
        QuietStdout quiet;
        bool scanFirst = true;
        for (auto _ : state) {
            for (int half = 0; half < 2; ++half) {
                const bool runScan = (half == 0) == scanFirst;
                const auto start = Clock::now();
                if (runScan) {
                    benchmark::DoNotOptimize(tidewell::PortScanner::scanPorts());
                } else {
                    runQuietly({"/bin/bash", setup->script.string()});
                }
                (runScan ? scan : script) += Clock::now() - start;
            }
            scanFirst = !scanFirst;  // neither side always runs first
        }
    }
    const auto ms = [&](Clock::duration d) {
        return std::chrono::duration<double, std::milli>(d).count() / static_cast<double>(state.iterations());
    };
    state.counters["scan_ms"] = ms(scan);
    state.counters["script_ms"] = ms(script);
    state.counters["ratio"] = ms(scan) / ms(script);
}

BENCHMARK(PairedRatio)->ArgName("daemonDown")->Arg(0)->Arg(1)->Iterations(12)->UseRealTime()->Unit(benchmark::kMillisecond);

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

template <typename Body>
double millisecondsOf(Body&& body)
{
    const auto start = std::chrono::steady_clock::now();
    body();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// The figures of the last ListenerGrowth run, for the summary at the end.
struct GrowthFigures {
    double scan5 = 0;
    double scan50 = 0;
    double psStart = 0;
    double ss = 0;  // 0 when `ss` is missing
    std::size_t ports5 = 0;
    std::size_t ports50 = 0;

    // What one extra listener costs, in milliseconds.
    double perListener() const;
};
std::optional<GrowthFigures> growthFigures;

constexpr int kFewListeners = 5;
constexpr int kManyListeners = 50;
constexpr int kGrowthRounds = 3;

double GrowthFigures::perListener() const
{
    return (scan50 - scan5) / (kManyListeners - kFewListeners);
}

void ListenerGrowth(benchmark::State& state)
{
    ::setenv("HOME", setup->homes["growth"].c_str(), 1);
    const bool haveSs = !onPath("ss").empty();
    std::vector<double> scan5;
    std::vector<double> scan50;
    std::vector<double> psStarts;
    std::vector<double> ssRuns;
    GrowthFigures figures;
    for (auto _ : state) {
        QuietStdout quiet;
        std::vector<std::unique_ptr<ListenerProcess>> listeners;
        for (int i = 0; i < kFewListeners; ++i) {
            listeners.push_back(std::make_unique<ListenerProcess>());
        }
        const std::string psPid = std::to_string(listeners.front()->pid());
        // The rounds alternate the two sizes, so that both see the same load.
        for (int round = 0; round < kGrowthRounds; ++round) {
            scan5.push_back(millisecondsOf([&] { figures.ports5 = tidewell::PortScanner::scanPorts().size(); }));
            while (listeners.size() < static_cast<std::size_t>(kManyListeners)) {
                listeners.push_back(std::make_unique<ListenerProcess>());
            }
            scan50.push_back(millisecondsOf([&] { figures.ports50 = tidewell::PortScanner::scanPorts().size(); }));
            listeners.resize(kFewListeners);
            // The unit: one start of `ps` for one path, as the runner starts it.
            for (int i = 0; i < 5; ++i) {
                psStarts.push_back(millisecondsOf(
                    [&] { tidewell::SystemCommand::execute("ps", {"-p", psPid, "-o", "exe="}); }));
            }
            if (haveSs) {
                ssRuns.push_back(millisecondsOf([] { tidewell::SystemCommand::execute("ss", {"-tlnp"}); }));
            }
        }
    }
    figures.scan5 = median(scan5);
    figures.scan50 = median(scan50);
    figures.psStart = median(psStarts);
    figures.ss = haveSs ? median(ssRuns) : 0;
    growthFigures = figures;

    const double perListener = figures.perListener();
    state.counters["scan5_ms"] = figures.scan5;
    state.counters["scan50_ms"] = figures.scan50;
    state.counters["ps_start_ms"] = figures.psStart;
    state.counters["per_listener_ms"] = perListener;
    state.counters["per_listener_in_ps"] = perListener / figures.psStart;
    if (haveSs) {
        state.counters["ss_ms"] = figures.ss;
        state.counters["scan50_over_ss"] = figures.scan50 / figures.ss;
    }
}

BENCHMARK(ListenerGrowth)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

// The figures of the last AgainstFloor run, for the summary at the end.
struct FloorFigures {
    double scan = 0;
    double lsofAndPs = 0;
    double loginShell = 0;
    std::size_t ports = 0;

    double floor() const { return std::max(lsofAndPs, loginShell); }
};
std::optional<FloorFigures> floorFigures;

constexpr int kFloorListeners = 5;
constexpr int kFloorRounds = 5;

// `lsof` as the scan runs it, then one `ps` for the PIDs it lists, as the scan asks for them.
void lsofAndPs()
{
    using tidewell::SystemCommand;
    const std::vector<std::string> lsofArguments(tidewell::PortScanner::lsofArguments.begin(),
                                                 tidewell::PortScanner::lsofArguments.end());
    std::set<std::string> pids;
    for (const std::string& line : SystemCommand::splitLines(SystemCommand::execute("lsof", lsofArguments))) {
        std::istringstream columns(line);
        std::string command;
        std::string pid;
        if (columns >> command >> pid && command != "COMMAND") {
            pids.insert(pid);
        }
    }
    std::string list;
    for (const std::string& pid : pids) {
        list += (list.empty() ? "" : ",") + pid;
    }
    try {
        SystemCommand::execute("LC_ALL=C.UTF-8", {"ps", "-o", "pid:10=,comm=,exe=", "-p", list});
    } catch (const SystemCommand::CommandError&) {
    }
}

void AgainstFloor(benchmark::State& state)
{
    ::setenv("HOME", setup->homes["floor"].c_str(), 1);
    std::vector<double> scans;
    std::vector<double> lsofPs;
    std::vector<double> shells;
    FloorFigures figures;
    for (auto _ : state) {
        QuietStdout quiet;
        std::vector<std::unique_ptr<ListenerProcess>> listeners;
        for (int i = 0; i < kFloorListeners; ++i) {
            listeners.push_back(std::make_unique<ListenerProcess>());
        }
        const std::function<void()> parts[] = {
            [&] { scans.push_back(millisecondsOf([&] { figures.ports = tidewell::PortScanner::scanPorts().size(); })); },
            [&] { lsofPs.push_back(millisecondsOf(lsofAndPs)); },
            [&] {
                shells.push_back(millisecondsOf([] {
                    try {
                        tidewell::SystemCommand::executeInLoginShell("docker --version; docker ps");
                    } catch (const tidewell::SystemCommand::CommandError&) {
                    }
                }));
            },
        };
        // The order rotates from round to round, so that no part always runs first.
        for (int round = 0; round < kFloorRounds; ++round) {
            for (int part = 0; part < 3; ++part) {
                parts[(round + part) % 3]();
            }
        }
    }
    figures.scan = median(scans);
    figures.lsofAndPs = median(lsofPs);
    figures.loginShell = median(shells);
    floorFigures = figures;
    state.counters["scan_ms"] = figures.scan;
    state.counters["lsof_ps_ms"] = figures.lsofAndPs;
    state.counters["login_shell_ms"] = figures.loginShell;
    state.counters["ratio"] = figures.scan / figures.floor();
}

BENCHMARK(AgainstFloor)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

// Runs are short and the machine's load drifts: several repetitions, randomly interleaved
// (see main), compared by their medians.
BENCHMARK(PortScan)->ArgName("daemonDown")->Arg(0)->Arg(1)->Iterations(2)->Repetitions(6)->ReportAggregatesOnly()
    ->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(PlainScript)->ArgName("daemonDown")->Arg(0)->Arg(1)->Iterations(2)->Repetitions(6)->ReportAggregatesOnly()
    ->UseRealTime()->Unit(benchmark::kMillisecond);

// Keeps each run's real time per iteration, for the ratios printed at the end.
class RecordingReporter : public benchmark::ConsoleReporter {
public:
    std::map<std::string, double> realTime;

    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs) {
            if (run.aggregate_name == "median") {
                realTime[run.run_name.function_name + "/" + run.run_name.args] = run.GetAdjustedRealTime();
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }
};

// Processes started under strace: all of them, and those started by the traced program itself
// (each command of the runner is one /bin/bash child).
struct ChildCount {
    int all = 0;
    int direct = 0;
};

ChildCount countChildren(const std::vector<std::string>& command)
{
    const fs::path trace = setup->root / "trace";
    std::vector<std::string> args = {"/usr/bin/strace", "-f", "-qq", "-e", "trace=execve", "-e", "signal=none",
                                     "-o", trace.string()};
    args.insert(args.end(), command.begin(), command.end());
    runQuietly(args);

    std::ifstream in(trace);
    std::string line;
    std::map<std::string, std::string> firstExec;  // pid -> its first execve line
    std::string rootPid;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string pid;
        fields >> pid;
        if (line.find(" execve(") == std::string::npos) {
            continue;
        }
        if (rootPid.empty()) {
            rootPid = pid;
        }
        firstExec.try_emplace(pid, line);
    }
    ChildCount count;
    for (const auto& [pid, exec] : firstExec) {
        if (pid == rootPid) {
            continue;
        }
        ++count.all;
        if (exec.find("execve(\"/bin/bash\", [\"/bin/bash\", \"-c\"") != std::string::npos ||
            exec.find("execve(\"/bin/bash\", [\"/bin/bash\", \"-l\", \"-c\"") != std::string::npos) {
            ++count.direct;
        }
    }
    return count;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc == 2 && std::string(argv[1]) == "--one-scan") {
        QuietStdout quiet;
        tidewell::PortScanner::scanPorts();
        return 0;
    }

    Setup shared;
    setup = &shared;

    std::vector<char*> args(argv, argv + argc);
    char interleave[] = "--benchmark_enable_random_interleaving=true";
    args.insert(args.begin() + 1, interleave);
    int count = static_cast<int>(args.size());
    benchmark::Initialize(&count, args.data());
    RecordingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);

    std::cout << "\nScan against plain script (median real time per scan, ratio scan/script):\n";
    for (const std::string mode : {"0", "1"}) {
        const auto scan = reporter.realTime.find("PortScan/daemonDown:" + mode);
        const auto script = reporter.realTime.find("PlainScript/daemonDown:" + mode);
        if (scan == reporter.realTime.end() || script == reporter.realTime.end()) {
            continue;
        }
        std::cout << "  " << (mode == "0" ? "no docker client   " : "docker daemon down ") << scan->second << " ms vs "
                  << script->second << " ms, ratio " << scan->second / script->second << "\n";
    }

    if (growthFigures) {
        const GrowthFigures& f = *growthFigures;
        const double perListener = f.perListener();
        std::cout << "\nThis machine's scan with " << kFewListeners << " and " << kManyListeners
                  << " extra listeners (medians of " << kGrowthRounds << "; docker: " << shared.growthClient
                  << "; a login shell that sleeps 0.1 s):\n"
                  << "  " << f.scan5 << " ms (" << f.ports5 << " ports) and " << f.scan50 << " ms (" << f.ports50
                  << " ports)\n"
                  << "  one extra listener: " << perListener << " ms = " << perListener / f.psStart
                  << " starts of `ps -p PID -o exe=` (" << f.psStart << " ms each; target at most 0.5)\n";
        if (f.ss > 0) {
            std::cout << "  `ss -tlnp`: " << f.ss << " ms; the scan of " << kManyListeners << " extra listeners takes "
                      << f.scan50 / f.ss << " times as long\n";
        }
    }

    if (floorFigures) {
        const FloorFigures& f = *floorFigures;
        std::cout << "\nThis machine's scan with " << kFloorListeners
                  << " extra listeners against its floor (medians of " << kFloorRounds
                  << "; a fake docker client whose daemon is down; a login shell that sleeps 0.1 s):\n"
                  << "  scan " << f.scan << " ms (" << f.ports << " ports); lsof + ps " << f.lsofAndPs
                  << " ms; one login shell with docker --version and docker ps " << f.loginShell << " ms\n"
                  << "  scan / floor = " << f.scan / f.floor() << " (target at most 1.3)\n";
    }

    if (fs::exists("/usr/bin/strace")) {
        std::cout << "\nProcesses started by one scan (strace; direct = one /bin/bash per command):\n";
        const std::string self = fs::read_symlink("/proc/self/exe").string();
        for (const std::string mode : {"absent", "daemonDown"}) {
            OwnListeners listeners;
            ::setenv("HOME", shared.homes[mode].c_str(), 1);
            const ChildCount scan = countChildren({self, "--one-scan"});
            const ChildCount script = countChildren({"/bin/bash", shared.script.string()});
            std::cout << "  " << (mode == "absent" ? "no docker client   " : "docker daemon down ") << "scan: "
                      << scan.direct << " direct, " << scan.all << " in all; script: " << script.direct
                      << " commands, " << script.all << " processes in all\n";
        }
        ::setenv("HOME", shared.homes["growth"].c_str(), 1);
        std::vector<std::unique_ptr<ListenerProcess>> listeners;
        for (const int wanted : {kFewListeners, kManyListeners}) {
            while (listeners.size() < static_cast<std::size_t>(wanted)) {
                listeners.push_back(std::make_unique<ListenerProcess>());
            }
            const ChildCount scan = countChildren({self, "--one-scan"});
            std::cout << "  this machine, " << wanted << " extra listeners: " << scan.direct << " direct, " << scan.all
                      << " in all\n";
        }
    }
    benchmark::Shutdown();
    return 0;
}
