/*
 * Runs the real program as a child process on a private Xvfb server and inspects its windows
 * through xdotool. startDisplay must come first: it fills server_, connection_ and x11_, which
 * every later xdotool run and programEnvironment() reads. launchProgram starts the program with an
 * environment from programEnvironment and sends its output to files in home_. panelIsSetUp, output
 * and errors read those files back. programWindows and windowOfSize turn xdotool's text into
 * window rectangles.
 */
#include "e2e/ProgramHarness.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTest>

namespace tidewell::test {

OwnProcess::OwnProcess(const QString& program, const QStringList& arguments, const QProcessEnvironment& environment,
                       const QString& outputFile, const QString& errorFile)
{
    process_.setProcessEnvironment(environment);
    // Standard input is the null device, so the child never waits on input from the test's
    // terminal.
    process_.setStandardInputFile(QProcess::nullDevice());
    process_.setStandardOutputFile(outputFile.isEmpty() ? QProcess::nullDevice() : outputFile);
    process_.setStandardErrorFile(errorFile.isEmpty() ? QProcess::nullDevice() : errorFile);
    process_.start(program, arguments);
    // The result of waitForStarted is not checked; a program that fails to start shows up later
    // through isRunning() or endsWell().
    process_.waitForStarted(kTimeoutMs);
}

OwnProcess::~OwnProcess()
{
    // Sends a terminate request first, then kills the process if it is still running 5 s later, so
    // a hung program cannot outlive its test.
    if (process_.state() != QProcess::NotRunning) {
        process_.terminate();
        if (!process_.waitForFinished(5000)) {
            process_.kill();
            process_.waitForFinished(5000);
        }
    }
}

bool OwnProcess::endsWell(int ms)
{
    // A process that already ended skips the wait; a crash fails through exitStatus and a nonzero
    // code fails through exitCode.
    return (process_.state() == QProcess::NotRunning || process_.waitForFinished(ms)) &&
           process_.exitStatus() == QProcess::NormalExit && process_.exitCode() == 0;
}

void ProgramTest::startDisplay(std::initializer_list<const char*> tools)
{
    if (!QFile::exists(QStringLiteral(TIDEWELL_TEST_SOURCE_DIR "/../menubar/MenuBarView.qml"))) {
        // GTEST_SKIP and FAIL only return from this function, which is why the caller must check
        // IsSkipped() or HasFatalFailure().
        GTEST_SKIP() << "menubar/MenuBarView.qml is not in the sources yet: the program has no panel to open";
    }
    for (const char* tool : tools) {
        if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty()) {
            FAIL() << tool << " is missing: scripts/setup installs it";
        }
    }
    server_ = std::make_unique<XvfbServer>(QStandardPaths::findExecutable(QStringLiteral("Xvfb")).toStdString(),
                                           "1280x800x24");
    ASSERT_FALSE(server_->display().empty()) << "Xvfb did not start";
    // The server ends when its last client goes; this connection, held for the whole test,
    // keeps it up between the short-lived xdotool runs and the program's runs.
    connection_ = xcb_connect(server_->display().c_str(), nullptr);
    ASSERT_EQ(xcb_connection_has_error(connection_), 0);
    x11_ = QProcessEnvironment::systemEnvironment();
    x11_.insert(QStringLiteral("DISPLAY"), QString::fromStdString(server_->display()));
    // Without a session bus address, the program cannot reach the desktop session of the machine
    // that runs the tests.
    x11_.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
}

void ProgramTest::TearDown()
{
    if (connection_ != nullptr) {
        // TearDown runs before the fixture's members are destroyed, so this connection closes
        // while server_ still holds the server.
        xcb_disconnect(connection_);
        connection_ = nullptr;
    }
}

QProcessEnvironment ProgramTest::programEnvironment(const QString& fakeTools) const
{
    QProcessEnvironment environment = x11_;
    if (!fakeTools.isEmpty()) {
        // Fake tools are searched before the real ones: fakeTools "/h/fake" and PATH "/usr/bin"
        // give "/h/fake:/usr/bin".
        environment.insert(QStringLiteral("PATH"), fakeTools + ':' + environment.value(QStringLiteral("PATH")));
    }
    environment.insert(QStringLiteral("HOME"), QString::fromStdString(home_.path().string()));
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), homeFile(QStringLiteral("config")));
    environment.insert(QStringLiteral("XDG_STATE_HOME"), homeFile(QStringLiteral("state")));
    environment.insert(QStringLiteral("XDG_CACHE_HOME"), homeFile(QStringLiteral("cache")));
    environment.insert(QStringLiteral("XDG_DATA_HOME"), homeFile(QStringLiteral("data")));
    // Qt takes a runtime folder only when it is its owner's alone (0700).
    const QString runtime = homeFile(QStringLiteral("runtime"));
    // The folder must exist before its permissions can be set to 0700.
    QDir().mkpath(runtime);
    QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    environment.remove(QStringLiteral("QT_QUICK_BACKEND"));
    // The window sizes and places the tests look for are those at a scale of 1.
    environment.remove(QStringLiteral("QT_SCALE_FACTOR"));
    return environment;
}

