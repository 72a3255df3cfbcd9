// The real program ended in each of the ways a session ends it, while a scan hangs: by SIGTERM,
// SIGHUP, SIGINT, and by the panel's quit button. Every time the scan's commands are ended with
// it, its instance lock and socket are gone, a new start comes up at once as the running
// instance, and the exit status tells how it ended. It runs on a private X server with a home
// and XDG folders of its own; everything the test starts it ends by PID.

#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QTest>

#include <csignal>
#include <memory>
#include <optional>
#include <string>

#include "e2e/ProgramHarness.h"
#include "support/QmlWarnings.h"
#include "support/TestSupport.h"

namespace tidewell {
namespace {

using test::kTimeoutMs;

// The children of a scan, each of which writes its PID into a file of that name: the `lsof`
// and the `docker ps` hang, and the login shell waits for its `docker ps`.
const char* const scanChildren[] = {"lsof.pid", "login-shell.pid", "docker.pid"};

class ProgramEndings : public test::ProgramTest {
protected:
    void SetUp() override
    {
        startDisplay({"Xvfb", "xdotool"});
        if (IsSkipped() || HasFatalFailure()) {
            return;
        }
        writeFakeTools();
    }

    void TearDown() override
    {
        program_.reset();
        nextProgram_.reset();
        // Whatever the hang, none of the scan's children is left to the test machine.
        for (const char* child : scanChildren) {
            if (const int pid = childPid(child); pid > 0 && test::processRuns(pid)) {
                ::kill(pid, SIGKILL);
            }
        }
        ProgramTest::TearDown();
    }

    QString runtimeFile(const QString& name) const { return homeFile(QStringLiteral("runtime/") + name); }

    // An `lsof` and a `docker` whose `ps` never answer; the login shell's profile puts them on
    // its PATH and notes the shell's PID.
    void writeFakeTools() const
    {
        const std::string bin = (home_ / "fake-bin").string();
        const auto pidFile = [this](const char* name) { return (home_ / name).string(); };
        test::writeExecutable(bin + "/lsof", "#!/bin/sh\necho $$ > '" + pidFile("lsof.pid") + "'\nexec sleep 1000\n");
        test::writeExecutable(bin + "/docker", "#!/bin/sh\n"
                                               "case \"$1\" in\n"
                                               "--version) echo 'Docker version 27.0.0, build 1' ;;\n"
                                               "ps) echo $$ > '" + pidFile("docker.pid") + "'; exec sleep 1000 ;;\n"
                                               "esac\n");
        test::writeFile(home_ / ".bash_profile",
                        "export PATH='" + bin + "':\"$PATH\"\necho $$ > '" + pidFile("login-shell.pid") + "'\n");
    }

    QProcessEnvironment programEnvironment() const
    {
        return ProgramTest::programEnvironment(homeFile(QStringLiteral("fake-bin")));
    }

    // Starts the program, its output in the home folder under `name`, and waits until it has
    // set up its panel.
    std::unique_ptr<test::OwnProcess> startProgram(const QString& name) const
    {
        auto program = launchProgram(name, programEnvironment());
        EXPECT_TRUE(panelIsSetUp(name));
        return program;
    }

    int childPid(const char* file) const
    {
        return QString::fromStdString(test::readFile(home_ / file)).trimmed().toInt();
    }

    std::unique_ptr<test::OwnProcess> program_;
    std::unique_ptr<test::OwnProcess> nextProgram_;
};

TEST_F(ProgramEndings, EachEndingEndsTheScansChildrenReleasesTheInstanceAndSaysHowItEnded)
{
    struct Ending {
        const char* label;
        int signal;  // 0: the panel's quit button
    };
    const Ending endings[] = {{"SIGTERM", SIGTERM}, {"SIGHUP", SIGHUP}, {"SIGINT", SIGINT}, {"Quit", 0}};
    for (const Ending& ending : endings) {
        SCOPED_TRACE(ending.label);
        for (const char* child : scanChildren) {
            QFile::remove(homeFile(QString::fromLatin1(child)));
        }
        const QString name = QString::fromLatin1(ending.label);
        program_ = startProgram(name);

        // A second start asks the running one for its panel, whose opening starts the scan.
        QProcess second;
        second.setProcessEnvironment(programEnvironment());
        second.start(QStringLiteral(TIDEWELL_PROGRAM), QStringList{});
        ASSERT_TRUE(second.waitForFinished(kTimeoutMs));
        ASSERT_EQ(second.exitCode(), 0) << second.readAllStandardError().toStdString();
        std::optional<QRect> shown;
        ASSERT_TRUE(QTest::qWaitFor([&] { return (shown = windowOfSize(test::panelSize)).has_value(); }, kTimeoutMs))
            << "the panel did not open";
        for (const char* child : scanChildren) {
            ASSERT_TRUE(QTest::qWaitFor([&] { return childPid(child) > 0; }, kTimeoutMs))
                << "the scan did not start what writes " << child;
        }
        ASSERT_TRUE(QFile::exists(runtimeFile("tidewell.lock")));
        ASSERT_TRUE(QFile::exists(runtimeFile("tidewell.socket")));

        if (ending.signal != 0) {
            ASSERT_EQ(::kill(pid_t(program_->process().processId()), ending.signal), 0);
        } else {
            const QPoint at = shown->topLeft() + test::quitButton;
            xdotool({"mousemove", QString::number(at.x()), QString::number(at.y()), "click", "1"});
        }
        // Well before the scan's own time limits would end its commands.
        ASSERT_TRUE(program_->process().waitForFinished(kTimeoutMs)) << "the program did not end";
        EXPECT_EQ(program_->process().exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(program_->process().exitCode(), ending.signal != 0 ? 128 + ending.signal : 0) << errors(name).toStdString();

        for (const char* child : scanChildren) {
            const int pid = childPid(child);
            EXPECT_TRUE(QTest::qWaitFor([&] { return !test::processRuns(pid); }, kTimeoutMs))
                << child << " " << pid << " outlived the program";
        }
        EXPECT_FALSE(QFile::exists(runtimeFile("tidewell.lock")));
        EXPECT_FALSE(QFile::exists(runtimeFile("tidewell.socket")));
        const QStringList warnings = test::qmlWarningLines(errors(name));
        EXPECT_TRUE(warnings.isEmpty()) << warnings.join(u'\n').toStdString();

        // A new start is the running instance at once, and ends as cleanly.
        nextProgram_ = startProgram(name + "-next");
        EXPECT_FALSE(output(name + "-next").contains("already running"));
        ASSERT_EQ(::kill(pid_t(nextProgram_->process().processId()), SIGTERM), 0);
        ASSERT_TRUE(nextProgram_->process().waitForFinished(kTimeoutMs));
        EXPECT_EQ(nextProgram_->process().exitCode(), 128 + SIGTERM) << errors(name + "-next").toStdString();
        EXPECT_FALSE(QFile::exists(runtimeFile("tidewell.lock")));
    }
}

}  // namespace
}  // namespace tidewell
