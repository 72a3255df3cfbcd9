// Wall time of one full port scan with 20 listeners of our own, against a plain bash script
// that runs the same command sequence (one lsof, one ps per port, the docker probe and, when it
// fails, its two diagnostics; with a client present, one docker ps per port):
//   - "absent": no docker client on the login shell's PATH;
//   - "daemonDown": a docker client whose daemon is not running (every docker ps fails).
// Afterwards, with strace, the number of processes one scan starts in each case.
//
// Usage: bench_PortScanBench [google benchmark flags]

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <netinet/in.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "services/PortScanner.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

constexpr int kListeners = 20;

// The scan's command sequence, run by plain bash. Every command goes through its own
// /bin/bash -c (or /bin/bash -l -c for the docker lines), as the scanner runs it.
const char* kScript = R"SCRIPT(#!/bin/bash
declare -A seen
out=$(/bin/bash -c 'lsof -iTCP -sTCP:LISTEN -n -P' 2>/dev/null)
probed=0
available=0
while read -r cmd pid user fd type device size node name rest; do
    [[ $cmd == COMMAND* || -z $name ]] && continue
    if [[ $name == *"["* ]]; then version=IPv6; else version=IPv4; fi
    key="${name##*:}-$version"
    [[ -n ${seen[$key]} ]] && continue
    seen[$key]=1
    /bin/bash -c "ps -p $pid -o exe=" >/dev/null 2>&1
    if (( ! probed )); then
        probed=1
        if /bin/bash -l -c 'docker --version 2>&1' >/dev/null 2>&1; then
            available=1
        else
            /bin/bash -l -c 'echo $PATH' >/dev/null 2>&1
            /bin/bash -l -c 'which docker 2>&1' >/dev/null 2>&1
        fi
    fi
    if (( available )); then
        /bin/bash -l -c "docker ps --format '{{.Ports}}'" >/dev/null 2>&1
    fi
done <<< "$out"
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

// Everything the runs share: our listeners and two login environments.
struct Setup {
    fs::path root;
    std::vector<int> listeners;
    std::map<std::string, fs::path> homes;  // mode -> HOME
    fs::path script;

    Setup()
    {
        char pattern[] = "/tmp/tidewell-portscan-bench-XXXXXX";
        if (::mkdtemp(pattern) == nullptr) {
            std::perror("mkdtemp");
            std::exit(1);
        }
        root = pattern;
        for (int i = 0; i < kListeners; ++i) {
            const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
            sockaddr_in address{};
            address.sin_family = AF_INET;
            address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
                ::listen(fd, 4) != 0) {
                std::perror("listener");
                std::exit(1);
            }
            listeners.push_back(fd);
        }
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
        script = root / "scan.sh";
        writeFile(script, kScript, true);
    }
    ~Setup()
    {
        for (int fd : listeners) {
            ::close(fd);
        }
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
    ::setenv("HOME", setup->homes[modeName(state.range(0))].c_str(), 1);
    for (auto _ : state) {
        runQuietly({"/bin/bash", setup->script.string()});
    }
}

// One scan and one script run after the other in each iteration (in alternating order), so
// that both see the same load; the ratio of their summed times is the figure to read.
void PairedRatio(benchmark::State& state)
{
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

    if (fs::exists("/usr/bin/strace")) {
        std::cout << "\nProcesses started by one scan (strace; direct = one /bin/bash per command):\n";
        const std::string self = fs::read_symlink("/proc/self/exe").string();
        for (const std::string mode : {"absent", "daemonDown"}) {
            ::setenv("HOME", shared.homes[mode].c_str(), 1);
            const ChildCount scan = countChildren({self, "--one-scan"});
            const ChildCount script = countChildren({"/bin/bash", shared.script.string()});
            std::cout << "  " << (mode == "absent" ? "no docker client   " : "docker daemon down ") << "scan: "
                      << scan.direct << " direct, " << scan.all << " in all; script: " << script.direct
                      << " commands, " << script.all << " processes in all\n";
        }
    }
    benchmark::Shutdown();
    return 0;
}
