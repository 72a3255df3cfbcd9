#include <gtest/gtest.h>

#include <pwd.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "services/ChildProcess.h"
#include "services/ProcessManager.h"
#include "services/ProcessStat.h"
#include "services/ProcessTable.h"
#include "services/SystemCommand.h"
#include "support/TestSupport.h"

extern char** environ;

namespace tidewell {
namespace {

namespace fs = std::filesystem;
using ProcessError = ProcessManager::ProcessError;
using test::FakeTools;
using test::ScopedEnv;
using test::TempDir;

std::vector<std::string> linesOf(const std::string& text)
{
    return SystemCommand::splitLines(text);
}

// A `sleep 60` child of the test. It is reaped only by the test: after a kill it stays a
// zombie (still listed by `ps -p`) until reap() collects it, so its PID cannot be reused
// while the test still knows it.
class Victim {
public:
    Victim()
    {
        char* argv[] = {const_cast<char*>("sleep"), const_cast<char*>("60"), nullptr};
        if (::posix_spawnp(&pid_, "sleep", nullptr, nullptr, argv, environ) != 0) {
            throw std::runtime_error("cannot start sleep");
        }
    }
    ~Victim()
    {
        if (!reaped_) {
            ::kill(pid_, SIGKILL);  // still our unreaped child: the PID is ours
            reap();
        }
    }
    Victim(const Victim&) = delete;
    Victim& operator=(const Victim&) = delete;

    std::int32_t pid() const { return pid_; }

    // Whether the child has ended (collecting it when it has).
    bool hasEnded()
    {
        if (!reaped_ && ::waitpid(pid_, &status_, WNOHANG) == pid_) {
            reaped_ = true;
        }
        return reaped_;
    }

    // Waits for the child to end and gives its wait status.
    int reap()
    {
        if (!reaped_) {
            while (::waitpid(pid_, &status_, 0) < 0 && errno == EINTR) {
            }
            reaped_ = true;
        }
        return status_;
    }

    bool endedBySigkill() { return WIFSIGNALED(reap()) && WTERMSIG(status_) == SIGKILL; }

private:
    pid_t pid_ = -1;
    int status_ = 0;
    bool reaped_ = false;
};

// Records every command line the runner hands to bash. Bash's `kill` is a builtin, so a fake
// `kill` on PATH would never be called; instead BASH_ENV, which every non-interactive bash
// (also `bash -l -c`) sources before its command, appends $BASH_EXECUTION_STRING to a log.
// Only shells started directly by this test process record, not shells that the login
// profile starts. With `disarmKill`, `kill` becomes a function that records nothing more and
// fails, so that a fault in the code under test cannot signal anything.
class CommandRecorder {
public:
    explicit CommandRecorder(bool disarmKill = false)
        : log_(dir_ / "commands.log"),
          script_(dir_ / "record.sh"),
          bashEnv_("BASH_ENV", script_.string()),
          parent_("TIDEWELL_RECORD_PARENT", std::to_string(::getpid())),
          logEnv_("TIDEWELL_RECORD_LOG", log_.string())
    {
        std::string script =
            "if [ \"$PPID\" = \"$TIDEWELL_RECORD_PARENT\" ]; then\n"
            "  printf '%s\\n' \"$BASH_EXECUTION_STRING\" >> \"$TIDEWELL_RECORD_LOG\"\n"
            "fi\n";
        if (disarmKill) {
            script += "kill() { echo 'kill: disarmed by the test' >&2; return 1; }\n";
        }
        test::writeFile(script_, script);
    }

