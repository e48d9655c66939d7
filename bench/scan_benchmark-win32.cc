// The Windows benchmark: TPellamo::Scan beside the plain loop that makes the
// same window-system calls (bench/plain_scan.h), on the desktop as it is.
// bench/bench.py first has the sample WinCron fill the desktop with 1,000
// top-level windows, 50 of them target forms.
//
//   scan_benchmark.exe PAIRS OUT.json
//
// Under Wine most of a scan's time is spent in the window server, another
// process, so wall time mostly measures how busy that server and the machine
// are. What is measured instead is the CPU time of this thread, user and
// kernel, in pairs of one Scan sample and one plain-loop sample, whose runs
// are interleaved. The system counts that time in ticks (10 ms under Wine),
// so a sample holds as many runs as the fastest plain loop needs to use some
// 50 ticks. OUT.json holds the pairs in Google Benchmark's JSON output
// format, pair N as repetition N of the benchmarks Scan and PlainScan, for
// its compare.py: CPU time and wall time of the runs, per scan.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "bench/plain_scan.h"
#include "scanner/uTPellamo.h"
#include "winsys/windows_api.h"

namespace {

// Before each sample the sample WinCron gets time to finish what the clicks
// of the sample before set off in it (activation, painting, its log).
constexpr DWORD kSettleMs = 200;
constexpr double kTickMs = 10;  // how finely Wine counts thread time
constexpr double kSampleCpuMs = 50 * kTickMs;

struct Sample {
  double cpu_ms = 0;
  double wall_ms = 0;
};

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

double WallMilliseconds() {
  LARGE_INTEGER now, frequency;
  QueryPerformanceCounter(&now);
  QueryPerformanceFrequency(&frequency);
  return 1000.0 * static_cast<double>(now.QuadPart) /
         static_cast<double>(frequency.QuadPart);
}

// Adds one run, once the desktop has settled, to the sample.
template <typename Run>
void AddSettledRun(Sample& sample, Run run) {
  Sleep(kSettleMs);
  double cpu = ThreadCpuMilliseconds();
  double wall = WallMilliseconds();
  run();
  sample.cpu_ms += ThreadCpuMilliseconds() - cpu;
  sample.wall_ms += WallMilliseconds() - wall;
}

// The samples as repetitions of one benchmark, each holding `repeat` scans.
void WriteRuns(FILE* out, const char* name, int family,
               const std::vector<Sample>& samples, int repeat, bool last) {
  for (size_t i = 0; i < samples.size(); ++i) {
    std::fprintf(
        out,
        "  {\"name\": \"%s\", \"run_name\": \"%s\", \"run_type\": "
        "\"iteration\", \"family_index\": %d, \"per_family_instance_index\": "
        "0, \"repetitions\": %zu, \"repetition_index\": %zu, \"threads\": 1, "
        "\"iterations\": %d, \"real_time\": %.3f, \"cpu_time\": %.3f, "
        "\"time_unit\": \"ms\"}%s\n",
        name, name, family, samples.size(), i, repeat,
        samples[i].wall_ms / repeat, samples[i].cpu_ms / repeat,
        last && i + 1 == samples.size() ? "" : ",");
  }
}

}  // namespace

int main(int argc, char** argv) {
  int pairs = argc == 3 ? std::atoi(argv[1]) : 0;
  FILE* out = pairs > 0 ? std::fopen(argv[2], "w") : nullptr;
  if (out == nullptr) {
    std::fprintf(stderr, "usage: scan_benchmark.exe PAIRS OUT.json\n");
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
    Sample one;
    AddSettledRun(one, [&] { plain.Run(); });
    fastest = std::min(fastest, one.cpu_ms);
  }
  int repeat =
      static_cast<int>(std::ceil(kSampleCpuMs / std::max(fastest, kTickMs)));
  std::printf("targets found: %zu\nscans per sample: %d\n",
              scanner.Targets.size(), repeat);
  // The runs of a pair's two samples alternate, which goes first changing
  // from run to run, so that a change in how busy the machine is falls on
  // both samples alike.
  std::vector<Sample> scan_samples(pairs), plain_samples(pairs);
  for (int pair = 0; pair < pairs; ++pair) {
    for (int run = 0; run < repeat; ++run) {
      auto scan = [&] {
        AddSettledRun(scan_samples[pair], [&] { scanner.Scan(); });
      };
      auto plain_loop = [&] {
        AddSettledRun(plain_samples[pair], [&] { plain.Run(); });
      };
      if ((pair + run) % 2 == 0) {
        scan();
        plain_loop();
      } else {
        plain_loop();
        scan();
      }
    }
  }
  std::fprintf(out,
               "{\"context\": {\"executable\": \"scan_benchmark.exe\", "
               "\"targets\": %zu, \"scans_per_sample\": %d},\n"
               "\"benchmarks\": [\n",
               scanner.Targets.size(), repeat);
  WriteRuns(out, "Scan", 0, scan_samples, repeat, false);
  WriteRuns(out, "PlainScan", 1, plain_samples, repeat, true);
  std::fprintf(out, "]}\n");
  return std::fclose(out) == 0 ? 0 : 1;
}
