#!/usr/bin/python3
"""Runs every benchmark after installing what it needs, prints each guard
with its figure and verdict, and writes bench/RESULTS.md; exits with 1 when
a guard fails. doc/benchmarks.md says what is measured and how.

    bench/bench.py [--quick]

Nothing else should run on the machine meanwhile; --quick is for work on
this driver.
"""

import argparse
import json
import os
import pathlib
import re
import shlex
import subprocess
import sys
import time

ROOT = pathlib.Path(__file__).resolve().parent.parent
OUT = "build/bench"  # the tools' JSON and logs, relative to ROOT
HOST_BENCH = "build/host/bench/scan_benchmark"
WINDOWS_BUILD = "build/windows-x64-bench"
WINDOWS_BUILD_X86 = "build/windows-x86-bench"
COMPARE = ["/usr/bin/python3", "/usr/share/benchmark/compare.py",
           "--no-color"]
QUICK_MAX_WINDOWS = 10000

# The guards. Scan / plain loop in instructions is judged where the lister's
# per-window path dominates: at most one target per WINDOWS_PER_TARGET.
HOST_GOAL = 1.10
WINDOWS_PER_TARGET = 1000
SIZE_GOALS_KIB = {64: 192, 32: 256}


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


class Report:
    """The guards and the sections of bench/RESULTS.md."""

    def __init__(self):
        self.guards, self.sections, self.failed = [], [], False

    def guard(self, figure, met=None):
        """A figure with its verdict; without one it is only reported."""
        verdict = {True: "pass", False: "FAIL", None: "reported"}[met]
        self.guards.append(f"- {figure}: {verdict}")
        self.failed |= met is False
        print(self.guards[-1], flush=True)

    def add(self, heading, about, text, fence="```"):
        self.sections += [f"### {heading}", "", about, "", fence,
                          text.rstrip("\n"), fence, ""]

    def heading(self, text):
        log(f"== {text}")
        self.sections += [f"## {text}", ""]


def host(report, quick):
    build("host", "build/host", "scan_benchmark")
    sizes = [tuple(map(int, line.split()))
             for line in run([HOST_BENCH, "--list_sizes"]).splitlines()]
    if quick:
        sizes = [s for s in sizes if s[0] <= QUICK_MAX_WINDOWS]
    report.heading("Host: one Scan on the simulated desktop beside a plain "
                   "loop")
    windows = "|".join(sorted({str(w) for w, _ in sizes}))
    command = [HOST_BENCH, f"--benchmark_repetitions={3 if quick else 10}",
               f"--benchmark_min_time={0.05 if quick else 0.25}",
               f"--benchmark_filter=/({windows})/",
               f"--benchmark_out={OUT}/host.json",
               "--benchmark_out_format=json", "--benchmark_color=false"]
    log(run(command))
    compare = ["-a", "filters", f"{OUT}/host.json", "^PlainScan", "^Scan"]
    report.add("CPU time per scan (Google Benchmark, compare.py)",
               f"`{' '.join(command)}`, then `compare.py {' '.join(compare)}`"
               ": the change from the plain loop to Scan, Scan / plain loop "
               "- 1, by WINDOWS/TARGETS; times in ns; reported, not judged.",
               run(COMPARE + compare))
    callgrind(report, sizes)
    allocations(report, sizes)
    report.add("Where Scan's instructions go on 10,000 windows with 10 "
               "targets", "By function, self cost (`callgrind_annotate`).",
               profile())


def instructions(windows, targets, function, out="callgrind.out"):
    """Callgrind's count of the instructions of one call of the function on
    a desktop of the given size."""
    result = subprocess.run(
        ["valgrind", "--tool=callgrind", f"--callgrind-out-file={OUT}/{out}",
         f"--toggle-collect=*{function}*", HOST_BENCH, "--once",
         str(windows), str(targets)],
        cwd=ROOT, check=True, stdout=subprocess.DEVNULL,
        stderr=subprocess.PIPE, text=True)
    return int(re.search(r"Collected : (\d+)", result.stderr).group(1))


