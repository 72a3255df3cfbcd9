#pragma once

// What the end-to-end tests share: the real program on a private X server with a home and XDG
// folders of its own, a look at its windows, and xdotool for keyboard and mouse. Everything
// started here is ended by its PID.

#include <gtest/gtest.h>

#include <QPoint>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>

#include <xcb/xcb.h>

#include <initializer_list>
#include <memory>
#include <optional>
#include <vector>

#include "support/TestSupport.h"
#include "support/XvfbServer.h"

namespace tidewell::test {

inline constexpr int kTimeoutMs = 30000;

// The panel's window, and its quit button from its top-left corner.
inline constexpr QSize panelSize{520, 560};
inline constexpr QPoint quitButton{498, 23};

// A process this test started, ended by its PID when the object goes.
class OwnProcess {
public:
    OwnProcess(const QString& program, const QStringList& arguments, const QProcessEnvironment& environment,
               const QString& outputFile = {}, const QString& errorFile = {});
    ~OwnProcess();
    OwnProcess(const OwnProcess&) = delete;
    OwnProcess& operator=(const OwnProcess&) = delete;

    bool isRunning() const { return process_.state() == QProcess::Running; }
    // Waits up to `ms` for the process to end by itself; true when it has, with status 0.
    bool endsWell(int ms);
    // For signalling the process and reading how it ended.
    QProcess& process() { return process_; }

private:
    QProcess process_;
};

// One top-level or tray window as xdotool reports it.
struct ScreenWindow {
    QString id;
    QRect geometry;
};

class ProgramTest : public ::testing::Test {
protected:
    // Skips the test while the program has no panel to open, fails it when one of `tools` is
    // missing, and starts the X server. The caller returns when IsSkipped() or HasFatalFailure().
    void startDisplay(std::initializer_list<const char*> tools);
    void TearDown() override;

    // The environment of the program: this X server and no session bus, a home and XDG folders
    // of its own, Qt at its own scale; `fakeTools`, when given, comes first on its PATH.
    QProcessEnvironment programEnvironment(const QString& fakeTools = {}) const;
    QString homeFile(const QString& name) const;

    // The program, its output in `<name>.out` and `<name>.err` of the home folder.
    std::unique_ptr<OwnProcess> launchProgram(const QString& name, const QProcessEnvironment& environment) const;
    // Waits until the program that writes `<name>.out` has set up its panel; on a time-out the
    // failure shows what it wrote.
    bool panelIsSetUp(const QString& name) const;
    QString output(const QString& name) const;
    QString errors(const QString& name) const;

    // Runs xdotool on this X server; its standard output, trimmed.
    QString xdotool(const QStringList& arguments) const;
    // Where the window with that xdotool id lies on the screen.
    std::optional<QRect> windowGeometry(const QString& id) const;
    // The program's mapped windows.
    std::vector<ScreenWindow> programWindows() const;
    std::optional<QRect> windowOfSize(const QSize& wanted) const;

    std::unique_ptr<XvfbServer> server_;
    xcb_connection_t* connection_ = nullptr;
    // DISPLAY on this server, no session bus: the tray icon goes to the X11 tray of the test.
    QProcessEnvironment x11_;
    TempDir home_;
};

}  // namespace tidewell::test