QString ProgramTest::homeFile(const QString& name) const
{
    // Builds a path inside the home folder, for example a home of "/tmp/a" and the name "config"
    // give "/tmp/a/config".
    return QString::fromStdString(home_.path().string()) + '/' + name;
}

std::unique_ptr<OwnProcess> ProgramTest::launchProgram(const QString& name,
                                                       const QProcessEnvironment& environment) const
{
    return std::make_unique<OwnProcess>(QStringLiteral(TIDEWELL_PROGRAM), QStringList{}, environment,
                                        homeFile(name + ".out"), homeFile(name + ".err"));
}

bool ProgramTest::panelIsSetUp(const QString& name) const
{
    // qWaitFor keeps the event loop running while it rereads `<name>.out` until the marker line
    // appears or kTimeoutMs passes.
    if (QTest::qWaitFor([&] { return output(name).contains("Tidewell: Popover setup complete"); }, kTimeoutMs)) {
        return true;
    }
    // The failure is not fatal, so the caller decides whether to go on, using the returned false.
    ADD_FAILURE() << "the program did not set up its panel\n"
                  << output(name).toStdString() << errors(name).toStdString();
    return false;
}

QString ProgramTest::output(const QString& name) const
{
    return QString::fromStdString(readFile(home_ / (name + ".out").toStdString()));
}

QString ProgramTest::errors(const QString& name) const
{
    return QString::fromStdString(readFile(home_ / (name + ".err").toStdString()));
}

QString ProgramTest::xdotool(const QStringList& arguments) const
{
    QProcess run;
    run.setProcessEnvironment(x11_);
    run.start(QStringLiteral("xdotool"), arguments);
    // The exit code is not read; a time-out or a missing xdotool yields whatever output arrived,
    // often an empty string.
    run.waitForFinished(kTimeoutMs);
    return QString::fromUtf8(run.readAllStandardOutput()).trimmed();
}

std::optional<QRect> ProgramTest::windowGeometry(const QString& id) const
{
    // These are static, so each pattern is compiled once for all calls; Position accepts negative
    // coordinates for windows placed partly off screen.
    static const QRegularExpression position(QStringLiteral("Position: (-?\\d+),(-?\\d+)"));
    static const QRegularExpression size(QStringLiteral("Geometry: (\\d+)x(\\d+)"));
    if (id.isEmpty()) {
        return std::nullopt;
    }
    const QString described = xdotool({"getwindowgeometry", id});
    const auto at = position.match(described);
    const auto extent = size.match(described);
    if (!at.hasMatch() || !extent.hasMatch()) {
        return std::nullopt;
    }
    // Output such as "Position: 10,20 … Geometry: 520x560" gives QRect(10, 20, 520, 560).
    return QRect(at.captured(1).toInt(), at.captured(2).toInt(), extent.captured(1).toInt(),
                 extent.captured(2).toInt());
}

std::vector<ScreenWindow> ProgramTest::programWindows() const
{
    std::vector<ScreenWindow> windows;
    const QString ids = xdotool({"search", "--onlyvisible", "--classname", "tidewell"});
    // xdotool prints one id per line; ids whose geometry cannot be parsed are left out of the
    // result.
    for (const QString& id : ids.split('\n', Qt::SkipEmptyParts)) {
        if (const auto geometry = windowGeometry(id)) {
            windows.push_back({id, *geometry});
        }
    }
    return windows;
}

std::optional<QRect> ProgramTest::windowOfSize(const QSize& wanted) const
{
    for (const ScreenWindow& window : programWindows()) {
        // The first window of exactly that size wins, in the order xdotool listed the windows.
        if (window.geometry.size() == wanted) {
            return window.geometry;
        }
    }
    return std::nullopt;
}

}  // namespace tidewell::test
