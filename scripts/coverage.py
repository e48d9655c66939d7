#!/usr/bin/python3
"""Which lines and branches of the product code the tests reach, on the host
(the simulated desktop) and on Windows (under Wine) together.

  scripts/coverage.py [--no-run]

Builds the presets coverage-host and coverage-windows-x64 (scripts/test-all.sh
has built them while its fuzzers ran), runs both builds' tests side by side
with fresh counts, has gcovr read each build's counts into a JSON tracefile
and merges them; it fails on a line of product code reached on neither
platform that no GCOVR_EXCL marker excludes. --no-run reports the
tracefiles of the last run. doc/coverage.md says more.
"""

import argparse
import os
import subprocess
import sys
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
# Each preset, and the gcov that reads its counts.
PRESETS = {
    "coverage-host": "gcov",
    "coverage-windows-x64": "x86_64-w64-mingw32-gcov",
}


def run(*command):
    print("+", " ".join(command), flush=True)
    subprocess.run(command, cwd=ROOT, check=True)


def run_tests(jobs):
    """Runs both builds' tests with fresh counts, side by side (the Windows
    ones mostly wait for Wine), each into a log shown after; returns whether
    all passed."""
    runs = []
    for preset in PRESETS:
        for counts in (ROOT / "build" / preset).rglob("*.gcda"):
            counts.unlink()
        log = ROOT / "build" / preset / "ctest.log"
        with open(log, "wb") as output:
            runs.append((log, subprocess.Popen(
                ["ctest", "--preset", preset, "-j", jobs], cwd=ROOT,
                stdout=output, stderr=subprocess.STDOUT)))
    statuses = [process.wait() for _, process in runs]
    for log, _ in runs:
        sys.stdout.write(log.read_text(errors="replace"))
    return not any(statuses)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--no-run", action="store_true",
                        help="report the tracefiles of the last run")
    options = parser.parse_args()

    tracefiles = {preset: ROOT / "build" / preset / "coverage.json"
                  for preset in PRESETS}
    if not options.no_run:
        run(str(ROOT / "scripts" / "install-deps.sh"), "gcovr")
        jobs = str(len(os.sched_getaffinity(0)))
        for preset in PRESETS:
            run("cmake", "--preset", preset)
            run("cmake", "--build", "--preset", preset, "-j", jobs)
        if not run_tests(jobs):
            print("coverage: a test failed", file=sys.stderr)
            return 1
        for preset, gcov in PRESETS.items():
            # Only the build's objects: the Wine prefix in the build tree
            # maps drive Z: to /, through which a search of the whole tree
            # would reach every build tree on the machine.
            run("gcovr", str(ROOT / "build" / preset / "CMakeFiles"),
                "--root", str(ROOT),
                "--filter", r"(app|winsys|scanner|runtime)/",
                "--gcov-executable", gcov, "--exclude-throw-branches",
                "--json", str(tracefiles[preset]))
    merge = ["gcovr", "--root", str(ROOT), "--print-summary",
             "--fail-under-line", "100"]
    for tracefile in tracefiles.values():
        merge += ["--add-tracefile", str(tracefile)]
    print("+", " ".join(merge), flush=True)
    status = subprocess.run(merge, cwd=ROOT).returncode
    if status == 2:  # --fail-under-line
        print("coverage: the lines under Missing above are reached on neither "
              "platform, and no GCOVR_EXCL marker excludes them",
              file=sys.stderr)
    return status


if __name__ == "__main__":
    sys.exit(main())
