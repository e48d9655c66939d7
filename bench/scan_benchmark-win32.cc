// The Windows benchmark: TPellamo::Scan beside the plain loop that makes the
// same window-system calls (bench/plain_scan.h), on the desktop as it is.
// bench/bench.py first has the sample WinCron fill the desktop with 1,000
// top-level windows, 50 of them target forms.
//
//   scan_benchmark.exe [PAIRS]     51 pairs by default
//
// Under Wine most of a scan's time is spent in the window server, another
// process, so wall time mostly measures how busy that server and the machine
// are. What is measured instead is the CPU time of this thread, user and
// kernel, in pairs of one Scan sample and one plain-loop sample, whose runs
// are interleaved. The system counts that time in ticks (10 ms under Wine),
// so a sample holds as many runs as the fastest plain loop needs to use some
// 50 ticks. Prints the repeat count and
// then one line per pair: "pair N: Scan MS plain MS"; bench/paired_ratio.py
// judges them.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "bench/plain_scan.h"
#include "scanner/uTPellamo.h"
#include "winsys/windows_api.h"

namespace {

// Before each sample the sample WinCron gets time to finish what the clicks
// of the sample before set off in it (activation, painting, its log).
constexpr DWORD kSettleMs = 200;
constexpr double kTickMs = 10;  // how finely Wine counts thread time
constexpr double kSampleCpuMs = 50 * kTickMs;

double ThreadCpuMilliseconds() {
  FILETIME created, exited, kernel, user;
  GetThreadTimes(GetCurrentThread(), &created, &exited, &kernel, &user);
  auto ticks = [](const FILETIME& time) {
    return static_cast<double>(
        (static_cast<uint64_t>(time.dwHighDateTime) << 32) |
        time.dwLowDateTime);
  };
  return (ticks(kernel) + ticks(user)) / 10000;  // 100 ns units
}

// CPU milliseconds of one run once the desktop has settled.
template <typename Run>
double SettledCpuMilliseconds(Run run) {
  Sleep(kSettleMs);
  double start = ThreadCpuMilliseconds();
  run();
  return ThreadCpuMilliseconds() - start;
}

}  // namespace

int main(int argc, char** argv) {
  int pairs = argc > 1 ? std::atoi(argv[1]) : 51;
  if (argc > 2 || pairs < 1) {
    std::fprintf(stderr, "usage: scan_benchmark.exe [PAIRS]\n");
    return 2;
  }
  TPellamo scanner(0);
  PlainScan plain;
  scanner.Scan();
  plain.Run();
  if (scanner.Targets.size() != plain.targets().size()) {
    std::fprintf(stderr, "Scan found %zu targets, the plain loop %zu\n",
                 scanner.Targets.size(), plain.targets().size());
    return 1;
  }
  // The fastest of a few plain loops tells how many runs make a sample of
  // at least kSampleCpuMs; a run too short to see counts as one tick.
  double fastest = kSampleCpuMs;
  for (int i = 0; i < 5; ++i) {
    fastest = std::min(fastest, SettledCpuMilliseconds([&] { plain.Run(); }));
  }
  int repeat =
      static_cast<int>(std::ceil(kSampleCpuMs / std::max(fastest, kTickMs)));
  std::printf("targets found: %zu\n", scanner.Targets.size());
  std::printf("scans per sample: %d\n", repeat);
  // The runs of a pair's two samples alternate, which goes first changing
  // from run to run, so that a change in how busy the machine is falls on
  // both samples alike.
  for (int pair = 0; pair < pairs; ++pair) {
    double scan_ms = 0;
    double plain_ms = 0;
    for (int run = 0; run < repeat; ++run) {
      if ((pair + run) % 2 == 0) {
        scan_ms += SettledCpuMilliseconds([&] { scanner.Scan(); });
        plain_ms += SettledCpuMilliseconds([&] { plain.Run(); });
      } else {
        plain_ms += SettledCpuMilliseconds([&] { plain.Run(); });
        scan_ms += SettledCpuMilliseconds([&] { scanner.Scan(); });
      }
    }
    std::printf("pair %d: Scan %.1f plain %.1f\n", pair + 1, scan_ms, plain_ms);
    std::fflush(stdout);
  }
  return 0;
}