def callgrind(report, sizes):
    lines = ["%8s %8s %12s %12s %7s %5s %10s %10s" % (
        "windows", "targets", "Scan Ir", "plain Ir", "ratio", "goal",
        "Ir/window", "Ir/target")]
    judged, empty = [], {}
    for windows, targets in sizes:
        scan = instructions(windows, targets, "CountedScan")
        plain = instructions(windows, targets, "CountedPlainScan")
        ratio, goal = scan / plain, "-"
        if targets * WINDOWS_PER_TARGET <= windows:
            judged.append(ratio)
            goal = "met" if ratio <= HOST_GOAL else "MISS"
        empty.setdefault(windows, scan)  # each size's first has no targets
        per_target = (f" {(scan - empty[windows]) / targets:10.1f}"
                      if targets else "")
        lines.append("%8d %8d %12d %12d %7.3f %5s %10.1f" % (
            windows, targets, scan, plain, ratio, goal, scan / windows)
            + per_target)
        log(lines[-1])
    report.add(
        "Instructions of one scan (callgrind)",
        "`valgrind --tool=callgrind --toggle-collect='*CountedScan*' "
        f"{HOST_BENCH} --once WINDOWS TARGETS` (and `*CountedPlainScan*` "
        "for the plain loop); Ir/target beyond the same desktop without "
        "targets.", "\n".join(lines))
    report.guard(
        f"Host, Scan / plain loop in instructions where the per-window path "
        f"dominates (no targets, or at most one per {WINDOWS_PER_TARGET:,} "
        f"windows; {len(judged)} desktops), worst {max(judged):.3f}, goal "
        f"at most {HOST_GOAL:.2f}", max(judged) <= HOST_GOAL)


def allocations(report, sizes):
    """Heap allocations of one Scan and of one plain loop, as the benchmark
    counts them; Scan's own are the difference."""
    lines = ["%8s %8s %8s %8s %9s" % ("windows", "targets", "Scan", "plain",
                                      "Scan own")]
    own = {}
    for windows, targets in sizes:
        output = run([HOST_BENCH, "--once", str(windows), str(targets)])
        scan, plain = map(int, re.search(
            r"^heap allocations in one scan: Scan (\d+), plain loop (\d+)$",
            output, re.M).groups())
        own.setdefault(targets, set()).add(scan - plain)
        lines.append("%8d %8d %8d %8d %9d" % (windows, targets, scan, plain,
                                              scan - plain))
    report.add("Heap allocations of one scan",
               f"`{HOST_BENCH} --once WINDOWS TARGETS`.", "\n".join(lines))
    listed = ", ".join(f"{' or '.join(map(str, sorted(counts)))} with "
                       f"{targets}" for targets, counts in own.items())
    report.guard(
        f"Heap allocations of one Scan beyond the plain loop by targets "
        f"({listed}), the same whatever the other windows",
        all(len(counts) == 1 for counts in own.values()))


def profile():
    """The 15 costliest functions by self cost, paths relative to the
    repository."""
    instructions(10000, 10, "CountedScan", "profile.out")
    lines = run(["callgrind_annotate", f"{OUT}/profile.out"],
                stderr=subprocess.DEVNULL).splitlines()
    header = next(i for i, line in enumerate(lines)
                  if re.match(r"^Ir *file:function", line))
    root = re.escape(str(ROOT))
    return "\n".join(
        re.sub(f"{root}/", "", re.sub(rf" \[{root}/[^]]*\]", "", line))
        for line in lines[header + 2:header + 17])


def load_average():
    return " ".join(pathlib.Path("/proc/loadavg").read_text().split()[:3])


