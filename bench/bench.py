#!/usr/bin/python3
"""Runs every benchmark and writes bench/RESULTS.md and its plot,
bench/results.svg, from one run, after installing what it needs:
  - host: one TPellamo::Scan on the simulated desktop beside a plain loop
    making the same window-system calls, timed with Google Benchmark,
    counted in instructions with callgrind (the repeatable figure) and in
    heap allocations;
  - Windows under Wine: the same comparison in CPU time of the measuring
    thread, in interleaved pairs, on a desktop that the sample WinCron
    fills; then the size of the stripped quenderfall.exe, 64- and 32-bit,
    by archive member, and its time from start to exit beside a minimal
    console program's.

    bench/bench.py [--quick]
    bench/bench.py --report MEASUREMENTS.json

Nothing else should run on the machine meanwhile (the load average during
the Wine pairs is noted); CONTRIBUTING.md gives the time of a full run.
--quick, for work on this driver, measures desktops of up to 10,000
windows, 11 pairs and 3 starts. Every run keeps its measurements in
build/bench/measurements.json; --report writes the report and plot again
from such a file without measuring. doc/benchmarks.md says how each figure
is measured.
"""

import argparse
import datetime
import json
import os
import pathlib
import re
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

import pefile

import link_map_sizes
import paired_ratio
import results_report
from sample_app import LAST_FORM_CLOSED, SampleApp

ROOT = pathlib.Path(__file__).resolve().parent.parent

HOST_BENCH = "build/host/bench/scan_benchmark"
WINDOWS_BUILD = "build/windows-x64-bench"
WINDOWS_BUILD_X86 = "build/windows-x86-bench"
QUICK_MAX_WINDOWS = 10000


def log(text):
    print(text, file=sys.stderr, flush=True)


def run(command, **kwargs):
    """The standard output of the command, which must succeed."""
    return subprocess.run(command, cwd=kwargs.pop("cwd", ROOT), check=True,
                          stdout=subprocess.PIPE, text=True, **kwargs).stdout


def build(preset, binary_dir, *targets):
    run(["cmake", "--preset", preset, "-B", binary_dir])
    run(["cmake", "--build", binary_dir, "-j", str(os.cpu_count()),
         "--target", *targets])


def desktop_sizes(quick):
    sizes = [tuple(map(int, line.split()))
             for line in run([HOST_BENCH, "--list_sizes"]).splitlines()]
    if quick:
        sizes = [s for s in sizes if s[0] <= QUICK_MAX_WINDOWS]
    return sizes


def host_benchmark(sizes, quick):
    """Google Benchmark's CPU time per scan: its command and the summary it
    prints after the runs."""
    repetitions = 1 if quick else 5
    command = [HOST_BENCH, f"--benchmark_repetitions={repetitions}",
               "--benchmark_color=false"]
    if quick:
        windows = "|".join(sorted({str(w) for w, _ in sizes}))
        command += ["--benchmark_min_time=0.05",
                    f"--benchmark_filter=/({windows})/"]
    output = run(command)
    log(output)
    summary = output[output.index("Scan / plain loop"):].rstrip("\n")
    return {"command": " ".join(command), "repetitions": repetitions,
            "summary": summary}


def instructions(work, windows, targets, function):
    """Callgrind's count of the instructions of one call of the function on
    a desktop of the given size."""
    result = subprocess.run(
        ["valgrind", "--tool=callgrind",
         f"--callgrind-out-file={work}/callgrind.out",
         f"--toggle-collect=*{function}*", HOST_BENCH, "--once",
         str(windows), str(targets)],
        cwd=ROOT, check=True, stdout=subprocess.DEVNULL,
        stderr=subprocess.PIPE, text=True)
    return int(re.search(r"Collected : (\d+)", result.stderr).group(1))


def callgrind_counts(work, sizes):
    counts = []
    for windows, targets in sizes:
        counts.append({
            "windows": windows, "targets": targets,
            "scan": instructions(work, windows, targets, "CountedScan"),
            "plain": instructions(work, windows, targets, "CountedPlainScan"),
        })
        log(f"{windows:8d} {targets:8d} {counts[-1]['scan']:12d} "
            f"{counts[-1]['plain']:12d}")
    return counts


