// Cost of running a trivial command through SystemCommand::execute, against the bare
// posix_spawn + waitpid of the same `/bin/bash -c true` child, each with a small heap and
// with 1 GB of touched heap held by this process (the runner must not copy the address space).

#include <benchmark/benchmark.h>

#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <memory>
#include <stdexcept>

#include "services/SystemCommand.h"

extern char** environ;

namespace {

constexpr std::size_t kLargeHeap = std::size_t{1} << 30;

std::unique_ptr<char[]>& heldHeap()
{
    static std::unique_ptr<char[]> heap;
    return heap;
}

// Range 0: small heap; range 1: 1 GB allocated and touched page by page.
void setHeap(std::int64_t large)
{
    auto& heap = heldHeap();
    if (large && !heap) {
        heap.reset(new char[kLargeHeap]);
        std::memset(heap.get(), 1, kLargeHeap);
        benchmark::DoNotOptimize(heap.get());
    } else if (!large) {
        heap.reset();
    }
}

void SystemCommandExecuteTrue(benchmark::State& state)
{
    setHeap(state.range(0));
    for (auto _ : state) {
        benchmark::DoNotOptimize(tidewell::SystemCommand::execute("true"));
    }
}

bool spawnBashTrue()
{
    char bash[] = "/bin/bash";
    char dashC[] = "-c";
    char script[] = "true";
    char* argv[] = {bash, dashC, script, nullptr};
    pid_t pid = -1;
    if (::posix_spawn(&pid, bash, nullptr, nullptr, argv, environ) != 0) {
        return false;
    }
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) {
            return false;  // ECHILD and the like: there is nothing more to wait for
        }
    }
    benchmark::DoNotOptimize(status);
    return true;
}

void PosixSpawnBashTrue(benchmark::State& state)
{
    setHeap(state.range(0));
    for (auto _ : state) {
        if (!spawnBashTrue()) {
            state.SkipWithError("posix_spawn or waitpid failed");
            break;
        }
    }
}

// Both ways in turn within one loop, so that a busy machine slows both alike; the counters
// give the mean of each and their ratio.
void PairedRatio(benchmark::State& state)
{
    using Clock = std::chrono::steady_clock;
    setHeap(state.range(0));
    Clock::duration executeTime{};
    Clock::duration spawnTime{};
    for (auto _ : state) {
        const auto t0 = Clock::now();
        benchmark::DoNotOptimize(tidewell::SystemCommand::execute("true"));
        const auto t1 = Clock::now();
        if (!spawnBashTrue()) {
            state.SkipWithError("posix_spawn or waitpid failed");
            break;
        }
        const auto t2 = Clock::now();
        executeTime += t1 - t0;
        spawnTime += t2 - t1;
    }
    const auto micros = [&](Clock::duration d) {
        return std::chrono::duration<double, std::micro>(d).count() / static_cast<double>(state.iterations());
    };
    state.counters["execute_us"] = micros(executeTime);
    state.counters["spawn_us"] = micros(spawnTime);
    state.counters["ratio"] = micros(executeTime) / micros(spawnTime);
}

}  // namespace

BENCHMARK(PosixSpawnBashTrue)->ArgName("largeHeap")->Arg(0)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(SystemCommandExecuteTrue)->ArgName("largeHeap")->Arg(0)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(PosixSpawnBashTrue)->ArgName("largeHeap")->Arg(1)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(SystemCommandExecuteTrue)->ArgName("largeHeap")->Arg(1)->UseRealTime()->Unit(benchmark::kMicrosecond);

BENCHMARK(PairedRatio)->ArgName("largeHeap")->Arg(0)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(PairedRatio)->ArgName("largeHeap")->Arg(1)->UseRealTime()->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
