#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "services/ChildProcess.h"
#include "services/PortScanner.h"
#include "services/SystemCommand.h"
#include "services/Text.h"
#include "support/TestSupport.h"

namespace tidewell {
namespace {

using CommandError = SystemCommand::CommandError;
using Case = CommandError::Case;

// Runs the command and returns the error it throws; fails the test when it succeeds.
CommandError errorOf(const std::string& command, const std::vector<std::string>& arguments = {},
                     std::chrono::milliseconds timeLimit = SystemCommand::defaultTimeLimit)
{
    try {
        const std::string output = SystemCommand::execute(command, arguments, timeLimit);
        ADD_FAILURE() << command << " succeeded with: " << output;
    } catch (const CommandError& error) {
        return error;
    }
    return CommandError::executionFailed("<no error>");
}

TEST(SystemCommandLine, OtherCommandsRunAsOneBashScript)
{
    // Fakes that print each argument they got on a line of its own between brackets.
    test::FakeTools tools;
    for (const char* name : {"lsof", "ps"}) {
        tools.add(name, "for a in \"$@\"; do printf '[%s]\\n' \"$a\"; done\n");
    }
    EXPECT_EQ(SystemCommand::execute("lsof", {"-iTCP", "-sTCP:LISTEN", "-n", "-P"}),
              "[-iTCP]\n[-sTCP:LISTEN]\n[-n]\n[-P]\n");
    EXPECT_EQ(SystemCommand::execute("ps", {"-p", "42", "-o", "comm="}), "[-p]\n[42]\n[-o]\n[comm=]\n");
    // Nothing is quoted: the shell splits an argument holding a space and expands the rest.
    EXPECT_EQ(SystemCommand::execute("ps", {"a b"}), "[a]\n[b]\n");
    EXPECT_EQ(SystemCommand::execute("ps", {"$((6*7))", "'x y'"}), "[42]\n[x y]\n");
    EXPECT_EQ(SystemCommand::execute("ps"), "");
}

TEST(SystemCommandLine, ScriptIsCommandAndArgumentsJoinedBySingleSpaces)
{
    // bash keeps the text given to -c in BASH_EXECUTION_STRING; $0 and $# show that nothing
    // follows the script.
    const std::string alone = "printf '%s|%s|%s' \"$0\" \"$#\" \"$BASH_EXECUTION_STRING\"";
    EXPECT_EQ(SystemCommand::execute(alone), "/bin/bash|0|" + alone);

    EXPECT_EQ(SystemCommand::execute("printf", {"%s", "\"$BASH_EXECUTION_STRING\""}),
              "printf %s \"$BASH_EXECUTION_STRING\"");
    EXPECT_EQ(SystemCommand::execute("printf", {"%s", "", "\"$BASH_EXECUTION_STRING\""}),
              "printf %s  \"$BASH_EXECUTION_STRING\"");
}

TEST(SystemCommandLine, BinShAndBinBashRunDirectlyWithArgumentsUnchanged)
{
    const std::string script = "printf '[%s]' \"$0\" \"$@\"";
    EXPECT_EQ(SystemCommand::execute("/bin/bash", {"-c", script, "zero", "a b", "$HOME", ""}),
              "[zero][a b][$HOME][]");
    EXPECT_EQ(SystemCommand::execute("/bin/sh", {"-c", script, "zero", "a b"}), "[zero][a b]");
    // The login shell of the docker lines: the line reaches it as one word.
    EXPECT_EQ(SystemCommand::executeInLoginShell("printf '%s' \"$BASH_EXECUTION_STRING\""),
              "printf '%s' \"$BASH_EXECUTION_STRING\"");
}

TEST(SystemCommandLine, DirectChoiceIsExactAndCaseSensitive)
{
    // Anything but the two exact texts becomes a script, which here names no program.
    for (const std::string command : {"/bin/Bash", "/BIN/SH", "/bin/bash2"}) {
        const CommandError error = errorOf(command, {"-c", "true"});
        EXPECT_EQ(error.errorCase(), Case::executionFailed) << command;
        EXPECT_NE(error.text().find("No such file or directory"), std::string::npos) << error.text();
    }
}

TEST(SystemCommandRun, InheritsEnvironmentAndWorkingDirectory)
{
    test::ScopedEnv probe("TIDEWELL_RUNNER_PROBE", "from the parent");
    EXPECT_EQ(SystemCommand::execute("printf '%s' \"$TIDEWELL_RUNNER_PROBE\""), "from the parent");
    EXPECT_EQ(SystemCommand::execute("pwd"), std::filesystem::current_path().string() + "\n");
}

TEST(SystemCommandRun, SuccessGivesStandardOutputUntrimmedAndIgnoresStandardError)
{
    EXPECT_EQ(SystemCommand::execute("printf '  out \\n\\n'; echo err >&2"), "  out \n\n");
    EXPECT_EQ(SystemCommand::execute("echo only errors >&2"), "");
    EXPECT_EQ(SystemCommand::execute("true"), "");
}

TEST(SystemCommandRun, DrainsLargeOutputOnBothStreamsAtOnce)
{
    // Standard error is filled first: a runner that read the streams one after the other
    // would leave the child blocked on a full pipe.
    const std::string script =
        "head -c 700000 /dev/zero | tr '\\0' e >&2; head -c 900000 /dev/zero | tr '\\0' o; "
        "head -c 300000 /dev/zero | tr '\\0' E >&2";
    const std::string output = SystemCommand::execute(script);
    EXPECT_EQ(output, std::string(900000, 'o'));

    const CommandError error = errorOf(script + "; exit 4");
    EXPECT_EQ(error.errorCase(), Case::executionFailed);
    EXPECT_EQ(error.text(), std::string(700000, 'e') + std::string(300000, 'E'));
}

TEST(SystemCommandRun, FailureIsClassifiedFromStandardErrorInOrder)
{
    struct ErrorCase {
        std::string script;
        Case expected;
        std::string text;
        std::optional<int> exitStatus;  // absent for a child ended by a signal
    };
    const ErrorCase cases[] = {
        {"exit 1", Case::executionFailed, "", 1},
        {"echo output; exit 1", Case::executionFailed, "", 1},
        {"echo 'lsof: bad option' >&2; exit 1", Case::executionFailed, "lsof: bad option\n", 1},
        {"echo 'open: Permission denied' >&2; exit 1", Case::permissionDenied, "", 1},
        {"echo 'x: command not found' >&2; exit 127", Case::commandNotFound, "", 127},
        {"echo 'command not found, Permission denied' >&2; exit 2", Case::permissionDenied, "", 2},
        {"echo 'permission denied' >&2; exit 1", Case::executionFailed, "permission denied\n", 1},
        {"echo 'Command Not Found' >&2; exit 1", Case::executionFailed, "Command Not Found\n", 1},
        {"kill -9 $$", Case::executionFailed, "", std::nullopt},
        {"echo 'died' >&2; kill -TERM $$", Case::executionFailed, "died\n", std::nullopt},
    };
    for (const auto& c : cases) {
        const CommandError error = errorOf(c.script);
        EXPECT_EQ(error.errorCase(), c.expected) << c.script;
        EXPECT_EQ(error.text(), c.text) << c.script;
        EXPECT_EQ(error.exitStatus(), c.exitStatus) << c.script;
    }
    // A real missing program, found through bash's own message.
    EXPECT_EQ(errorOf("tidewell-no-such-program-xyz").errorCase(), Case::commandNotFound);
}

TEST(SystemCommandRun, InvalidUtf8StreamBecomesEmptyText)
{
    const std::pair<std::string, std::string> cases[] = {
        {"printf 'caf\\303\\251 \\342\\202\\254 \\360\\237\\230\\200'", "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80"},
        {"printf 'a\\000b'", std::string("a\0b", 3)},
        {"printf 'ok\\377'", ""},
        {"printf '\\300\\200'", ""},           // overlong NUL
        {"printf '\\355\\240\\200'", ""},      // surrogate
        {"printf '\\364\\220\\200\\200'", ""}, // above U+10FFFF
        {"printf 'cut \\342\\202'", ""},       // sequence cut off at the end
        {"printf '\\200'", ""},                // lone continuation byte
    };
    for (const auto& [script, expected] : cases) {
        EXPECT_EQ(SystemCommand::execute(script), expected) << script;
    }
    // On failure too: the undecodable error text is empty, so it is not classified further.
    const CommandError error = errorOf("printf 'Permission denied \\377' >&2; exit 1");
    EXPECT_EQ(error.errorCase(), Case::executionFailed);
    EXPECT_EQ(error.text(), "");
}

TEST(SystemCommandRun, StartFailureIsExecutionFailedWithTheSystemsDescription)
{
    // One argument longer than the kernel takes for a single string: bash itself never starts.
    const CommandError error = errorOf("true", {std::string(200000, 'x')});
    EXPECT_EQ(error.errorCase(), Case::executionFailed);
    EXPECT_EQ(error.text(), std::generic_category().message(E2BIG));
}

TEST(ChildProcess, ProgramThatCannotStartThrowsSystemError)
{
    test::TempDir dir;
    test::writeFile(dir / "not-executable", "#!/bin/sh\necho hi\n");
    const std::pair<std::string, int> cases[] = {
        {"/nonexistent/tidewell-program", ENOENT},
        {(dir / "not-executable").string(), EACCES},
    };
    for (const auto& [program, code] : cases) {
        try {
            ChildProcess::run(program, {program});
            ADD_FAILURE() << program << " started";
        } catch (const std::system_error& error) {
            EXPECT_EQ(error.code().value(), code) << program;
        }
    }
}

TEST(SystemCommandRun, NoDescriptorOfTheCallerReachesTheChild)
{
    // Neither close-on-exec nor 0-2: only closing everything above 2 keeps it out.
    const int leaky = ::open("/dev/null", O_RDONLY);
    ASSERT_GE(leaky, 3);
    const std::string listing = SystemCommand::execute("ls /proc/$$/fd; true");
    ::close(leaky);
    EXPECT_EQ(listing, "0\n1\n2\n");
}

TEST(SystemCommandRun, ManyThreadsAtOnce)
{
    constexpr int threads = 16;
    constexpr int rounds = 5;
    std::vector<std::string> problems(threads);
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t) {
        workers.emplace_back([t, &problems] {
            for (int r = 0; r < rounds; ++r) {
                const std::string tag = std::to_string(t) + "-" + std::to_string(r);
                try {
                    const std::string output =
                        SystemCommand::execute("printf", {"'%s\\n'", tag, "; echo noise >&2; seq 1 2000 | wc -l"});
                    if (output != tag + "\n2000\n") {
                        problems[t] += "wrong output for " + tag + ": " + output + "\n";
                    }
                    const CommandError error = errorOf("echo " + tag + " >&2; exit 3");
                    if (error.text() != tag + "\n") {
                        problems[t] += "wrong error for " + tag + ": " + error.text() + "\n";
                    }
                } catch (const std::exception& e) {
                    problems[t] += std::string("threw: ") + e.what() + "\n";
                }
            }
        });
    }
    for (auto& worker : workers) {
        worker.join();
    }
    for (const auto& problem : problems) {
        EXPECT_EQ(problem, "");
    }
}

TEST(SystemCommandTimeLimit, ACommandPastItsLimitFailsAndItsWholeGroupIsEnded)
{
    using namespace std::chrono_literals;
    test::TempDir dir;
    const std::string pidFile = (dir / "pids").string();
    // Each leaves a `sleep` behind, in its process group, and writes down the group (the
    // shell's PID) once the sleep runs.
    const std::string start = "sleep 1000 & echo $$ > " + pidFile;
    const std::pair<std::string, std::string> cases[] = {
        {"the shell waits for it", start + "; wait"},
        {"the output is closed, the shell waits", "exec >&- 2>&-; " + start + "; wait"},
        // Output is always waiting to be read, yet the limit holds; far below the output limit
        // in the time given.
        {"the shell prints without pause", start + "; while :; do echo line; done"},
    };
    for (const auto& [title, script] : cases) {
        SCOPED_TRACE(title);
        // A limit that struck before the fixture was under way proves nothing: then again with
        // a longer one, so that a busy machine only makes the test slower.
        pid_t group = 0;
        for (auto limit = 300ms; group == 0; limit *= 3) {
            ASSERT_LT(limit, 30s) << "the script never got its sleep started";
            std::filesystem::remove(pidFile);
            const CommandError error = errorOf(script, {}, limit);
            EXPECT_EQ(error.errorCase(), Case::executionFailed);
            EXPECT_EQ(error.text(), "timed out after " + std::to_string(limit.count()) + " ms: " + script);
            EXPECT_EQ(error.description(), error.text());
            EXPECT_EQ(error.exitStatus(), std::nullopt);
            group = text::parseInt32(text::trimmed(test::readFile(pidFile))).value_or(0);
        }
        // The sleep would outlast the test by far: the group ends only by the kill. A SIGKILL
        // takes effect at once, but its victims may take a moment to be scheduled and die.
        for (auto waited = 0ms; test::processGroupRuns(group); waited += 10ms) {
            ASSERT_LT(waited, 60s) << "the command's process group still runs";
            std::this_thread::sleep_for(10ms);
        }
    }
    // Whole seconds read as seconds; the directly run shells name their arguments.
    EXPECT_EQ(errorOf("/bin/sh", {"-c", "sleep 100"}, 1s).text(), "timed out after 1 s: /bin/sh -c sleep 100");
}

// A command is done when its own process has exited. A job it left in the background that
// still holds the pipes neither delays nor fails it, and is not ended on its account.
TEST(SystemCommandRun, DoneWhenItsProcessExitsThoughALeftJobHoldsThePipes)
{
    test::TempDir dir;
    const std::string pidFile = (dir / "job").string();
    struct Case {
        std::string label;
        std::string script;
        bool succeeds;
        std::string text;  // the output, or the error's text
    };
    const std::string job = "sleep 1000 & echo $! > " + pidFile + "; ";
    const Case cases[] = {
        {"success", job + "echo done; echo noise >&2", true, "done\n"},
        {"failure", job + "echo out; echo 'it broke' >&2; exit 3", false, "it broke\n"},
        // Much more than a pipe holds, written just before the exit, is all read.
        {"a large answer", job + "head -c 300000 /dev/zero | tr '\\0' o", true, std::string(300000, 'o')},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        std::filesystem::remove(pidFile);
        std::optional<std::string> output;
        std::optional<CommandError> error;
        try {
            // A time-out would fail the command: reaching the end of it is the proof.
            output = SystemCommand::execute(c.script, {}, std::chrono::seconds(120));
        } catch (const CommandError& thrown) {
            error = thrown;
        }
        const int job = text::parseInt32(text::trimmed(test::readFile(pidFile))).value_or(0);
        ASSERT_GT(job, 0);
        EXPECT_TRUE(test::processRuns(job)) << "the job left behind was ended";
        ::kill(job, SIGKILL);
        if (c.succeeds) {
            ASSERT_TRUE(output.has_value()) << error->text();
            EXPECT_EQ(*output, c.text);
        } else {
            ASSERT_TRUE(error.has_value());
            EXPECT_FALSE(error->timedOut());
            EXPECT_EQ(error->exitStatus(), 3);
            EXPECT_EQ(error->text(), c.text);
        }
    }
}

// `docker` commands in a login shell whose profile starts a job in the background, as an agent
// or a watcher started from a profile does: they succeed at once with their answers.
TEST(SystemCommandRun, LoginShellCommandsAreDoneThoughTheProfileLeftAJob)
{
    test::FakeTools tools;
    tools.add("docker", "echo \"docker $*\"\n");
    const std::string pidFile = tools.file("job").string();
    std::ofstream(tools.file("home") / ".bash_profile", std::ios::app)
        << tools.realTool("sleep") << " 1000 &\necho $! >> " << pidFile << "\n";
    for (const std::string line : {"docker stop -- abc", "docker ps -q --filter id=abc"}) {
        SCOPED_TRACE(line);
        std::string output;
        try {
            output = SystemCommand::executeInLoginShell(line, std::chrono::seconds(120));
        } catch (const CommandError& error) {
            ADD_FAILURE() << error.textForm();
        }
        EXPECT_EQ(output, line + "\n");
    }
    const std::vector<std::string> jobs = SystemCommand::splitLines(test::readFile(pidFile));
    EXPECT_EQ(jobs.size(), 2u);
    for (const std::string& job : jobs) {
        const int pid = text::parseInt32(job).value_or(0);
        ASSERT_GT(pid, 0);
        EXPECT_TRUE(test::processRuns(pid)) << "the profile's job was ended";
        ::kill(pid, SIGKILL);
    }
}

// The peak resident size of this process (VmHWM), in bytes, reset to the present size first
// when `reset` and the kernel allows it.
std::size_t peakResidentBytes(bool reset = false)
{
    if (reset) {
        std::ofstream("/proc/self/clear_refs") << "5";
    }
    for (const std::string& line : SystemCommand::splitLines(test::readFile("/proc/self/status"))) {
        if (line.starts_with("VmHWM:")) {
            const std::vector<std::string> fields = text::splitDroppingEmpty(line, ' ');
            return fields.size() >= 2 ? std::size_t(text::parseInt64(fields[1]).value_or(0)) * 1024 : 0;
        }
    }
    return 0;
}

// A command that prints without end is ended with its group at the output limit and fails
// saying so, on either stream.
TEST(SystemCommandOutputLimit, AnEndlessCommandIsEndedAtTheLimit)
{
    test::TempDir dir;
    const std::string pidFile = (dir / "group").string();
    for (const std::string stream : {"", " >&2"}) {
        SCOPED_TRACE("yes" + stream);
        std::filesystem::remove(pidFile);
        const std::string script = "echo $$ > " + pidFile + "; sleep 1000 & yes" + stream;
        const CommandError error = errorOf(script, {}, std::chrono::minutes(10));
        EXPECT_EQ(error.errorCase(), Case::executionFailed);
        EXPECT_FALSE(error.timedOut());
        EXPECT_EQ(error.text(), "output passed the limit of 16 MiB: " + script);
        EXPECT_EQ(error.text(), SystemCommand::outputLimitText(script));
        const int group = text::parseInt32(text::trimmed(test::readFile(pidFile))).value_or(0);
        ASSERT_GT(group, 0);
        for (auto waited = std::chrono::milliseconds(0); test::processGroupRuns(group);
             waited += std::chrono::milliseconds(10)) {
            ASSERT_LT(waited, std::chrono::seconds(60)) << "the command's process group still runs";
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
}

// The scan with an `lsof` that lists the same listener without end fails at the output limit,
// well within its time limit, and the memory it took stays bounded.
TEST(SystemCommandOutputLimit, AnEndlessLsofFailsTheScanWithBoundedMemory)
{
    test::FakeTools tools;
    tools.add("lsof", "exec yes 'node 4242 dev 22u IPv4 0x1 0t0 TCP 127.0.0.1:3000 (LISTEN)'\n");
    const std::size_t before = peakResidentBytes(true);
    std::optional<CommandError> error;
    try {
        PortScanner::scanPorts();
    } catch (const CommandError& thrown) {
        error = thrown;
    }
    const std::size_t growth = peakResidentBytes() - before;
    ASSERT_TRUE(error.has_value()) << "the scan succeeded";
    EXPECT_FALSE(error->timedOut());
    EXPECT_EQ(error->text(), SystemCommand::outputLimitText("lsof -iTCP -sTCP:LISTEN -n -P"));
    // A few times the limit at most (a string that doubles, and a sanitizer's quarantine); an
    // unbounded reader takes gigabytes.
    EXPECT_LT(growth, std::size_t(256) << 20) << "peak resident size grew by " << (growth >> 20) << " MiB";
}

TEST(SystemCommandSplitLines, CutsAtLineFeedsAndDropsEmptyPieces)
{
    using Lines = std::vector<std::string>;
    const std::pair<std::string, Lines> cases[] = {
        {"a\n\nb\n", {"a", "b"}},
        {"", {}},
        {"\n\n\n", {}},
        {"  spaced  \n", {"  spaced  "}},
        {"no feed", {"no feed"}},
        {"\nfirst\r\nsecond", {"first\r", "second"}},
    };
    for (const auto& [text, lines] : cases) {
        EXPECT_EQ(SystemCommand::splitLines(text), lines) << text;
    }
}

TEST(CommandErrorText, TextFormDescriptionAndWhat)
{
    const CommandError failed = CommandError::executionFailed("lsof: \"x\" failed\n");
    EXPECT_EQ(failed.textForm(), "executionFailed(\"lsof: \\\"x\\\" failed\\n\")");
    EXPECT_STREQ(failed.what(), failed.textForm().c_str());
    EXPECT_EQ(failed.description(), "lsof: \"x\" failed");

    EXPECT_EQ(CommandError::executionFailed("").textForm(), "executionFailed(\"\")");
    EXPECT_EQ(CommandError::executionFailed(" \n").description(), "The command failed.");
    EXPECT_EQ(CommandError::permissionDenied().textForm(), "permissionDenied");
    EXPECT_EQ(CommandError::permissionDenied().description(), "Permission denied.");
    EXPECT_EQ(CommandError::commandNotFound().textForm(), "commandNotFound");
    EXPECT_EQ(CommandError::commandNotFound().description(), "Command not found.");
    EXPECT_STREQ(CommandError::commandNotFound().what(), "commandNotFound");
}

}  // namespace
}  // namespace tidewell
