// Cost of running a trivial command through SystemCommand::execute, against the bare
// posix_spawn + waitpid of the same `/bin/bash -c true` child, each with a small heap and
// with 1 GB of touched heap held by this process (the runner must not copy the address space).

#include <benchmark/benchmark.h>

#include <spawn.h>
#include <sys/wait.h>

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

void PosixSpawnBashTrue(benchmark::State& state)
{
    setHeap(state.range(0));
    char bash[] = "/bin/bash";
    char dashC[] = "-c";
    char script[] = "true";
    char* argv[] = {bash, dashC, script, nullptr};
    for (auto _ : state) {
        pid_t pid = -1;
        if (::posix_spawn(&pid, bash, nullptr, nullptr, argv, environ) != 0) {
            state.SkipWithError("posix_spawn failed");
            break;
        }
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0) {
        }
        benchmark::DoNotOptimize(status);
    }
}

}  // namespace

BENCHMARK(PosixSpawnBashTrue)->ArgName("largeHeap")->Arg(0)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(SystemCommandExecuteTrue)->ArgName("largeHeap")->Arg(0)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(PosixSpawnBashTrue)->ArgName("largeHeap")->Arg(1)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(SystemCommandExecuteTrue)->ArgName("largeHeap")->Arg(1)->UseRealTime()->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
