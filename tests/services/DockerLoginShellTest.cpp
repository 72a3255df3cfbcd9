#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <fstream>
#include <string>
#include <vector>

#include "PortScanFixture.h"
#include "services/DockerLoginShell.h"
#include "services/Text.h"

namespace tidewell {
namespace {

using test::AnsweringTools;
using test::dockerVersion;
using Answer = DockerLoginShell::Answer;

constexpr std::string_view allLines[] = {
    DockerLoginShell::probeLine, DockerLoginShell::pathLine, DockerLoginShell::whichLine,
    DockerLoginShell::portsLine, DockerLoginShell::containersLine,
};

// The answer of a line run alone in a login shell, as the lookups ran every line before.
Answer aloneAnswer(std::string_view line)
{
    try {
        return SystemCommand::executeInLoginShell(std::string(line), std::chrono::seconds(60));
    } catch (const SystemCommand::CommandError& error) {
        return error;
    }
}

void expectSameAnswer(const Answer& actual, const Answer& expected)
{
    ASSERT_EQ(actual.index(), expected.index());
    if (const auto* output = std::get_if<std::string>(&expected)) {
        EXPECT_EQ(std::get<std::string>(actual), *output);
        return;
    }
    const auto& error = std::get<SystemCommand::CommandError>(actual);
    const auto& wanted = std::get<SystemCommand::CommandError>(expected);
    EXPECT_EQ(error.errorCase(), wanted.errorCase());
    EXPECT_EQ(error.text(), wanted.text());
    EXPECT_EQ(error.exitStatus(), wanted.exitStatus());
    EXPECT_EQ(error.timedOut(), wanted.timedOut());
}

TEST(DockerLoginShell, EachLineAnswersAsInALoginShellOfItsOwn)
{
    struct Case {
        std::string label;
        bool dockerOnPath;
        std::string version;  // the output of docker --version
        int versionStatus;
        std::string profile;  // more lines for the login profile
        std::vector<std::string_view> runs;  // the lines the shell runs
        int psStatus = 0;                     // of every docker ps
    };
    const std::vector<std::string_view> psLines = {DockerLoginShell::probeLine, DockerLoginShell::portsLine,
                                                   DockerLoginShell::containersLine};
    const std::vector<std::string_view> diagnostics = {DockerLoginShell::probeLine, DockerLoginShell::pathLine,
                                                       DockerLoginShell::whichLine};
    const Case cases[] = {
        {"a client answers", true, dockerVersion, 0, "", psLines},
        // What the profile writes comes before every line's own output.
        {"a noisy profile", true, dockerVersion, 0,
         "echo welcome\nprintf 'nvm: command not found' >&2\n", psLines},
        {"a client that fails", true, "Cannot connect to the Docker daemon\n", 1, "", diagnostics},
        {"no client", false, "", 0, "echo 'profile: Permission denied' >&2\n", diagnostics},
        {"a client of another kind", true, "podman version 4.9\n", 0, "", {DockerLoginShell::probeLine}},
        // A daemon that fails the first docker ps is not asked the second.
        {"a daemon that is down", true, dockerVersion, 0, "printf 'nvm: command not found' >&2\n",
         {DockerLoginShell::probeLine, DockerLoginShell::portsLine}, 1},
        {"no line feed at the end", true, "Docker version 27.0.0", 0, "printf 'no line feed'\n", psLines},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        AnsweringTools tools(c.dockerOnPath);
        tools.answer("version", c.version, c.versionStatus);
        const std::string down = c.psStatus != 0 ? "Cannot connect to the Docker daemon\n" : "";
        tools.answer("ports", "0.0.0.0:8080->80/tcp\n\n[::]:5432->5432/tcp", c.psStatus, down);
        tools.answer("containers", "abc|web|nginx|0.0.0.0:8080->80/tcp", c.psStatus, down);
        tools.profile(c.profile);

        const auto shell = DockerLoginShell::start(std::chrono::seconds(60));
        ASSERT_NE(shell, nullptr);
        for (const std::string_view line : allLines) {
            SCOPED_TRACE(line);
            const std::optional<Answer> answer = shell->answer(line);
            const bool runs = std::find(c.runs.begin(), c.runs.end(), line) != c.runs.end();
            ASSERT_EQ(answer.has_value(), runs);
            if (runs) {
                expectSameAnswer(*answer, aloneAnswer(line));
            }
        }
        EXPECT_EQ(shell->answer("docker ps -q"), std::nullopt);  // not one of its lines
        // The shell and the line it ran alone, once each.
        EXPECT_EQ(tools.loginShells(), 1 + c.runs.size());
    }
}

// A profile that leaves a job in the background (an agent, a watcher), which holds the shell's
// streams open: every line the shell runs answers as soon as it is done, a line it passes over
// is known at once, nothing runs into the time limit, and the job, the user's own, outlives the
// shell.
TEST(DockerLoginShell, AJobTheProfileLeftNeitherDelaysTheLinesNorIsEnded)
{
    struct Case {
        std::string label;
        std::string version;
        int versionStatus;
        int psStatus;
        std::vector<std::string_view> runs;
    };
    const Case cases[] = {
        {"a client answers", dockerVersion, 0, 0,
         {DockerLoginShell::probeLine, DockerLoginShell::portsLine, DockerLoginShell::containersLine}},
        {"a daemon that is down", dockerVersion, 0, 1, {DockerLoginShell::probeLine, DockerLoginShell::portsLine}},
        {"a client that fails", "Cannot connect to the Docker daemon\n", 1, 0,
         {DockerLoginShell::probeLine, DockerLoginShell::pathLine, DockerLoginShell::whichLine}},
        {"a client of another kind", "podman version 4.9\n", 0, 0, {DockerLoginShell::probeLine}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        AnsweringTools tools;
        tools.answer("version", c.version, c.versionStatus);
        tools.answer("ports", "0.0.0.0:8080->80/tcp\n", c.psStatus);
        tools.answer("containers", "abc|web|nginx|0.0.0.0:8080->80/tcp\n", c.psStatus);
        const std::string jobFile = tools.file("job").string();
        tools.profile(tools.realTool("sleep") + " 1000 &\necho $! > \"" + jobFile + "\"\n");

        auto shell = DockerLoginShell::start(std::chrono::seconds(120));
        ASSERT_NE(shell, nullptr);
        for (const std::string_view line : allLines) {
            SCOPED_TRACE(line);
            const std::optional<Answer> answer = shell->answer(line);
            const bool runs = std::find(c.runs.begin(), c.runs.end(), line) != c.runs.end();
            ASSERT_EQ(answer.has_value(), runs);
            if (const auto* error = runs ? std::get_if<SystemCommand::CommandError>(&*answer) : nullptr) {
                EXPECT_FALSE(error->timedOut());
                EXPECT_TRUE(error->exitStatus().has_value()) << error->textForm();
            }
        }
        shell.reset();

        const int job = text::parseInt32(text::trimmed(test::readFile(jobFile))).value_or(0);
        ASSERT_GT(job, 0);
        EXPECT_TRUE(test::processRuns(job)) << "the profile's job was ended with the shell";
        ::kill(job, SIGKILL);
    }
}

TEST(DockerLoginShell, ALineThatOutrunsItsLimitEndsTheShell)
{
    struct Case {
        std::string label;
        std::string hangingKey;  // empty: the profile hangs
        std::string_view asked;  // the line the caller waits for
    };
    // The line waited for times out also when it waits behind another that hangs.
    const Case cases[] = {
        {"the profile hangs", "", DockerLoginShell::probeLine},
        {"the first docker ps hangs", "ports", DockerLoginShell::portsLine},
        {"the second waits behind it", "ports", DockerLoginShell::containersLine},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        AnsweringTools tools;
        tools.answer("version", dockerVersion);
        tools.answer("containers", "abc|web|nginx|0.0.0.0:8080->80/tcp\n");
        if (c.hangingKey.empty()) {
            tools.profile("exec " + tools.realTool("sleep") + " 3600\n");
        } else {
            tools.hang(c.hangingKey);
        }

        const auto started = std::chrono::steady_clock::now();
        const auto shell = DockerLoginShell::start(std::chrono::seconds(2));
        ASSERT_NE(shell, nullptr);
        const std::optional<Answer> answer = shell->answer(c.asked);
        // The bound only tells the limit from the hang.
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(30));

        ASSERT_TRUE(answer.has_value());
        const auto* error = std::get_if<SystemCommand::CommandError>(&*answer);
        ASSERT_NE(error, nullptr);
        EXPECT_TRUE(error->timedOut());
        EXPECT_EQ(error->text(), "timed out after 2 s: /bin/bash -l -c " + std::string(c.asked));
        // The shell has ended: it answers no more.
        const bool askedBefore = c.asked == DockerLoginShell::containersLine;
        EXPECT_EQ(shell->answer(DockerLoginShell::containersLine).has_value(), askedBefore);
    }
}

// A shell that prints without end is ended at the output limit; the line waited for fails so.
TEST(DockerLoginShell, AShellPastTheOutputLimitIsEndedAndTheLineFails)
{
    AnsweringTools tools;
    tools.answer("version", dockerVersion);
    tools.profile("exec " + tools.realTool("yes") + "\n");

    const auto shell = DockerLoginShell::start(std::chrono::minutes(10));
    ASSERT_NE(shell, nullptr);
    const std::optional<Answer> answer = shell->answer(DockerLoginShell::probeLine);
    ASSERT_TRUE(answer.has_value());
    const auto* error = std::get_if<SystemCommand::CommandError>(&*answer);
    ASSERT_NE(error, nullptr);
    EXPECT_FALSE(error->timedOut());
    EXPECT_EQ(error->text(), SystemCommand::outputLimitText("/bin/bash -l -c " + std::string(DockerLoginShell::probeLine)));
    EXPECT_EQ(shell->answer(DockerLoginShell::portsLine), std::nullopt);
}

}  // namespace
}  // namespace tidewell