def windows(report, quick):
    build("windows-x64", WINDOWS_BUILD, "quenderfall", "sample_wincron",
          "on_desktop", "scan_benchmark", "minimal_console")
    build("windows-x86", WINDOWS_BUILD_X86, "quenderfall")
    wine = ["tests/wine/wine-run.sh", "--prefix", f"{WINDOWS_BUILD}/wine"]
    run(wine + ["--setup"])
    report.heading("Windows")
    pairs(report, wine, quick)
    starts(report, wine, quick)
    for build_dir, arch, bits in ((WINDOWS_BUILD, "x86_64", 64),
                                  (WINDOWS_BUILD_X86, "i686", 32)):
        executable(report, build_dir, arch, bits)


def pairs(report, wine, quick):
    """Scan beside the plain loop in thread CPU time on the sample WinCron's
    desktop, which the tool itself then empties."""
    count = 11 if quick else 51
    exe = [str(ROOT / WINDOWS_BUILD / name) for name in (
        "sample_wincron/sample_wincron.exe", "check/on_desktop.exe",
        "bench/scan_benchmark.exe", "quenderfall.exe")]
    load_before = load_average()
    # The sample writes its log where it runs: in build/bench.
    with open(ROOT / OUT / "pairs.log", "w") as output:
        status = subprocess.run(
            [ROOT / "tests/wine/sample_app.py", "--sample", exe[0],
             "--scenario", "benchmark", "--on-desktop", exe[1],
             "--run", exe[2], str(count), "windows.json",
             "--run", exe[3], "/q", "--", str(ROOT / wine[0]), wine[1],
             str(ROOT / wine[2])],
            cwd=ROOT / OUT, stdin=subprocess.DEVNULL, stdout=output,
            stderr=subprocess.STDOUT).returncode
    text = (ROOT / OUT / "pairs.log").read_text().replace("\r", "")
    if status != 0 or not text.rstrip().endswith("WinCron: last form closed"):
        sys.exit(f"the Wine pairs failed; their output: {OUT}/pairs.log")
    compare = ["filters", f"{OUT}/windows.json", "^PlainScan", "^Scan"]
    comparison = run(COMPARE + ["-d", f"{OUT}/windows-compare.json"]
                     + compare)
    context = json.loads((ROOT / OUT / "windows.json").read_text())["context"]
    diff = json.loads((ROOT / OUT / "windows-compare.json").read_text())
    change = next(d for d in diff if d["name"] == "OVERALL_GEOMEAN")
    utest = next(d["utest"] for d in diff if d["utest"])
    report.add(
        "Scan beside the plain loop under Wine, thread CPU time "
        "(compare.py)",
        f"`bench/scan_benchmark.exe {count} windows.json` on the sample's "
        f"`benchmark` desktop ({context['targets']} targets found, "
        f"{context['scans_per_sample']} scans per sample), then `compare.py "
        f"{' '.join(compare)}`: one row a pair, the change from the plain "
        "loop to Scan, Scan / plain loop - 1; Time is the runs' wall time, "
        "CPU the thread's, in ms per scan. Load average over 1, 5 and 15 "
        f"minutes ({os.cpu_count()} cores): {load_before} before, "
        f"{load_average()} after.", comparison)
    report.guard(
        f"Windows under Wine, Scan / plain loop in thread CPU time on 1,000 "
        f"windows with 50 targets, geometric mean of {count} pairs: "
        f"{1 + change['measurements'][0]['cpu']:.3f}, U test p = "
        f"{utest['cpu_pvalue']:.3f}")


