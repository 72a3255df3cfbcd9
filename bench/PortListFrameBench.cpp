// From a rescan's new list to the next rendered frame of the port list: the state is given new
// ports and lists them (AppState::setPorts, applyFilters), the list's model applies the change
// and the window renders once (polish, scene-graph sync and software rendering, as
// QQuickWindow::grabWindow does them, plus reading the 520 x 400 picture back). Ten ports change
// between two rescans, in a list of 1,000 and in one of 50; the two times should stay within a
// factor of two of each other and well inside one 16 ms frame.
//
// replaced:1 — ten ports are gone and ten others are new (rows leave and arrive with their
// transitions); replaced:0 — ten ports stay but have another process (rows change in place).
// Between two timed rescans the running transitions are let finish, untimed, as they would be
// between two rescans five seconds apart. The counter cpu_us is the GUI thread's processor time
// for the timed part, which a busy machine does not inflate.

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTimer>
#include <QtQml/qqmlextensionplugin.h>

#include <chrono>
#include <ctime>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "NullAnalyticsClient.h"
#include "app/AppState.h"
#include "app/PortListRule.h"
#include "base/QuickSetup.h"
#include "platform/AnalyticsClient.h"
#include "platform/LoginItem.h"
#include "platform/UserDefaults.h"
#include "services/Port.h"

Q_IMPORT_QML_PLUGIN(Tidewell_BasePlugin)
Q_IMPORT_QML_PLUGIN(Tidewell_PanelPlugin)

namespace {

using namespace tidewell;

using bench::NullAnalyticsClient;

// `count` ports: the developer ports first (so that every group has rows), then ordinary
// numbers; common process names, some containers, every tenth port without a process.
std::vector<Port> makePorts(int count)
{
    static const char* const names[] = {"node", "python3", "postgres", "redis-server", "java", "nginx", "gunicorn",
                                        "com.docker.backend", "cupsd", "beam.smp", "ruby", "toolbox"};
    std::vector<Port> ports;
    ports.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        Port port;
        port.number = i < 43 ? PortListRule::developerPorts()[static_cast<std::size_t>(i)] : 20000 + i;
        port.address = i % 2 == 0 ? "127.0.0.1" : "::1";
        port.state = "LISTEN";
        port.ipVersion = i % 2 == 0 ? Port::IPVersion::ipv4 : Port::IPVersion::ipv6;
        if (i % 10 != 9) {
            ProcessInfo info;
            info.pid = 1000 + i;
            info.name = names[static_cast<std::size_t>(i) % std::size(names)];
            info.user = "dev";
            if (info.name == "com.docker.backend") {
                info.dockerInfo = DockerInfo{"3f2a9c81d0e4", "service-" + std::to_string(i), "nginx:1.25-alpine",
                                             std::nullopt, false};
            }
            port.processInfo = info;
        }
        ports.push_back(port);
    }
    return ports;
}

// The same list with ten ports replaced by others or given another process: the same ten
// ports of the first fifty whatever the length, so that the rows in view change alike and only
// the length of the list differs.
std::vector<Port> changeTen(std::vector<Port> ports, bool replace)
{
    for (std::size_t k = 0; k < 10; ++k) {
        Port& port = ports[k * 5 + 2];
        if (replace) {
            port.number = 40000 + static_cast<std::int64_t>(k);
        } else if (port.processInfo) {
            port.processInfo->pid += 50000;
            port.processInfo->name += "-restarted";
        } else {
            port.processInfo = ProcessInfo{4242, "late-starter", std::nullopt, "dev", std::nullopt, false, std::nullopt, std::nullopt};
        }
    }
    return ports;
}

double threadCpuSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// Runs the event loop (sleeping while nothing happens) until `condition` holds.
bool runEventsUntil(const std::function<bool()>& condition, int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    QEventLoop loop;
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, &loop, [&] {
        if (condition() || deadline.hasExpired()) {
            loop.quit();
        }
    });
    tick.start(5);
    if (!condition()) {
        loop.exec();
    }
    return condition();
}

