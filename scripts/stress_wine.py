#!/usr/bin/python3
"""Stress run of the Windows tests: runs them again and again, in a row,
while busy loops keep every core busy, and prints the failures per test.

    scripts/stress_wine.py [--preset PRESET] [--runs N] [--load N]

It runs `ctest --preset PRESET` (windows-x64 unless told, or windows-x86)
from the source tree, so build the preset first (cmake --preset PRESET &&
cmake --build --preset PRESET; windows-x64's tests also drive the 32-bit
sample that windows-x86 builds). --runs: how many runs (20 unless told);
--load: how many busy loops (one per core unless told), started before the
first run and ended after the last. The output of every failing
run is kept in build/PRESET/stress/run-N.log; the status is 1 when any run
failed.
"""

import argparse
import collections
import os
import re
import subprocess
import sys
import time
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
PRESETS = ["windows-x64", "windows-x86"]
# In ctest's summary: "  12 - e2e three forms (Failed)".
FAILED_TEST = re.compile(r"^\s*\d+ - (.+) \(([^)]+)\)\s*$")


def failed_tests(output):
    """The tests that ctest lists as failed, with how they failed."""
    lines = output.splitlines()
    try:
        start = lines.index("The following tests FAILED:") + 1
    except ValueError:
        return []
    failed = []
    for line in lines[start:]:
        match = FAILED_TEST.match(line)
        if not match:
            break
        failed.append(f"{match.group(1)} ({match.group(2)})")
    return failed


def start_load(count):
    """Busy loops, one process each, that keep `count` cores busy."""
    return [subprocess.Popen([sys.executable, "-c", "while True: pass"],
                             stdin=subprocess.DEVNULL)
            for _ in range(count)]


def stop_load(loops):
    for loop in loops:
        loop.kill()
        loop.wait()


def run_tests(preset, logs, number):
    """The failed tests of one run of the Windows tests."""
    result = subprocess.run(["ctest", "--preset", preset], cwd=ROOT,
                            stdin=subprocess.DEVNULL, capture_output=True,
                            text=True, errors="replace")
    output = result.stdout + result.stderr
    failed = failed_tests(output)
    if result.returncode != 0 and not failed:
        failed = [f"ctest itself (exit status {result.returncode})"]
    if failed:
        (logs / f"run-{number}.log").write_text(output)
    return failed


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--preset", choices=PRESETS, default=PRESETS[0])
    parser.add_argument("--runs", type=int, default=20)
    parser.add_argument("--load", type=int, default=os.cpu_count() or 1,
                        help="busy loops beside the tests")
    options = parser.parse_args()
    build = ROOT / "build" / options.preset
    if not (build / "CTestTestfile.cmake").exists():
        parser.error(f"no tests in {build.relative_to(ROOT)}: build the "
                     f"{options.preset} preset first")
    logs = build / "stress"
    logs.mkdir(exist_ok=True)
    failures = collections.Counter()
    failed_runs = 0
    start = time.monotonic()
    loops = start_load(options.load)
    try:
        for number in range(1, options.runs + 1):
            run_start = time.monotonic()
            failed = run_tests(options.preset, logs, number)
            failures.update(failed)
            failed_runs += bool(failed)
            print(f"run {number}/{options.runs}: "
                  f"{time.monotonic() - run_start:.0f} s, "
                  f"{len(failed)} failed"
                  + "".join(f"\n    {test}" for test in failed), flush=True)
    finally:
        stop_load(loops)
    minutes = (time.monotonic() - start) / 60
    print(f"== {options.runs} runs of ctest --preset {options.preset} beside "
          f"{options.load} busy loop(s), {minutes:.1f} min in all: "
          f"{sum(failures.values())} failure(s) in {failed_runs} run(s)")
    for test, count in failures.most_common():
        print(f"{count:5}  {test}")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