def starts(report, wine, quick):
    """Start to exit of quenderfall.exe on an empty desktop, beside a console
    program that does nothing."""
    command = ["hyperfine", "-N", "--warmup", "1", "--runs",
               "3" if quick else "10", "--export-json", f"{OUT}/starts.json",
               "--export-markdown", f"{OUT}/starts.md"]
    for program in ("quenderfall.exe", "bench/minimal_console.exe"):
        command += ["-n", program,
                    " ".join(wine + [f"{WINDOWS_BUILD}/{program}"])]
    subprocess.run(command, cwd=ROOT, check=True, stdin=subprocess.DEVNULL,
                   stdout=sys.stderr)
    report.add("Start to exit under Wine (hyperfine)",
               f"`{shlex.join(command)}`, on the prefix's empty desktop.",
               (ROOT / OUT / "starts.md").read_text(), fence="")
    results = json.loads((ROOT / OUT / "starts.json").read_text())["results"]
    tool, minimal = (round(r["median"] * 1000) for r in results)
    report.guard(f"Start to exit under Wine, medians: quenderfall.exe {tool} "
                 f"ms, a console program that does nothing {minimal} ms: "
                 f"{tool - minimal} ms more")


def executable(report, build_dir, arch, bits):
    """The size of the stripped quenderfall.exe, and where its bytes come
    from before stripping, from the map of its link."""
    stripped = ROOT / OUT / f"quenderfall-{bits}.exe"
    run([f"{arch}-w64-mingw32-strip", "-o", stripped,
         f"{build_dir}/quenderfall.exe"])
    size, goal = stripped.stat().st_size, SIZE_GOALS_KIB[bits]
    report.guard(f"Stripped quenderfall.exe, {bits}-bit: {size} bytes, "
                 f"{size // 1024} KiB, bloat guard {goal} KiB",
                 size <= goal * 1024)
    command = ["release/link_map.py", f"{build_dir}/quenderfall.map", "15"]
    report.add(f"Where the {bits}-bit executable's bytes come from",
               f"`{' '.join(command)}`: bytes placed in the image file "
               "before stripping, by archive member.", run(command))


def header(quick, minutes):
    """What was measured where and when."""
    cpu = re.search(r"^model name\s*: (.*)$",
                    pathlib.Path("/proc/cpuinfo").read_text(), re.M)[1]
    memory = os.sysconf("SC_PHYS_PAGES") * os.sysconf("SC_PAGE_SIZE")
    commit = run(["git", "rev-parse", "--short", "HEAD"]).strip()
    if subprocess.run(["git", "diff", "--quiet", "HEAD", "--", ".",
                       ":!bench/RESULTS.md"], cwd=ROOT).returncode != 0:
        commit += " with local changes"
    return [
        "# Benchmark results\n\nWritten by `bench/bench.py` in one run; rerun "
        "it to refresh them. How each figure is\nmeasured: "
        "[doc/benchmarks.md](../doc/benchmarks.md).\n",
        *(["**Quick run** (`bench/bench.py --quick`): not the figures to "
           "judge by.\n"] if quick else []),
        f"- Date: {time.strftime('%Y-%m-%d %H:%M UTC', time.gmtime())}; the "
        f"run took {minutes:.0f} minutes",
        # The system's name, release and machine.
        f"- Machine: {' '.join(os.uname()[::2])}; {cpu}; {os.cpu_count()} "
        f"cores; {memory // 2**30} GiB",
        f"- Commit: {commit}",
        "- Host build: preset `host` (RelWithDebInfo), "
        f"{run(['c++', '--version']).splitlines()[0]}", ""]


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--quick", action="store_true",
                        help="fewer desktops, repetitions, pairs and starts")
    quick = parser.parse_args().quick
    run(["scripts/install-deps.sh"])
    run(["scripts/install-deps.sh", "libbenchmark-tools", "python3-scipy",
         "hyperfine"])
    started = time.monotonic()
    (ROOT / OUT).mkdir(parents=True, exist_ok=True)
    report = Report()
    host(report, quick)
    windows(report, quick)
    lines = header(quick, (time.monotonic() - started) / 60) + report.guards
    (ROOT / "bench/RESULTS.md").write_text(
        "\n".join(lines + [""] + report.sections).rstrip() + "\n")
    log("wrote bench/RESULTS.md")
    sys.exit(1 if report.failed else 0)


if __name__ == "__main__":
    main()
