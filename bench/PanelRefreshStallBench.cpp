// The GUI thread while the open panel follows quiet refreshes: the real panel (MenuBarView in the
// program's window) lists N ports, and twenty refreshes each replace 10 of them. A 1 ms timer on
// the GUI thread notes every turn of the event loop; the longest gap between two turns is the
// longest stall (applying the result, the list's updates and transitions, the drawing). Run for 50
// and for 1,000 ports: the stall should stay under one 16 ms frame and grow by no more than a
// factor of two from the small list to the large one.
//
// Off screen, with the software scene graph as in the program.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QQmlEngine>
#include <QQuickItem>
#include <QTemporaryDir>
#include <QTimer>
#include <QtQml/qqmlextensionplugin.h>

#include <time.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "NullAnalyticsClient.h"
#include "app/AppDelegate.h"
#include "app/AppState.h"
#include "base/QuickSetup.h"
#include "platform/AnalyticsClient.h"
#include "platform/LoginItem.h"
#include "platform/Popover.h"
#include "platform/UserDefaults.h"
#include "services/Port.h"

Q_IMPORT_QML_PLUGIN(Tidewell_BasePlugin)
Q_IMPORT_QML_PLUGIN(Tidewell_PanelPlugin)
Q_IMPORT_QML_PLUGIN(Tidewell_SettingsPlugin)
Q_IMPORT_QML_PLUGIN(Tidewell_MenuBarPlugin)

