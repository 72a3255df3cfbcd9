// Resident memory of the real program with its panel open on 100 ports, next to a bare Qt Quick
// window in the same run: both on one private X server (Xvfb) with the trayer tray host, drawn by
// the software scene graph. The 100 ports are listeners that this benchmark opens on 127.0.0.1
// itself; the program finds them with its own scan (the machine's other listeners come along).
// Target: the program at most 1.5 times the bare window.
//
// The same executable, started with --bare-window, is the bare window: a QQuickView with one
// rectangle of the panel's size.

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QHostAddress>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "base/QuickSetup.h"

namespace {

constexpr int listenerCount = 100;
constexpr int timeoutMs = 60000;

// Calls `condition` every 50 ms, letting the event loop run, until it holds; false on time-out.
bool waitFor(const std::function<bool()>& condition, int ms = timeoutMs)
{
    for (int waited = 0; waited < ms; waited += 50) {
        if (condition()) {
            return true;
        }
        QCoreApplication::processEvents();
        QThread::msleep(50);
    }
    return condition();
}

// A "<field>: <n> kB" line of a process's status, in MiB: VmRSS is all resident memory, most of
// it the shared libraries' pages; RssAnon the process's own (heap, stacks, images).
double statusMiB(qint64 pid, const QString& field)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly)) {
        return 0;
    }
    const QRegularExpression line(field + QStringLiteral(":\\s+(\\d+) kB"));
    const auto match = line.match(QString::fromLatin1(status.readAll()));
    return match.hasMatch() ? match.captured(1).toDouble() / 1024.0 : 0;
}

struct Resident {
    double total;
    double own;
};

Resident resident(qint64 pid)
{
    return {statusMiB(pid, QStringLiteral("VmRSS")), statusMiB(pid, QStringLiteral("RssAnon"))};
}

// A process of this run, ended when the object goes.
class Child {
public:
    Child(const QString& program, const QStringList& arguments, const QProcessEnvironment& environment)
    {
        process_.setProcessEnvironment(environment);
        process_.setStandardInputFile(QProcess::nullDevice());
        process_.setStandardErrorFile(QProcess::nullDevice());
        process_.start(program, arguments);
        process_.waitForStarted(timeoutMs);
    }
    ~Child()
    {
        process_.terminate();
        if (!process_.waitForFinished(5000)) {
            process_.kill();
            process_.waitForFinished(5000);
        }
    }
    QProcess& process() { return process_; }
    // Everything written on standard output so far.
    const QByteArray& output()
    {
        output_ += process_.readAllStandardOutput();
        return output_;
    }

private:
    QProcess process_;
    QByteArray output_;
};

QString xdotool(const QProcessEnvironment& environment, const QStringList& arguments)
{
    QProcess run;
    run.setProcessEnvironment(environment);
    run.start(QStringLiteral("xdotool"), arguments);
    run.waitForFinished(timeoutMs);
    return QString::fromUtf8(run.readAllStandardOutput()).trimmed();
}

// The largest "ports_found" of the scans in the program's usage-event log.
int portsFound(const QString& logPath)
{
    QFile log(logPath);
    int found = -1;
    if (log.open(QIODevice::ReadOnly)) {
        for (const QByteArray& line : log.readAll().split('\n')) {
            const QJsonObject event = QJsonDocument::fromJson(line).object();
            if (event.value("event").toString() == QStringLiteral("port_scan_completed")) {
                found = std::max(found, event.value("parameters").toObject().value("ports_found").toInt());
            }
        }
    }
    return found;
}

