// The Windows benchmark: times TPellamo::Scan and the plain loop that makes
// the same window-system calls (bench/plain_scan.h) in turn, in one process,
// on the desktop as it is, and prints the median of each and their ratio
// (goal: at most 1.05). scripts/bench.sh first has the sample WinCron fill
// the desktop with 1,000 top-level windows, 50 of them target forms.
//
//   scan_benchmark.exe [RUNS]     RUNS of each kind, 9 by default
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "bench/plain_scan.h"
#include "scanner/uTPellamo.h"
#include "winsys/window_system.h"

namespace {

constexpr double kGoal = 1.05;

// Before each timed run, the sample WinCron gets time to finish what the
// clicks of the run before set off in it (activation, painting, its log),
// which would otherwise land on this one.
constexpr uint32_t kSettleMs = 200;

// How long `run` takes once the desktop has settled.
template <typename Run>
double SettledMilliseconds(Run run) {
  winsys::Sleep(kSettleMs);
  auto start = std::chrono::steady_clock::now();
  run();
  return std::chrono::duration<double, std::milli>(
             std::chrono::steady_clock::now() - start)
      .count();
}

double Median(std::vector<double> ms) {
  std::sort(ms.begin(), ms.end());
  size_t middle = ms.size() / 2;
  return ms.size() % 2 == 1 ? ms[middle] : (ms[middle - 1] + ms[middle]) / 2;
}

void PrintTimes(const char* name, const std::vector<double>& ms) {
  auto [fastest, slowest] = std::minmax_element(ms.begin(), ms.end());
  std::printf("%s: median %.3f ms (fastest %.3f, slowest %.3f) of %zu runs\n",
              name, Median(ms), *fastest, *slowest, ms.size());
}

}  // namespace

int main(int argc, char** argv) {
  int runs = argc > 1 ? std::atoi(argv[1]) : 9;
  if (argc > 2 || runs < 1) {
    std::fprintf(stderr, "usage: scan_benchmark.exe [RUNS]\n");
    return 2;
  }
  TPellamo scanner(0);
  PlainScan plain;
  // One of each first, so that neither pays alone for warming up.
  scanner.Scan();
  plain.Run();
  if (scanner.Targets.size() != plain.targets().size()) {
    std::fprintf(stderr, "Scan found %zu targets, the plain loop %zu\n",
                 scanner.Targets.size(), plain.targets().size());
    return 1;
  }
  std::vector<double> scan_ms;
  std::vector<double> plain_ms;
  // Each kind goes first every other run, so that neither always follows
  // the other.
  for (int run = 0; run < runs; ++run) {
    if (run % 2 == 1)
      plain_ms.push_back(SettledMilliseconds([&] { plain.Run(); }));
    scan_ms.push_back(SettledMilliseconds([&] { scanner.Scan(); }));
    if (run % 2 == 0)
      plain_ms.push_back(SettledMilliseconds([&] { plain.Run(); }));
  }
  double ratio = Median(scan_ms) / Median(plain_ms);
  std::printf("targets found: %zu\n", scanner.Targets.size());
  PrintTimes("Scan", scan_ms);
  PrintTimes("plain loop", plain_ms);
  std::printf("ratio Scan / plain loop: %.3f (goal: at most %.2f, %s)\n", ratio,
              kGoal, ratio <= kGoal ? "met" : "missed");
  // Noise only ever adds time, so the fastest runs show the difference with
  // the least of it; a Scan and the plain loop of one run are timed back to
  // back, so their ratio leaves out what drifts slowly.
  std::vector<double> paired;
  for (int run = 0; run < runs; ++run) {
    paired.push_back(scan_ms[run] / plain_ms[run]);
  }
  std::printf("ratio of the fastest runs: %.3f\n",
              *std::min_element(scan_ms.begin(), scan_ms.end()) /
                  *std::min_element(plain_ms.begin(), plain_ms.end()));
  std::printf("median of the ratios within each run: %.3f\n", Median(paired));
  return 0;
}