// The port list in a window of the panel's content size, over its own state.
class ListWindow {
public:
    ListWindow()
    {
        defaults_ = std::make_unique<UserDefaults>(dir_.filePath("Tidewell.json"));
        defaults_->setBool("launchAtLogin", false);
        loginItem_ = std::make_unique<LoginItem>(dir_.filePath("autostart"), QCoreApplication::applicationFilePath());
        state_ = std::make_unique<AppState>(*defaults_, *loginItem_, [] { return std::vector<Port>{}; });

        window_.resize(520, 400);
        QQmlComponent component(&engine_);
        component.setData("import QtQuick\nimport Tidewell.Panel\nProcessListView {}\n",
                          QUrl(QStringLiteral("qrc:/bench/List.qml")));
        QObject* created = component.beginCreate(engine_.rootContext());
        if (created == nullptr) {
            qFatal("%s", qPrintable(component.errorString()));
        }
        component.setInitialProperties(created, {{QStringLiteral("appState"), QVariant::fromValue(state_.get())}});
        component.completeCreate();
        list_ = qobject_cast<QQuickItem*>(created);
        list_->setParentItem(window_.contentItem());
        list_->setSize(QSizeF(520, 400));
        window_.show();
        runEventsUntil([&] { return window_.isExposed(); }, 5000);
    }

    ~ListWindow() { delete list_; }

    // Timed: the state lists `ports`, and the window renders the next frame.
    void showAndRender(const std::vector<Port>& ports)
    {
        state_->setPorts(ports);
        state_->applyFilters();
        const QImage frame = window_.grabWindow();
        benchmark::DoNotOptimize(frame.constBits());
    }

    // Untimed: lets the rows' transitions run to their end, that is until the window has
    // rendered no frame for 100 ms. (A transition's `running` flag is no help: with delegates
    // reused it can stay set after the last frame.)
    void settle()
    {
        QElapsedTimer sinceFrame;
        sinceFrame.start();
        const auto connection = QObject::connect(&window_, &QQuickWindow::frameSwapped, [&] { sinceFrame.restart(); });
        runEventsUntil([&] { return sinceFrame.elapsed() >= 100; }, 2000);
        QObject::disconnect(connection);
    }

private:
    QTemporaryDir dir_;
    std::unique_ptr<UserDefaults> defaults_;
    std::unique_ptr<LoginItem> loginItem_;
    std::unique_ptr<AppState> state_;
    QQmlEngine engine_;
    QQuickWindow window_;
    QQuickItem* list_ = nullptr;
};

void BM_NewPortsToNextFrame(benchmark::State& run)
{
    const int count = static_cast<int>(run.range(0));
    const bool replace = run.range(1) != 0;
    const std::vector<Port> before = makePorts(count);
    const std::vector<Port> after = changeTen(before, replace);

    ListWindow list;
    // Warm up untimed: the first rescans compile bindings, fill the delegate pool and the
    // glyph caches.
    for (int i = 0; i < 10; ++i) {
        list.showAndRender(i % 2 == 0 ? before : after);
        list.settle();
    }
    list.showAndRender(before);
    list.settle();
    bool flip = false;
    double cpuSeconds = 0;
    for (auto _ : run) {
        flip = !flip;
        const double cpuStart = threadCpuSeconds();
        const auto start = std::chrono::steady_clock::now();
        list.showAndRender(flip ? after : before);
        const auto end = std::chrono::steady_clock::now();
        cpuSeconds += threadCpuSeconds() - cpuStart;
        run.SetIterationTime(std::chrono::duration<double>(end - start).count());
        list.settle();
    }
    // The GUI thread's own processor time for the same work: on a busy machine the wall time
    // above also counts the time the thread waited for a processor.
    run.counters["cpu_us"] = benchmark::Counter(cpuSeconds * 1e6 / static_cast<double>(run.iterations()));
}
BENCHMARK(BM_NewPortsToNextFrame)
    ->ArgNames({"ports", "replaced"})
    ->Args({50, 1})
    ->Args({1000, 1})
    ->Args({50, 0})
    ->Args({1000, 0})
    ->UseManualTime()
    ->Iterations(60)
    ->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    prepareQuick();
    AnalyticsClient::install(std::make_shared<NullAnalyticsClient>());
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