namespace {

using namespace tidewell;

constexpr int refreshes = 20;
constexpr int changedPerRefresh = 10;

using bench::NullAnalyticsClient;

// A port of the kinds a developer's machine lists: servers, databases, containers, system
// services. `serial` makes the number and the PID.
Port makePort(int serial)
{
    static const char* const names[] = {"node", "python3", "postgres", "redis-server", "java", "nginx",
                                        "ruby", "com.docker.backend", "sshd", "cupsd", "mongod", "php-fpm"};
    static const std::int64_t wellKnown[] = {3000, 5173, 8080, 5432, 6379, 27017, 9092, 11211, 8443, 4200};
    Port port;
    port.number = serial < 10 ? wellKnown[serial] : 10000 + serial;
    port.address = serial % 3 == 0 ? "::1" : "127.0.0.1";
    port.state = "LISTEN";
    port.ipVersion = serial % 3 == 0 ? Port::IPVersion::ipv6 : Port::IPVersion::ipv4;
    ProcessInfo process;
    process.pid = 1000 + serial;
    process.name = names[serial % std::size(names)];
    process.user = serial % 5 == 0 ? "root" : "dev";
    process.isSystemProcess = process.name == "sshd" || process.name == "cupsd";
    if (process.name == "com.docker.backend") {
        process.dockerInfo = DockerInfo{"c0ffee" + std::to_string(100000 + serial), "svc-" + std::to_string(serial),
                                        "nginx:1.25", {}, false};
    }
    port.processInfo = process;
    return port;
}

// What the scanner returns; set on the GUI thread, read on a worker.
class ScriptedPorts {
public:
    void set(std::vector<Port> ports)
    {
        std::lock_guard lock(mutex_);
        ports_ = std::move(ports);
    }
    std::vector<Port> get() const
    {
        std::lock_guard lock(mutex_);
        return ports_;
    }

private:
    mutable std::mutex mutex_;
    std::vector<Port> ports_;
};

// Runs the event loop for `ms`.
void runFor(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// Runs the event loop until `signal` of `state` fires, for `ms` at most.
void runUntil(const AppState* state, void (AppState::*signal)(), int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    QObject::connect(state, signal, &loop, &QEventLoop::quit);
    loop.exec();
}

// The open panel on `count` ports, as the program shows it.
struct OpenPanel {
    QTemporaryDir dir;
    UserDefaults defaults{dir.filePath("Tidewell.json")};
    LoginItem loginItem{dir.filePath("autostart"), QStringLiteral("/usr/bin/true")};
    std::shared_ptr<ScriptedPorts> scripted = std::make_shared<ScriptedPorts>();
    std::unique_ptr<AppState> state;
    QQmlEngine engine;
    Popover popover;
    std::vector<Port> ports;
    int nextSerial = 0;

    explicit OpenPanel(int count)
    {
        defaults.setBool(QStringLiteral("launchAtLogin"), false);
        state = std::make_unique<AppState>(defaults, loginItem, [scripted = scripted] { return scripted->get(); });
        popover.setContent(AppDelegate::createMenuBarView(engine, *state));
        for (; nextSerial < count; ++nextSerial) {
            ports.push_back(makePort(nextSerial));
        }
        scripted->set(ports);
        popover.show(QRect());
        state->setIsPopoverOpen(true);
        state->scanPorts();
        while (state->isScanning()) {
            runUntil(state.get(), &AppState::isScanningChanged, 50);
        }
        runFor(500);  // the list's first layout and frames
    }

    // Replaces 10 ports, spread over the list, with new ones.
    void changePorts()
    {
        const std::size_t step = ports.size() / changedPerRefresh;
        for (int i = 0; i < changedPerRefresh; ++i) {
            const std::size_t at = (static_cast<std::size_t>(nextSerial) * 7 + i * step) % ports.size();
            ports[at] = makePort(10 + nextSerial++);
        }
        scripted->set(ports);
    }
};

// The longest gap between two turns of the GUI thread's event loop while it runs, on the wall
// clock and in the thread's own CPU time. The second leaves out the time the thread waited for a
// core, which on a busy machine can dwarf the work itself.
class StallWatch {
public:
    StallWatch()
    {
        ticker_.setTimerType(Qt::PreciseTimer);
        ticker_.setInterval(1);
        QObject::connect(&ticker_, &QTimer::timeout, [this] {
            const qint64 now = clock_.nsecsElapsed();
            const qint64 cpuNow = threadCpuNs();
            longest_ = std::max(longest_, now - last_);
            longestCpu_ = std::max(longestCpu_, cpuNow - lastCpu_);
            last_ = now;
            lastCpu_ = cpuNow;
        });
        clock_.start();
        last_ = clock_.nsecsElapsed();
        lastCpu_ = threadCpuNs();
        ticker_.start();
    }
    double longestMs() const { return static_cast<double>(longest_) / 1e6; }
    double longestCpuMs() const { return static_cast<double>(longestCpu_) / 1e6; }

private:
    static qint64 threadCpuNs()
    {
        timespec now{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
        return qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
    }

    QTimer ticker_;
    QElapsedTimer clock_;
    qint64 last_ = 0;
    qint64 lastCpu_ = 0;
    qint64 longest_ = 0;
    qint64 longestCpu_ = 0;
};

struct Stall {
    double wallMs;
    double cpuMs;
};
std::map<int, Stall> medianStall;

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

void QuietRefreshStall(benchmark::State& run)
{
    const int count = static_cast<int>(run.range(0));
    OpenPanel panel(count);
    if (panel.state->filteredPortCount() != count) {
        run.SkipWithError("the panel does not list every port");
        return;
    }
    std::vector<double> wall;
    std::vector<double> cpu;
    for (auto _ : run) {
        StallWatch watch;
        for (int i = 0; i < refreshes; ++i) {
            panel.changePorts();
            panel.state->refresh();
            runUntil(panel.state.get(), &AppState::animatedChangeEnded, 5000);
            runFor(300);  // the 0.2 s change animation and the rows' transitions
        }
        wall.push_back(watch.longestMs());
        cpu.push_back(watch.longestCpuMs());
    }
    medianStall[count] = {median(wall), median(cpu)};
    run.counters["longest_stall_ms"] = medianStall[count].wallMs;
    run.counters["longest_stall_cpu_ms"] = medianStall[count].cpuMs;
}
BENCHMARK(QuietRefreshStall)->Arg(50)->Arg(1000)->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    prepareQuick();
    QApplication app(argc, argv);
    AnalyticsClient::install(std::make_shared<NullAnalyticsClient>());
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (medianStall.count(50) != 0 && medianStall.count(1000) != 0) {
        const Stall small = medianStall[50];
        const Stall large = medianStall[1000];
        std::printf("longest GUI-thread stall over %d quiet refreshes (median of 3 runs; target: under 16 ms, "
                    "1000 ports at most twice 50 ports)\n"
                    "  wall clock: %.1f ms with 50 ports, %.1f ms with 1000 ports, ratio %.2f\n"
                    "  thread CPU: %.1f ms with 50 ports, %.1f ms with 1000 ports, ratio %.2f\n",
                    refreshes, small.wallMs, large.wallMs, large.wallMs / small.wallMs, small.cpuMs, large.cpuMs,
                    large.cpuMs / small.cpuMs);
    }
    return 0;
}
