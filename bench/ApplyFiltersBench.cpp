// AppState::applyFilters on 10,000 ports with a search text, the system-process filter, the
// favourites filter and the developer order, next to a plain copy-filter-stable-sort of the same
// data written as simply as possible. The ratio of the two is what to watch; both should stay
// well inside one 16 ms frame.

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QSet>
#include <QString>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "NullAnalyticsClient.h"
#include "app/AppState.h"
#include "app/PortListRule.h"
#include "platform/AnalyticsClient.h"
#include "platform/LoginItem.h"
#include "platform/UserDefaults.h"
#include "services/Port.h"
#include "services/SystemProcesses.h"

namespace {

using namespace tidewell;

using bench::NullAnalyticsClient;

// A single lower-case letter: names, categories and Docker fields are lowered before the search,
// but port numbers and PIDs are searched as decimal digits, so those two tests can never match it.
const QString searchText = QStringLiteral("o");

// 10,000 sockets: 5,000 ports with an IPv4 and an IPv6 entry each, a mix of well-known and
// random numbers, common process names, some system processes, some containers, some without
// a process.
std::vector<Port> makePorts()
{
    static const char* const names[] = {"node", "python3", "postgres", "redis-server", "java", "nginx", "ruby",
                                        "com.docker.backend", "launchd", "Finder", "sshd", "cupsd", "Ünicorn"};
    // A fixed seed, so every run builds the same 10,000 sockets and both benchmarks and the check
    // in main see the same data.
    std::mt19937 random(7);
    std::vector<Port> ports;
    ports.reserve(10000);
    for (int i = 0; i < 5000; ++i) {
        // Every fourth number is one of the first 43 developer ports, which needs that list to
        // hold at least 43 entries. The rest fall in 1024 to 61023, so numbers can repeat.
        const std::int64_t number = (i % 4 == 0) ? PortListRule::developerPorts()[random() % 43] : 1024 + random() % 60000;
        std::optional<ProcessInfo> owner;
        // When i is a multiple of 10 the owner stays empty: 500 of the 5,000 numbers, 1,000
        // sockets in all, have no process.
        if (i % 10 != 0) {
            ProcessInfo info;
            info.pid = static_cast<std::int32_t>(100 + random() % 90000);
            info.name = names[random() % std::size(names)];
            info.user = "dev";
            info.isSystemProcess = random() % 8 == 0;
            if (info.name == "com.docker.backend") {
                info.dockerInfo = DockerInfo{"abc123def456", "web-app-" + std::to_string(i), "nginx:latest", {}, false};
            }
            owner = info;
        }
        // Both sockets of a pair share the number and the owner, so they pass or fail every filter
        // together.
        for (auto version : {Port::IPVersion::ipv4, Port::IPVersion::ipv6}) {
            Port port;
            port.number = number;
            port.address = version == Port::IPVersion::ipv4 ? "127.0.0.1" : "::1";
            port.state = "LISTEN";
            port.ipVersion = version;
            port.processInfo = owner;
            ports.push_back(port);
        }
    }
    return ports;
}

QSet<qint64> makeFavorites(const std::vector<Port>& ports)
{
    QSet<qint64> favorites;
    // The set holds numbers, not sockets: picking the socket at index 0, 3, 6 and so on makes both
    // sockets of that number favourites, and repeated numbers collapse into one entry.
    for (std::size_t i = 0; i < ports.size(); i += 3) {
        favorites.insert(ports[i].number);
    }
    return favorites;
}

// The same filters and order as plainly as they can be written.
std::vector<Port> plainFilter(const std::vector<Port>& ports, const QString& search, const QSet<qint64>& favorites)
{
    const QString lowered = search.toLower();
    // The search text is lowered once outside the loop; each field is converted and lowered again
    // on every call.
    const auto has = [&](const std::string& text) { return QString::fromStdString(text).toLower().contains(lowered); };

    std::vector<Port> result;
    for (const Port& port : ports) {
        const bool matches =
            QString::number(port.number).contains(search) ||
            (port.processInfo && has(port.processInfo->name)) ||
            (port.processInfo && QString::number(port.processInfo->pid).contains(search)) ||
            has(std::string(toString(port.category()))) ||
            (port.processInfo && port.processInfo->dockerInfo &&
             (has(port.processInfo->dockerInfo->containerName) || has(port.processInfo->dockerInfo->imageName) ||
              has(port.processInfo->dockerInfo->containerID)));
        if (!matches) {
            continue;
        }
        // A socket without a process is never dropped as a system process. Only a protected name
        // or the isSystemProcess flag drops it.
        if (port.processInfo) {
            const auto& names = protectedProcessNames();
            if (std::find(names.begin(), names.end(), port.processInfo->name) != names.end() ||
                port.processInfo->isSystemProcess) {
                continue;
            }
        }
        if (!favorites.contains(port.number)) {
            continue;
        }
        result.push_back(port);
    }
    const auto& list = PortListRule::developerPorts();
    const auto listed = [&](std::int64_t n) { return std::find(list.begin(), list.end(), n) != list.end(); };
    // Developer-list ports come first, then ascending numbers. The sort is stable, so sockets with
    // the same number keep their input order, IPv4 before IPv6. The check in main depends on this
    // because it compares addresses position by position.
    std::stable_sort(result.begin(), result.end(), [&](const Port& a, const Port& b) {
        if (listed(a.number) != listed(b.number)) {
            return listed(a.number);
        }
        return a.number < b.number;
    });
    return result;
}

// Members are built in declaration order: dir exists before the files inside it are used, and
// ports is filled before makeFavorites reads it. The state is destroyed before the objects it was
// given.
struct Setup {
    QTemporaryDir dir;
    std::unique_ptr<UserDefaults> defaults;
    std::unique_ptr<LoginItem> loginItem;
    std::unique_ptr<AppState> state;
    std::vector<Port> ports = makePorts();
    QSet<qint64> favorites = makeFavorites(ports);

