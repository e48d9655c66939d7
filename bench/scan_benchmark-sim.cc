// Host benchmarks on the simulated desktop: one TPellamo::Scan over desktops
// of 100 to 100,000 top-level windows holding 0, 10 or 1,000 WinCron forms,
// beside a plain loop that makes the same window-system calls; the
// benchmarks Scan/WINDOWS/TARGETS and PlainScan/WINDOWS/TARGETS, which
// bench/bench.py sets side by side with Google Benchmark's compare.py. CPU
// time varies with the machine's load: the ratio is judged on callgrind's
// instruction counts.
//
//   scan_benchmark [Google Benchmark flags]
//   scan_benchmark --list_sizes
//   scan_benchmark --once WINDOWS TARGETS
//
// The second form prints the desktop sizes, one "WINDOWS TARGETS" a line;
// the third prints the heap allocations of one scan of each kind and makes
// one counted scan of each kind, CountedScan and CountedPlainScan, for
// callgrind's instruction counts.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "bench/plain_scan.h"
#include "bench/sim_desktop_filler.h"
#include "runtime/noinline.h"
#include "scanner/uTPellamo.h"
#include "winsys/simulated_desktop.h"

namespace {

using winsys::SimulatedDesktop;

struct DesktopSize {
  int windows;
  int targets;
};

constexpr DesktopSize kDesktopSizes[] = {
    {100, 0},    {100, 10},    {1000, 0},      {1000, 10},
    {1000, 999}, {10000, 0},   {10000, 10},    {10000, 1000},
    {100000, 0}, {100000, 10}, {100000, 1000},
};

// Every allocation through operator new, which is where the system's
// containers and strings take their memory.
size_t g_allocations = 0;

template <typename Run>
size_t AllocationsOf(Run run) {
  size_t before = g_allocations;
  run();
  return g_allocations - before;
}

// Both kinds of scan must make the same enumerations and send the same
// messages, or the ratio would compare different work.
void CheckSameCalls() {
  SimulatedDesktop& desktop = SimulatedDesktop::Get();
  TPellamo scanner(0);
  desktop.TakeLog();
  scanner.Scan();
  std::vector<std::string> scan_log = desktop.TakeLog();
  PlainScan plain;
  plain.Run();
  if (plain.targets().size() != scanner.Targets.size() ||
      plain.other_instance_running() != scanner.OtherInstanceRunning ||
      desktop.log() != scan_log) {
    std::fprintf(stderr, "the plain loop does not make Scan's calls\n");
    std::exit(1);
  }
}

// Consecutive benchmarks of one size share its desktop.
void UseDesktop(int windows, int targets) {
  static DesktopSize current = {-1, -1};
  if (current.windows == windows && current.targets == targets) return;
  FillSimulatedDesktop(windows, targets);
  CheckSameCalls();
  // A long run must neither grow the log nor pay for building its lines.
  SimulatedDesktop::Get().set_logging(false);
  current = {windows, targets};
}

QUENDERFALL_NOINLINE void CountedScan(TPellamo& scanner) { scanner.Scan(); }
QUENDERFALL_NOINLINE void CountedPlainScan(PlainScan& plain) { plain.Run(); }

void BM_Scan(benchmark::State& state) {
  UseDesktop(state.range(0), state.range(1));
  TPellamo scanner(0);
  for (auto _ : state) scanner.Scan();
}

void BM_PlainScan(benchmark::State& state) {
  UseDesktop(state.range(0), state.range(1));
  PlainScan plain;
  for (auto _ : state) plain.Run();
}

int CountOnce(int windows, int targets) {
  UseDesktop(windows, targets);
  TPellamo scanner(0);
  PlainScan plain;
  // Warm the allocator and the caches before the counted calls.
  scanner.Scan();
  plain.Run();
  std::printf("heap allocations in one scan: Scan %zu, plain loop %zu\n",
              AllocationsOf([&] { scanner.Scan(); }),
              AllocationsOf([&] { plain.Run(); }));
  CountedScan(scanner);
  CountedPlainScan(plain);
  return 0;
}

}  // namespace

void* operator new(std::size_t size) {
  ++g_allocations;
  if (void* memory = std::malloc(size != 0 ? size : 1)) return memory;
  throw std::bad_alloc();
}
void operator delete(void* memory) noexcept { std::free(memory); }
void operator delete(void* memory, std::size_t) noexcept { std::free(memory); }

int main(int argc, char** argv) {
  if (argc == 2 && std::strcmp(argv[1], "--list_sizes") == 0) {
    for (const DesktopSize& size : kDesktopSizes) {
      std::printf("%d %d\n", size.windows, size.targets);
    }
    return 0;
  }
  if (argc == 4 && std::strcmp(argv[1], "--once") == 0) {
    return CountOnce(std::atoi(argv[2]), std::atoi(argv[3]));
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  for (const DesktopSize& size : kDesktopSizes) {
    // Each size's two benchmarks run one after the other on one desktop.
    for (auto* benchmark :
         {benchmark::RegisterBenchmark("Scan", BM_Scan),
          benchmark::RegisterBenchmark("PlainScan", BM_PlainScan)}) {
      benchmark->Args({size.windows, size.targets});
    }
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