def allocations(sizes):
    """Heap allocations of one Scan and of one plain loop, as the benchmark
    counts them."""
    counts = []
    for windows, targets in sizes:
        output = run([HOST_BENCH, "--once", str(windows), str(targets)])
        scan, plain = re.search(
            r"^heap allocations in one scan: Scan (\d+), plain loop (\d+)$",
            output, re.M).groups()
        counts.append({"windows": windows, "targets": targets,
                       "scan": int(scan), "plain": int(plain)})
    return counts


def profile(work):
    """Where Scan's instructions go on 10,000 windows with 10 targets: the
    15 costliest functions by self cost, paths relative to the repository."""
    out = f"{work}/profile.out"
    subprocess.run(["valgrind", "--tool=callgrind",
                    f"--callgrind-out-file={out}",
                    "--toggle-collect=*CountedScan*", HOST_BENCH, "--once",
                    "10000", "10"], cwd=ROOT, check=True,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    lines = run(["callgrind_annotate", out],
                stderr=subprocess.DEVNULL).splitlines()
    header = next(i for i, line in enumerate(lines)
                  if re.match(r"^Ir *file:function", line))
    root = re.escape(str(ROOT))
    return [re.sub(f"{root}/", "", re.sub(rf" \[{root}/[^]]*\]", "", line))
            for line in lines[header + 2:header + 17]]


class Wine:
    """Windows programs of the benchmark's build tree, in a Wine prefix of
    its own, so that no test run shares the benchmark's desktop."""

    def __init__(self):
        self.prefix = [str(ROOT / "tests/wine/wine-run.sh"), "--prefix",
                       str(ROOT / WINDOWS_BUILD / "wine")]

    def command(self, program, *args):
        return self.prefix + [str(ROOT / WINDOWS_BUILD / program), *args]

    def run(self, program, *args):
        return run(self.command(program, *args), stdin=subprocess.DEVNULL)

    def milliseconds(self, program):
        """From start to exit."""
        start = time.monotonic()
        subprocess.run(self.command(program), check=True,
                       stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL)
        return round((time.monotonic() - start) * 1000)


def load_average():
    return " ".join(pathlib.Path("/proc/loadavg").read_text().split()[:3])


def wine_pairs(wine, work, pairs):
    """Scan beside the plain loop in thread CPU time, on the desktop the
    sample WinCron fills."""
    sample = SampleApp(wine.prefix, ROOT / WINDOWS_BUILD /
                       "tests/wine/sample_wincron.exe", "benchmark", work)
    try:
        sample.wait_until_ready(120)
        load_before = load_average()
        output = wine.run("bench/scan_benchmark.exe",
                          str(pairs)).replace("\r", "")
        load_after = load_average()
        log(output)
        sample.check_running("the benchmark ended")
        # The tool itself closes the sample's forms, and the sample then ends.
        wine.run("quenderfall.exe", "/q")
        sample.wait_for_end(60, LAST_FORM_CLOSED)
    finally:
        # Leave no sample behind on the prefix's desktop.
        sample.stop()
    scan, plain = paired_ratio.read_pairs(output.splitlines())
    return {
        "header": [line for line in output.splitlines()
                   if line and not line.startswith("pair ")],
        "scan_ms": scan, "plain_ms": plain,
        "load_before": load_before, "load_after": load_after,
    }


def executable(build_dir, arch, work):
    """The size of the stripped quenderfall.exe, its imports, and where its
    bytes come from before stripping, from the map of its link."""
    stripped = f"{work}/stripped.exe"
    shutil.copy(ROOT / build_dir / "quenderfall.exe", stripped)
    run([f"{arch}-w64-mingw32-strip", stripped])
    with open(ROOT / build_dir / "quenderfall.map") as lines:
        sizes = link_map_sizes.placed_sizes(lines.read().split("\n"))
    pe = pefile.PE(ROOT / build_dir / "quenderfall.exe")
    imports = [entry.dll.decode() for entry in pe.DIRECTORY_ENTRY_IMPORT]
    return {"bytes": os.path.getsize(stripped), "imports": imports,
            "origins": link_map_sizes.table_lines(sizes, 15)}


def windows_results(work, quick):
    log("== Windows: build")
    build("windows-x64", WINDOWS_BUILD, "quenderfall", "sample_wincron",
          "scan_benchmark", "minimal_console")
    build("windows-x86", WINDOWS_BUILD_X86, "quenderfall")
    wine = Wine()
    run(wine.prefix + ["--setup"])

    log("== Windows: Scan beside the plain loop, thread CPU time in pairs")
    results = {"pairs": wine_pairs(wine, work, 11 if quick else 51)}

    log("== Windows: sizes and start-to-exit time")
    results["x64"] = executable(WINDOWS_BUILD, "x86_64", work)
    results["x86"] = executable(WINDOWS_BUILD_X86, "i686", work)
    wine.run("bench/minimal_console.exe")  # starts Wine's server
    quenderfall, minimal = [], []
    for _ in range(3 if quick else 9):
        quenderfall.append(wine.milliseconds("quenderfall.exe"))
        minimal.append(wine.milliseconds("bench/minimal_console.exe"))
    results["starts"] = len(quenderfall)
    results["quenderfall_ms"] = statistics.median_low(quenderfall)
    results["minimal_ms"] = statistics.median_low(minimal)
    return results


def cache_value(name):
    text = (ROOT / "build/host/CMakeCache.txt").read_text()
    return re.search(rf"^{name}:[A-Z]*=(.*)$", text, re.M).group(1)


def machine():
    cpu = re.search(r"^model name\s*: (.*)$",
                    pathlib.Path("/proc/cpuinfo").read_text(), re.M).group(1)
    memory_kib = int(re.search(r"^MemTotal:\s*(\d+)",
                               pathlib.Path("/proc/meminfo").read_text(),
                               re.M).group(1))
    uname = os.uname()
    return (f"{uname.sysname} {uname.release} {uname.machine}; {cpu}; "
            f"{os.cpu_count()} cores; {memory_kib // 2**20} GiB")


def commit():
    short = run(["git", "rev-parse", "--short", "HEAD"]).strip()
    changed = subprocess.run(
        ["git", "diff", "--quiet", "HEAD", "--", ".", ":!bench/RESULTS.md",
         ":!bench/results.svg"], cwd=ROOT).returncode != 0
    return f"{short} with local changes" if changed else short


def measure(quick):
    started = time.monotonic()
    measurements = {
        "quick": quick,
        "date": datetime.datetime.now(datetime.timezone.utc).strftime(
            "%Y-%m-%d %H:%M UTC"),
        "machine": machine(),
        "cores": os.cpu_count(),
        "commit": commit(),
    }
    build("host", "build/host", "scan_benchmark")
    compiler = cache_value("CMAKE_CXX_COMPILER")
    measurements["host_build"] = (
        f"{cache_value('CMAKE_BUILD_TYPE')}, "
        f"{run([compiler, '--version']).splitlines()[0]}")
    measurements["host_bench"] = HOST_BENCH
    sizes = desktop_sizes(quick)
    with tempfile.TemporaryDirectory() as work:
        log("== host: Google Benchmark")
        measurements["host"] = host_benchmark(sizes, quick)
        log("== host: callgrind")
        measurements["callgrind"] = callgrind_counts(work, sizes)
        log("== host: heap allocations")
        measurements["allocations"] = allocations(sizes)
        log("== host: where Scan's instructions go")
        measurements["profile"] = profile(work)
        measurements["windows"] = windows_results(work, quick)
    measurements["minutes"] = round((time.monotonic() - started) / 60, 1)
    return measurements


def main():
    parser = argparse.ArgumentParser(
        description="Runs the benchmarks and writes bench/RESULTS.md.")
    parser.add_argument("--quick", action="store_true",
                        help="fewer desktops, pairs and starts")
    parser.add_argument("--report", metavar="MEASUREMENTS",
                        help="write the report from saved measurements")
    args = parser.parse_args()
    install = str(ROOT / "scripts/install-deps.sh")
    if not args.report:
        run([install])
    run([install, "python3-matplotlib"])
    # Only now that matplotlib is there.
    import results_plot
    if args.report:
        measurements = json.loads(pathlib.Path(args.report).read_text())
    else:
        measurements = measure(args.quick)
        saved = ROOT / "build/bench/measurements.json"
        saved.parent.mkdir(parents=True, exist_ok=True)
        saved.write_text(json.dumps(measurements, indent=1) + "\n")
    results_plot.write(measurements, ROOT / "bench/results.svg")
    results = ROOT / "bench/RESULTS.md"
    results.write_text(results_report.markdown(measurements))
    log(f"wrote {results.relative_to(ROOT)} and bench/results.svg")


if __name__ == "__main__":
    main()
