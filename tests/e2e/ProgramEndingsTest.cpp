// The real program ended in each of the ways a session ends it, while a scan hangs: by SIGTERM,
// SIGHUP, SIGINT, and by the panel's quit button. Every time the scan's commands are ended with
// it, its instance lock and socket are gone, a new start comes up at once as the running
// instance, and the exit status tells how it ended. It runs on a private X server with a home
// and XDG folders of its own; everything the test starts it ends by PID.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTest>

#include <xcb/xcb.h>

#include <csignal>
#include <memory>
#include <optional>
#include <string>

#include "support/QmlWarnings.h"
#include "support/TestSupport.h"
#include "support/XvfbServer.h"

namespace tidewell {
namespace {

constexpr int kTimeoutMs = 30000;

// The panel's window, and its quit button from its top-left corner.
constexpr QSize panelSize{520, 560};
constexpr QPoint quitButton{498, 23};

// The children of a scan, each of which writes its PID into a file of that name: the `lsof`
// and the `docker ps` hang, and the login shell waits for its `docker ps`.
const char* const scanChildren[] = {"lsof.pid", "login-shell.pid", "docker.pid"};

class ProgramEndings : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!QFile::exists(QStringLiteral(TIDEWELL_TEST_SOURCE_DIR "/../menubar/MenuBarView.qml"))) {
            GTEST_SKIP() << "menubar/MenuBarView.qml is not in the sources yet: the program has no panel to open";
        }
        for (const char* tool : {"Xvfb", "xdotool"}) {
            if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty()) {
                FAIL() << tool << " is missing: scripts/setup installs it";
            }
        }
        server_ = std::make_unique<test::XvfbServer>(
            QStandardPaths::findExecutable(QStringLiteral("Xvfb")).toStdString(), "1280x800x24");
        ASSERT_FALSE(server_->display().empty()) << "Xvfb did not start";
        // The server ends when its last client goes; this connection keeps it up between the
        // program's runs.
        connection_ = xcb_connect(server_->display().c_str(), nullptr);
        ASSERT_EQ(xcb_connection_has_error(connection_), 0);
        writeFakeTools();
    }

    void TearDown() override
    {
        for (auto* program : {&program_, &nextProgram_}) {
            if (*program && (*program)->state() != QProcess::NotRunning) {
                (*program)->kill();
                (*program)->waitForFinished(kTimeoutMs);
            }
        }
        // Whatever the hang, none of the scan's children is left to the test machine.
        for (const char* child : scanChildren) {
            if (const int pid = childPid(child); pid > 0 && test::processRuns(pid)) {
                ::kill(pid, SIGKILL);
            }
        }
        if (connection_ != nullptr) {
            xcb_disconnect(connection_);
        }
    }

    QString homeFile(const QString& name) const { return QString::fromStdString((home_ / name.toStdString()).string()); }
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
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("DISPLAY"), QString::fromStdString(server_->display()));
        environment.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
        environment.insert(QStringLiteral("PATH"),
                           homeFile(QStringLiteral("fake-bin")) + ':' + environment.value(QStringLiteral("PATH")));
        const QString home = homeFile(QString());
        environment.insert(QStringLiteral("HOME"), home);
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home + "config");
        environment.insert(QStringLiteral("XDG_STATE_HOME"), home + "state");
        environment.insert(QStringLiteral("XDG_CACHE_HOME"), home + "cache");
        environment.insert(QStringLiteral("XDG_DATA_HOME"), home + "data");
        QDir().mkpath(home + "runtime");
        QFile::setPermissions(home + "runtime", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), home + "runtime");
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        environment.remove(QStringLiteral("QT_QUICK_BACKEND"));
        return environment;
    }

    // Starts the program, its output in the home folder under `name`, and waits until it has
    // set up its panel.
    std::unique_ptr<QProcess> startProgram(const QString& name) const
    {
        auto program = std::make_unique<QProcess>();
        program->setProcessEnvironment(programEnvironment());
        program->setStandardInputFile(QProcess::nullDevice());
        program->setStandardOutputFile(homeFile(name + ".out"));
        program->setStandardErrorFile(homeFile(name + ".err"));
        program->start(QStringLiteral(TIDEWELL_PROGRAM), QStringList{});
        EXPECT_TRUE(program->waitForStarted(kTimeoutMs));
        EXPECT_TRUE(QTest::qWaitFor([&] { return output(name).contains("Tidewell: Popover setup complete"); },
                                    kTimeoutMs))
            << output(name).toStdString() << errors(name).toStdString();
        return program;
    }

    QString output(const QString& name) const { return QString::fromStdString(test::readFile(home_ / (name + ".out").toStdString())); }
    QString errors(const QString& name) const { return QString::fromStdString(test::readFile(home_ / (name + ".err").toStdString())); }

    int childPid(const char* file) const
    {
        return QString::fromStdString(test::readFile(home_ / file)).trimmed().toInt();
    }

    QString xdotool(const QStringList& arguments) const
    {
        QProcess run;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("DISPLAY"), QString::fromStdString(server_->display()));
        run.setProcessEnvironment(environment);
        run.start(QStringLiteral("xdotool"), arguments);
        run.waitForFinished(kTimeoutMs);
        return QString::fromUtf8(run.readAllStandardOutput()).trimmed();
    }

    // The panel's place on the screen, once it is shown.
    std::optional<QRect> panel() const
    {
        static const QRegularExpression position(QStringLiteral("Position: (-?\\d+),(-?\\d+)"));
        static const QRegularExpression size(QStringLiteral("Geometry: (\\d+)x(\\d+)"));
        const QString ids = xdotool({"search", "--onlyvisible", "--classname", "tidewell"});
        for (const QString& id : ids.split('\n', Qt::SkipEmptyParts)) {
            const QString described = xdotool({"getwindowgeometry", id});
            const auto at = position.match(described);
            const auto extent = size.match(described);
            if (at.hasMatch() && extent.hasMatch() &&
                QSize(extent.captured(1).toInt(), extent.captured(2).toInt()) == panelSize) {
                return QRect(QPoint(at.captured(1).toInt(), at.captured(2).toInt()), panelSize);
            }
        }
        return std::nullopt;
    }

    test::TempDir home_;
    std::unique_ptr<test::XvfbServer> server_;
    xcb_connection_t* connection_ = nullptr;
    std::unique_ptr<QProcess> program_;
    std::unique_ptr<QProcess> nextProgram_;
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
        ASSERT_TRUE(QTest::qWaitFor([&] { return (shown = panel()).has_value(); }, kTimeoutMs))
            << "the panel did not open";
        for (const char* child : scanChildren) {
            ASSERT_TRUE(QTest::qWaitFor([&] { return childPid(child) > 0; }, kTimeoutMs))
                << "the scan did not start what writes " << child;
        }
        ASSERT_TRUE(QFile::exists(runtimeFile("tidewell.lock")));
        ASSERT_TRUE(QFile::exists(runtimeFile("tidewell.socket")));

        if (ending.signal != 0) {
            ASSERT_EQ(::kill(pid_t(program_->processId()), ending.signal), 0);
        } else {
            const QPoint at = shown->topLeft() + quitButton;
            xdotool({"mousemove", QString::number(at.x()), QString::number(at.y()), "click", "1"});
        }
        // Well before the scan's own time limits would end its commands.
        ASSERT_TRUE(program_->waitForFinished(kTimeoutMs)) << "the program did not end";
        EXPECT_EQ(program_->exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(program_->exitCode(), ending.signal != 0 ? 128 + ending.signal : 0) << errors(name).toStdString();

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
        ASSERT_EQ(::kill(pid_t(nextProgram_->processId()), SIGTERM), 0);
        ASSERT_TRUE(nextProgram_->waitForFinished(kTimeoutMs));
        EXPECT_EQ(nextProgram_->exitCode(), 128 + SIGTERM) << errors(name + "-next").toStdString();
        EXPECT_FALSE(QFile::exists(runtimeFile("tidewell.lock")));
    }
}

}  // namespace
}  // namespace tidewell