    std::vector<std::string> commands() const { return linesOf(test::readFile(log_)); }

private:
    TempDir dir_;
    fs::path log_;
    fs::path script_;
    ScopedEnv bashEnv_;
    ScopedEnv parent_;
    ScopedEnv logEnv_;
};

// A fake `ps` that answers the name query with `comm`, the path query with `exe`, the user
// query with "tester", and hands every other query to `otherQueries` (by default the real `ps`).
void addFakePs(FakeTools& tools, const std::string& comm, const std::string& exe,
               const std::string& otherQueries = "")
{
    tools.add("ps", "case \"$*\" in\n"
                    "  *comm=*) printf '%s\\n' '" + comm + "' ;;\n"
                    "  *exe=*) printf '%s\\n' '" + exe + "' ;;\n"
                    "  *user=*) echo tester ;;\n"
                    "  *) " + (otherQueries.empty() ? "exec " + tools.realTool("ps") + " \"$@\"" : otherQueries) +
                    " ;;\n"
                    "esac\n");
}

std::vector<std::string> processQueries(std::int32_t pid)
{
    const auto p = std::to_string(pid);
    return {"ps -p " + p + " -o comm=", "ps -p " + p + " -o user=", "ps -p " + p + " -o exe="};
}

TEST(ProcessManagerError, TextFormNamesTheCaseAndQuotesItsMessage)
{
    EXPECT_EQ(ProcessError::protectedProcess().textForm(), "protectedProcess");
    EXPECT_EQ(ProcessError::processNotFound().textForm(), "processNotFound");
    EXPECT_EQ(ProcessError::permissionDenied().textForm(), "permissionDenied");
    EXPECT_EQ(ProcessError::killFailed("Process is still running after kill attempt").textForm(),
              "killFailed(\"Process is still running after kill attempt\")");
    const auto stop = ProcessError::dockerStopFailed("Failed to stop Docker container ab: executionFailed(\"x\\n\")");
    EXPECT_EQ(stop.errorCase(), ProcessError::Case::dockerStopFailed);
    EXPECT_EQ(stop.textForm(),
              R"x(dockerStopFailed("Failed to stop Docker container ab: executionFailed(\"x\\n\")"))x");
    EXPECT_EQ(std::string(stop.what()), stop.textForm());
    EXPECT_EQ(stop.description(), "Failed to stop Docker container ab: executionFailed(\"x\\n\")");
    EXPECT_FALSE(ProcessError::protectedProcess().description().empty());
}

TEST(ProcessManagerKill, EndsARealProcessAndChecksItIsGone)
{
    Victim victim;
    CommandRecorder recorder;
    const auto p = std::to_string(victim.pid());

    ProcessManager::killProcess(victim.pid(), std::nullopt);

    // Killed but not yet reaped by the test, the victim is still listed, as a zombie: that
    // counts as ended.
    auto expected = processQueries(victim.pid());
    expected.push_back("kill -9 " + p);
    expected.push_back("ps -p " + p);
    expected.push_back("ps -p " + p + " -o stat=");
    EXPECT_EQ(recorder.commands(), expected);
    EXPECT_TRUE(victim.endedBySigkill());
}

TEST(ProcessManagerKill, SeveralKillsMayRunAtOnce)
{
    Victim first;
    Victim second;
    std::vector<std::thread> threads;
    std::vector<std::string> failures(2);
    for (const std::size_t i : {0u, 1u}) {
        threads.emplace_back([&failures, i, pid = i == 0 ? first.pid() : second.pid()] {
            try {
                ProcessManager::killProcess(pid, std::nullopt);
            } catch (const std::exception& error) {
                failures[i] = error.what();
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(failures, std::vector<std::string>(2));
    EXPECT_TRUE(first.endedBySigkill());
    EXPECT_TRUE(second.endedBySigkill());
}

TEST(ProcessManagerKill, RefusesProtectedTargetsBeforeAnySignal)
{
    struct Case {
        std::string comm;  // what `ps -o comm=` reports for the victim
        std::string exe;   // and `ps -o exe=`
        bool refused;
    };
    const Case cases[] = {
        {"launchd", "/usr/bin/sleep", true},
        {"  launchd  ", "/usr/bin/sleep", true},  // compared after trimming
        {"helper", "/usr/libexec/helper", true},  // the path is under a system folder
        {"agent", "/sbin/agent", true},
        {"systemd-resolve", "-", true},  // another user's process: no path, refused by its name
        {"sshd", "-", true},
        {"gnome-shell", "/usr/bin/gnome-shell", true},
        {"pipewire-pulse", "/usr/bin/pipewire", true},
        {"helper", "/usr/lib/systemd/systemd-helper", true},
        {"/opt/tools/launchd", "/opt/tools/launchd", false},  // whole text compared: not a protected name
        {"Launchd", "-", false},
        {"nginx", "/usr/sbin/nginx", false},  // a developer's server in a general folder
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.comm + " " + c.exe);
        Victim victim;
        FakeTools tools;
        addFakePs(tools, c.comm, c.exe);
        // A refused kill must not reach `kill`: there it only records the call and fails.
        CommandRecorder recorder(/*disarmKill=*/c.refused);
        if (c.refused) {
            try {
                ProcessManager::killProcess(victim.pid(), std::nullopt);
                ADD_FAILURE() << "not refused";
            } catch (const ProcessError& error) {
                EXPECT_EQ(error.errorCase(), ProcessError::Case::protectedProcess);
            }
            EXPECT_EQ(recorder.commands(), processQueries(victim.pid()));
            EXPECT_FALSE(victim.hasEnded());
        } else {
            ProcessManager::killProcess(victim.pid(), std::nullopt);
            EXPECT_TRUE(victim.endedBySigkill());
        }
    }
}

TEST(ProcessManagerKill, RefusesPidsAtOrBelowZeroBeforeAnyCommand)
{
    CommandRecorder recorder(/*disarmKill=*/true);
    for (const std::int32_t pid : {0, -1, -2, INT32_MIN}) {
        try {
            ProcessManager::killProcess(pid, std::nullopt);
            ADD_FAILURE() << "PID " << pid << " not refused";
        } catch (const ProcessError& error) {
            EXPECT_EQ(error.errorCase(), ProcessError::Case::processNotFound) << pid;
            EXPECT_EQ(error.textForm(), "processNotFound");
        }
    }
    EXPECT_TRUE(recorder.commands().empty());
}

TEST(ProcessManagerKill, UnknownPidGivesTheKillCommandsOwnError)
{
    // Above the kernel's largest possible PID, so no process can have it.
    const std::int32_t pid = INT32_MAX;
    const auto p = std::to_string(pid);
    CommandRecorder recorder;
    try {
        ProcessManager::killProcess(pid, std::nullopt);
        ADD_FAILURE() << "no error";
    } catch (const SystemCommand::CommandError& error) {
        EXPECT_EQ(error.errorCase(), SystemCommand::CommandError::Case::executionFailed);
        EXPECT_NE(error.text().find("No such process"), std::string::npos) << error.text();
    }
    // The lookup failed, so no protection test and no path query: straight to the kill.
    const std::vector<std::string> expected = {"ps -p " + p + " -o comm=", "ps -p " + p + " -o user=",
                                               "kill -9 " + p};
    EXPECT_EQ(recorder.commands(), expected);
}

TEST(ProcessManagerKill, ProcessStillListedAfterTheKillIsKillFailed)
{
    Victim victim;
    FakeTools tools;
    const auto p = std::to_string(victim.pid());
    addFakePs(tools, "sleep", "/usr/bin/sleep",
              "printf '    PID TTY          TIME CMD\\n  " + p + " pts/0    00:00:00 sleep\\n'");
    try {
        ProcessManager::killProcess(victim.pid(), std::nullopt);
        ADD_FAILURE() << "no error";
    } catch (const ProcessError& error) {
        EXPECT_EQ(error.errorCase(), ProcessError::Case::killFailed);
        EXPECT_EQ(error.message(), "Process is still running after kill attempt");
        EXPECT_EQ(error.textForm(), "killFailed(\"Process is still running after kill attempt\")");
    }
    EXPECT_TRUE(victim.endedBySigkill());
}

TEST(ProcessManagerKill, SignalsOnlyTheProcessThatTheScanSaw)
{
    struct Case {
        const char* name;
        std::optional<std::int64_t> startTimeShift;  // what the scan saw, against the real start time
        bool signalled;
    };
    const Case cases[] = {
        {"the same start time", 0, true},
        {"another start time: the PID went to another process", -1, false},
        // The listed process ended before the scan read its start time; the PID now names another.
        {"no start time read", std::nullopt, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Victim victim;
        CommandRecorder recorder;
        const auto startTime = ProcessStat::startTimeOf(victim.pid());
        ASSERT_TRUE(startTime.has_value());
        ProcessManager::SeenProcess seen{3000, std::nullopt};
        if (c.startTimeShift) {
            seen.startTime = *startTime + *c.startTimeShift;
        }
        if (c.signalled) {
            ProcessManager::killProcess(victim.pid(), std::nullopt, seen);
            EXPECT_TRUE(victim.endedBySigkill());
            continue;
        }
        try {
            ProcessManager::killProcess(victim.pid(), std::nullopt, seen);
            ADD_FAILURE() << "no error";
        } catch (const ProcessError& error) {
            EXPECT_EQ(error.errorCase(), ProcessError::Case::processChanged);
            EXPECT_EQ(error.textForm(), "processChanged(\"the process on port 3000 has changed\")");
            EXPECT_EQ(error.description(), "the process on port 3000 has changed");
        }
        EXPECT_FALSE(victim.hasEnded());
        for (const std::string& command : recorder.commands()) {
            EXPECT_FALSE(command.starts_with("kill")) << command;
        }
    }
}

// Clock ticks since boot, the unit of ProcessStat::startTime.
std::uint64_t ticksSinceBoot()
{
    timespec now{};
    ::clock_gettime(CLOCK_BOOTTIME, &now);
    const auto hz = static_cast<std::uint64_t>(::sysconf(_SC_CLK_TCK));
    return static_cast<std::uint64_t>(now.tv_sec) * hz + static_cast<std::uint64_t>(now.tv_nsec) * hz / 1'000'000'000u;
}

constexpr const char* kInPidNamespace = "TIDEWELL_TEST_IN_PID_NAMESPACE";

// A real reuse of a PID, which only a PID namespace of its own makes happen on demand: the
// test runs itself again as the first process of a fresh namespace (through `unshare`, as root
// of a user namespace of its own, so no privilege is needed where the system allows that),
// where it may choose the PID the next process gets.
TEST(ProcessManagerKill, APidGivenToAnotherProcessIsNeverSignalled)
{
    if (std::getenv(kInPidNamespace) == nullptr) {
        const std::string unshare = "/usr/bin/unshare";
        const std::vector<std::string> namespaceArgs = {unshare, "--user", "--map-root-user", "--pid", "--fork",
                                                        "--mount-proc"};
        if (!fs::exists(unshare)) {
            GTEST_SKIP() << "no " << unshare << " (util-linux) to make a PID namespace";
        }
        auto probe = namespaceArgs;
        probe.push_back("/bin/true");
        const auto tried = ChildProcess::run(unshare, probe, std::chrono::seconds(60));
        if (!tried.succeeded()) {
            GTEST_SKIP() << "this system does not let an unprivileged user make a PID namespace: "
                         << tried.standardError;
        }
        ScopedEnv inside(kInPidNamespace, "1");
        auto run = namespaceArgs;
        run.push_back(fs::read_symlink("/proc/self/exe").string());
        run.push_back("--gtest_filter=ProcessManagerKill.APidGivenToAnotherProcessIsNeverSignalled");
        const auto result = ChildProcess::run(unshare, run, std::chrono::seconds(120));
        EXPECT_TRUE(result.succeeded()) << result.standardOutput << result.standardError;
        EXPECT_NE(result.standardOutput.find("[  PASSED  ] 1 test"), std::string::npos) << result.standardOutput;
        return;
    }

    // Here this test is the namespace's first process; nothing else starts processes in it.
    std::int32_t pid = 0;
    std::uint64_t seenStart = 0;
    {
        Victim listener;
        pid = listener.pid();
        seenStart = ProcessStat::startTimeOf(pid).value_or(0);
    }  // killed and reaped: its PID is free
    ASSERT_GT(seenStart, 0u);
    CommandRecorder recorder;
    // The newcomer must start in a later clock tick, or the two could not be told apart.
    while (ticksSinceBoot() <= seenStart + 1) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // The kernel gives the next process the PID after the last one it handed out.
    test::writeFile("/proc/sys/kernel/ns_last_pid", std::to_string(pid - 1));
    Victim newcomer;
    ASSERT_EQ(newcomer.pid(), pid) << "the PID was not handed out again";

    try {
        ProcessManager::killProcess(pid, std::nullopt, ProcessManager::SeenProcess{8080, seenStart});
        ADD_FAILURE() << "no error";
    } catch (const ProcessError& error) {
        EXPECT_EQ(error.errorCase(), ProcessError::Case::processChanged);
        EXPECT_EQ(error.message(), "the process on port 8080 has changed");
    }
    EXPECT_FALSE(newcomer.hasEnded());
    for (const std::string& command : recorder.commands()) {
        EXPECT_FALSE(command.starts_with("kill")) << command;
    }
}

TEST(ProcessManagerLookup, ReadsARealProcess)
{
    Victim victim;
    const auto info = ProcessTable::getProcessInfo(victim.pid());
    ASSERT_TRUE(info.has_value());
    EXPECT_EQ(info->pid, victim.pid());
    EXPECT_EQ(info->name, "sleep");
    // The executable's whole path, as the kernel names it.
    const fs::path executable = fs::read_symlink("/proc/" + std::to_string(victim.pid()) + "/exe");
    EXPECT_TRUE(executable.is_absolute());
    EXPECT_EQ(executable.filename(), "sleep");
    EXPECT_EQ(info->path, std::optional<std::string>(executable.string()));
    const passwd* account = ::getpwuid(::geteuid());
    ASSERT_NE(account, nullptr);
    EXPECT_EQ(info->user, account->pw_name);
    EXPECT_FALSE(info->command.has_value());
    EXPECT_FALSE(info->isSystemProcess);
    EXPECT_FALSE(info->dockerInfo.has_value());

    EXPECT_FALSE(ProcessTable::getProcessInfo(INT32_MAX).has_value());
}

TEST(ProcessManagerLookup, MarksASystemPathAndTrimsTheOutputs)
{
    FakeTools tools;
    addFakePs(tools, "  helper \t", " /usr/libexec/helper \t");
    const auto info = ProcessTable::getProcessInfo(4242);
    ASSERT_TRUE(info.has_value());
    EXPECT_EQ(info->name, "helper");
    EXPECT_EQ(info->path, std::optional<std::string>("/usr/libexec/helper"));
    EXPECT_EQ(info->user, "tester");
    EXPECT_TRUE(info->isSystemProcess);
}

TEST(ProcessManagerLiveness, LiveIsRunningKilledOrReapedIsNot)
{
    Victim victim;
    EXPECT_TRUE(ProcessTable::isProcessRunning(victim.pid()));
    ASSERT_EQ(::kill(victim.pid(), SIGKILL), 0);
    // Until reaped the child is a zombie that `ps -p` still lists.
    for (int i = 0; i < 200 && ProcessTable::isProcessRunning(victim.pid()); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_FALSE(ProcessTable::isProcessRunning(victim.pid()));
    victim.reap();
    EXPECT_FALSE(ProcessTable::isProcessRunning(victim.pid()));
    EXPECT_FALSE(ProcessTable::isProcessRunning(INT32_MAX));
}

TEST(ProcessManagerLiveness, OnlyAListingThatShowsTheEndCountsAsGone)
{
    struct Case {
        std::string label;
        std::string listing;  // shell lines answering `ps -p 4242`
        std::string state;    // and `ps -p 4242 -o stat=`
        bool running;
    };
    const std::string listed = "printf '    PID TTY          TIME CMD\\n   4242 ?        00:00:00 sleep\\n'";
    const Case cases[] = {
        {"listed, sleeping", listed, "echo S", true},
        {"listed, a zombie", listed, "echo Z", false},
        {"listed, state unknown", listed, "echo '?'", true},
        // Reaped between the two queries: `ps` finds nothing for the state.
        {"listed, then no longer found", listed, "exit 1", false},
        {"listed, then an empty state", listed, "true", false},
        {"listed as defunct", "printf '   4242 ?        00:00:00 sleep <defunct>\\n'", "echo S", false},
        {"not listed", "printf '    PID TTY          TIME CMD\\n'; exit 1", "echo S", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        FakeTools tools;
        tools.add("ps", "case \"$*\" in\n"
                        "  *stat=*) " + c.state + " ;;\n"
                        "  *) " + c.listing + " ;;\n"
                        "esac\n");
        EXPECT_EQ(ProcessTable::isProcessRunning(4242), c.running);
    }
}

// The parent reaps the killed process between the listing and the state query: the kill worked.
TEST(ProcessManagerKill, AProcessReapedBeforeItsStateIsReadHasEnded)
{
    Victim victim;
    FakeTools tools;
    const std::string pid = std::to_string(victim.pid());
    addFakePs(tools, "sleep", "/usr/bin/sleep",
              "case \"$*\" in\n"
              "    *stat=*) exit 1 ;;\n"
              "    *) printf '    PID TTY          TIME CMD\\n   " + pid + " ?        00:00:00 sleep\\n' ;;\n"
              "  esac");
    EXPECT_NO_THROW(ProcessManager::killProcess(victim.pid(), std::nullopt));
    EXPECT_TRUE(victim.endedBySigkill());
}

// --- Containers ---------------------------------------------------------------------------

struct DockerCase {
    std::string title;
    std::string containerID;
    std::string stop;   // shell lines of the fake `docker stop`
    std::string check;  // of `docker ps`
    std::string kill;   // of `docker kill`
    std::vector<std::string> calls;
    std::vector<std::string> lines;
    std::optional<std::string> error;  // text form of the expected ProcessError
};

const std::string succeed = "exit 0";
const std::string fail = "echo 'Error response from daemon: boom' >&2; exit 1";
// docker stop or kill as docker reads its arguments: an argument before "--" that begins with
// "-" is an option ("--help" prints the usage and succeeds); after "--", a container name.
const std::string optionLike = "if [ \"$2\" != -- ]; then echo 'Usage:  docker [OPTIONS] CONTAINER'; exit 0; fi; "
                               "echo \"Error: No such container: $3\" >&2; exit 1";

std::vector<DockerCase> dockerCases()
{
    const std::string id = "3f2a9c1b7d4e";
    const std::string odd = "x y;touch pwned'$(id)";
    return {
        {"stopped and gone", id, succeed, succeed, succeed,
         {"[stop][--][" + id + "]", "[ps][-q][--filter][id=" + id + "]"},
         {"🐳 Stopping Docker container: " + id, "✅ Docker container " + id + " stopped successfully"},
         std::nullopt},
        {"odd ID stays one word", odd, succeed, succeed, succeed,
         {"[stop][--][" + odd + "]", "[ps][-q][--filter][id=" + odd + "]"},
         {"🐳 Stopping Docker container: " + odd, "✅ Docker container " + odd + " stopped successfully"},
         std::nullopt},
        {"stopped, still listed, forced kill fails", id, succeed, "echo " + id, fail,
         {"[stop][--][" + id + "]", "[ps][-q][--filter][id=" + id + "]", "[kill][--][" + id + "]"},
         {"🐳 Stopping Docker container: " + id, "✅ Docker container " + id + " stopped successfully",
          "⚠️ Container still running, forcing kill..."},
         std::nullopt},
        {"stopped, check fails", id, succeed, fail, succeed,
         {"[stop][--][" + id + "]", "[ps][-q][--filter][id=" + id + "]"},
         {"🐳 Stopping Docker container: " + id, "✅ Docker container " + id + " stopped successfully"},
         std::nullopt},
        {"stop fails, kill succeeds", id, fail, succeed, succeed,
         {"[stop][--][" + id + "]", "[kill][--][" + id + "]"},
         {"🐳 Stopping Docker container: " + id, "❌ Docker stop failed, trying docker kill...",
          "✅ Docker container " + id + " killed"},
         std::nullopt},
        {"both fail", id, fail, succeed, "echo 'Error: No such container: \"" + id + "\"' >&2; exit 1",
         {"[stop][--][" + id + "]", "[kill][--][" + id + "]"},
         {"🐳 Stopping Docker container: " + id, "❌ Docker stop failed, trying docker kill..."},
         R"x(dockerStopFailed("Failed to stop Docker container 3f2a9c1b7d4e: )x"
         R"x(executionFailed(\"Error: No such container: \\\"3f2a9c1b7d4e\\\"\\n\")"))x"},
        // docker reads "--help" before "--" as its help (and succeeds), "-t" as an option without
        // its value; after "--" both are container IDs, here of no container.
        {"an ID like an option stays an ID", "--help", optionLike, succeed, optionLike,
         {"[stop][--][--help]", "[kill][--][--help]"},
         {"🐳 Stopping Docker container: --help", "❌ Docker stop failed, trying docker kill..."},
         R"x(dockerStopFailed("Failed to stop Docker container --help: )x"
         R"x(executionFailed(\"Error: No such container: --help\\n\")"))x"},
        {"a short option too", "-t", optionLike, succeed, optionLike,
         {"[stop][--][-t]", "[kill][--][-t]"},
         {"🐳 Stopping Docker container: -t", "❌ Docker stop failed, trying docker kill..."},
         R"x(dockerStopFailed("Failed to stop Docker container -t: )x"
         R"x(executionFailed(\"Error: No such container: -t\\n\")"))x"},
    };
}

// A fake `docker` that logs each call as its bracketed arguments and runs the case's lines.
void addFakeDocker(FakeTools& tools, const DockerCase& c)
{
    tools.add("docker", "printf '[%s]' \"$@\" >> '" + tools.file("docker.log").string() + "'\n"
                        "echo >> '" + tools.file("docker.log").string() + "'\n"
                        "case \"$1\" in\n"
                        "  stop) " + c.stop + " ;;\n"
                        "  ps) " + c.check + " ;;\n"
                        "  kill) " + c.kill + " ;;\n"
                        "esac\n");
}

TEST(ProcessManagerDocker, StopsTheContainerWithTheExactLines)
{
    for (const auto& c : dockerCases()) {
        SCOPED_TRACE(c.title);
        FakeTools tools;
        addFakeDocker(tools, c);
        std::optional<std::string> error;
        std::vector<std::string> lines;
        {
            test::CapturedOutput capture;
            try {
                ProcessManager::killProcess(4242, DockerInfo{c.containerID, "web", "nginx", std::nullopt, false});
            } catch (const ProcessError& e) {
                error = e.textForm();
                if (e.errorCase() != ProcessError::Case::dockerStopFailed) {
                    error = "unexpected case: " + *error;
                }
            }
            lines = capture.finishLines();
        }
        EXPECT_EQ(lines, c.lines);
        EXPECT_EQ(linesOf(test::readFile(tools.file("docker.log"))), c.calls);
        EXPECT_EQ(error, c.error);
    }
}

TEST(ProcessManagerDocker, AContainerPortNeverSignalsThePid)
{
    Victim victim;
    FakeTools tools;
    addFakePs(tools, "launchd", "/sbin/launchd");
    addFakeDocker(tools, {"", "", succeed, succeed, succeed, {}, {}, std::nullopt});
    CommandRecorder recorder(/*disarmKill=*/true);
    const DockerInfo container{"3f2a9c1b7d4e", "web", "nginx", std::string("8080:80"), false};
    for (const std::int32_t pid : {victim.pid(), 0, -1}) {
        test::CapturedOutput quiet;
        ProcessManager::killProcess(pid, container);
    }
    const std::vector<std::string> oneStop = {"docker stop -- 3f2a9c1b7d4e", "docker ps -q --filter id=3f2a9c1b7d4e"};
    std::vector<std::string> expected;
    for (int i = 0; i < 3; ++i) {
        expected.insert(expected.end(), oneStop.begin(), oneStop.end());
    }
    EXPECT_EQ(recorder.commands(), expected);
    EXPECT_FALSE(victim.hasEnded());
}

}  // namespace
}  // namespace tidewell