    Setup()
    {
        defaults = std::make_unique<UserDefaults>(dir.filePath("Tidewell.json"));
        defaults->setBool("launchAtLogin", false);
        loginItem = std::make_unique<LoginItem>(dir.filePath("autostart"), QCoreApplication::applicationFilePath());
        // The scan function returns nothing; the ports come only from setPorts below.
        state = std::make_unique<AppState>(*defaults, *loginItem, [] { return std::vector<Port>{}; });
        state->setPorts(ports);
        state->setFavorites(favorites);
        state->setShowSystemProcesses(false);
        state->setShowOnlyFavorites(true);
        state->setSortByDeveloperPriority(true);
        state->setSearchText(searchText);
    }
};

// Made in main(), after the application object, and gone before it.
std::unique_ptr<Setup> shared;

// Valid only between the make_unique and the reset in main; any other call dereferences a null
// pointer.
Setup& setup()
{
    return *shared;
}

void BM_ApplyFilters(benchmark::State& run)
{
    AppState& state = *setup().state;
    for (auto _ : run) {
        // Each iteration filters the state's stored ports again. DoNotOptimize on the data pointer
        // keeps the result from being discarded.
        state.applyFilters();
        benchmark::DoNotOptimize(state.filteredPorts().data());
    }
    run.counters["listed"] = static_cast<double>(state.filteredPorts().size());
}
BENCHMARK(BM_ApplyFilters)->Unit(benchmark::kMicrosecond);

void BM_PlainCopyFilterSort(benchmark::State& run)
{
    const Setup& data = setup();
    std::size_t listed = 0;
    for (auto _ : run) {
        // Each iteration copies every passing Port into a new vector, and that allocation is part
        // of the time measured.
        auto result = plainFilter(data.ports, searchText, data.favorites);
        listed = result.size();
        benchmark::DoNotOptimize(result.data());
    }
    run.counters["listed"] = static_cast<double>(listed);
}
BENCHMARK(BM_PlainCopyFilterSort)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // Installed before Setup is built, so any event AppState sends goes to the null client.
    AnalyticsClient::install(std::make_shared<NullAnalyticsClient>());

    // Created after the application object because Setup asks it for applicationFilePath.
    shared = std::make_unique<Setup>();

    // Both must list the same ports, or the comparison means nothing.
    const Setup& data = setup();
    const auto plain = plainFilter(data.ports, searchText, data.favorites);
    const auto& filtered = data.state->filteredPorts();
    // Only number and address are compared, in order, so the two versions must agree on both the
    // filtering and the sort.
    const bool same = plain.size() == filtered.size() &&
                      std::equal(plain.begin(), plain.end(), filtered.begin(), [](const Port& a, const Port& b) {
                          return a.number == b.number && a.address == b.address;
                      });
    if (!same) {
        std::fprintf(stderr, "applyFilters and the plain version disagree (%zu vs %zu ports)\n", filtered.size(),
                     plain.size());
        // Exits with status 1 before benchmark::Initialize, so no benchmark runs when the two
        // versions disagree.
        return 1;
    }

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // Released here, while the application object in main is still alive.
    shared.reset();
    return 0;
}