void ProgramWithPanelOpenAgainstBareWindow(benchmark::State& run)
{
    for (const char* tool : {"Xvfb", "trayer", "xdotool"}) {
        if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty()) {
            run.SkipWithError("needs Xvfb, trayer and xdotool, which scripts/setup installs");
            return;
        }
    }
    for (auto _ : run) {
        // The server prints its display number once it accepts connections.
        Child server(QStringLiteral("Xvfb"),
                     {"-displayfd", "1", "-nolisten", "tcp", "-screen", "0", "1280x800x24"},
                     QProcessEnvironment::systemEnvironment());
        if (!waitFor([&] { return server.output().contains('\n'); })) {
            run.SkipWithError("Xvfb did not start");
            return;
        }
        QProcessEnvironment x11 = QProcessEnvironment::systemEnvironment();
        x11.insert(QStringLiteral("DISPLAY"), ':' + QString::fromLatin1(server.output().trimmed()));
        x11.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        x11.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
        x11.remove(QStringLiteral("QT_QUICK_BACKEND"));
        Child trayer(QStringLiteral("trayer"),
                     {"--edge", "top", "--align", "right", "--widthtype", "request", "--height", "24",
                      "--transparent", "false", "--SetDockType", "true"},
                     x11);

        std::vector<std::unique_ptr<QTcpServer>> listeners;
        for (int i = 0; i < listenerCount; ++i) {
            listeners.push_back(std::make_unique<QTcpServer>());
            listeners.back()->listen(QHostAddress::LocalHost, 0);
        }

        // The program's login shells find no docker client: where one is installed without a
        // running daemon, every port of every scan waits for a failing `docker ps`, and a scan of
        // 100 ports takes minutes. This measures memory, not that.
        QTemporaryDir home;
        QFile profile(home.filePath(".bash_profile"));
        if (profile.open(QIODevice::WriteOnly)) {
            profile.write("PATH=/usr/sbin:/usr/bin:/sbin:/bin\n");
            profile.close();
        }
        QProcessEnvironment own = x11;
        own.insert(QStringLiteral("PATH"), QStringLiteral("/usr/sbin:/usr/bin:/sbin:/bin"));
        own.insert(QStringLiteral("HOME"), home.path());
        own.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath("config"));
        own.insert(QStringLiteral("XDG_STATE_HOME"), home.filePath("state"));
        own.insert(QStringLiteral("XDG_CACHE_HOME"), home.filePath("cache"));
        own.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath("data"));
        QDir().mkpath(home.filePath("runtime"));
        QFile::setPermissions(home.filePath("runtime"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        own.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.filePath("runtime"));

        Child program(QStringLiteral(TIDEWELL_PROGRAM), {}, own);
        std::optional<QPoint> icon;
        const bool iconShown = waitFor([&] {
            program.output();
            const QString ids = xdotool(x11, {"search", "--onlyvisible", "--classname", "tidewell"});
            for (const QString& id : ids.split('\n', Qt::SkipEmptyParts)) {
                const QString geometry = xdotool(x11, {"getwindowgeometry", "--shell", id});
                static const QRegularExpression field(QStringLiteral("X=(\\d+)\\nY=(\\d+)\\nWIDTH=(\\d+)"));
                const auto match = field.match(geometry);
                if (match.hasMatch() && match.captured(3).toInt() <= 64) {
                    icon = QPoint(match.captured(1).toInt() + 8, match.captured(2).toInt() + 8);
                    return true;
                }
            }
            return false;
        });
        if (!iconShown) {
            run.SkipWithError("the program's tray icon did not appear");
            return;
        }
        xdotool(x11, {"mousemove", QString::number(icon->x()), QString::number(icon->y()), "click", "1"});
        const QString log = home.filePath("state/Tidewell/analytics.jsonl");
        if (!waitFor([&] { return portsFound(log) >= listenerCount; })) {
            run.SkipWithError("the panel's scan did not list the 100 listeners");
            return;
        }
        waitFor([] { return false; }, 2000);  // the list's layout and frames, then a quiet moment
        const Resident programMiB = resident(program.process().processId());

        Child bare(QCoreApplication::applicationFilePath(), {"--bare-window"}, x11);
        if (!waitFor([&] { return bare.output().contains("shown"); })) {
            run.SkipWithError("the bare window did not show");
            return;
        }
        waitFor([] { return false; }, 2000);
        const Resident bareMiB = resident(bare.process().processId());

        run.counters["program_MiB"] = programMiB.total;
        run.counters["bare_window_MiB"] = bareMiB.total;
        run.counters["ratio"] = programMiB.total / bareMiB.total;
        run.counters["program_anon_MiB"] = programMiB.own;
        run.counters["bare_window_anon_MiB"] = bareMiB.own;
        std::printf("resident memory (VmRSS): tidewell with the panel open on %d ports %.1f MiB, bare Qt Quick "
                    "window %.1f MiB, ratio %.2f (target: at most 1.5)\n"
                    "own memory (RssAnon): tidewell %.1f MiB, bare Qt Quick window %.1f MiB, ratio %.2f\n",
                    portsFound(log), programMiB.total, bareMiB.total, programMiB.total / bareMiB.total,
                    programMiB.own, bareMiB.own, programMiB.own / bareMiB.own);
    }
}
BENCHMARK(ProgramWithPanelOpenAgainstBareWindow)->Iterations(1)->Unit(benchmark::kMillisecond);

// The comparison's other side: one Qt Quick window of the panel's size with a QML engine and one
// rectangle, drawn like the panel.
int runBareWindow(int argc, char** argv)
{
    tidewell::prepareQuick();
    QGuiApplication application(argc, argv);
    QQmlEngine engine;
    QQmlComponent component(&engine);
    component.setData("import QtQuick\nRectangle { color: \"white\" }\n", QUrl());
    std::unique_ptr<QQuickItem> root(qobject_cast<QQuickItem*>(component.create()));
    QQuickWindow window;
    window.resize(520, 560);
    if (root) {
        root->setParentItem(window.contentItem());
        root->setSize(QSizeF(520, 560));
    }
    bool said = false;
    QObject::connect(&window, &QQuickWindow::frameSwapped, &window, [&said] {
        if (!said) {
            said = true;
            std::printf("shown\n");
            std::fflush(stdout);
        }
    });
    window.show();
    const int result = QGuiApplication::exec();
    root.reset();
    return result;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc > 1 && QByteArray(argv[1]) == "--bare-window") {
        return runBareWindow(argc, argv);
    }
    QCoreApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
