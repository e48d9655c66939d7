#!/usr/bin/python3
"""Which lines and branches of the product code the tests reach, on the host
(the simulated desktop) and on Windows (under Wine) together.

  scripts/coverage.py [--no-run]

Builds the presets coverage-host and coverage-windows-x64, which compile the
product code with --coverage, runs each build's tests with fresh counts, and
has gcovr read each build's counts (the Windows ones, written under Wine,
with MinGW-w64's gcov) into a JSON tracefile in its build tree. gcovr then
merges the two and prints the product files (app/, winsys/, scanner/,
runtime/) with the lines no test reaches; it fails when a line is reached
on neither platform and no GCOVR_EXCL_LINE or GCOVR_EXCL_START/STOP marker,
with its reason beside it, excludes it. --no-run reads the tracefiles of the
last run again. doc/coverage.md says more.
"""

import argparse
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


def measure(preset, gcov, tracefile):
    """Builds the preset, runs its tests with fresh counts and writes their
    counts of the product code to the tracefile."""
    build = ROOT / "build" / preset
    run("cmake", "--preset", preset)
    run("cmake", "--build", str(build), "-j2")
    for counts in build.rglob("*.gcda"):
        counts.unlink()
    run("ctest", "--test-dir", str(build), "-j2", "--output-on-failure")
    # Only the build's objects: the Wine prefix in the build tree maps drive
    # Z: to /, through which a search of the whole tree would reach every
    # build tree on the machine.
    run("gcovr", str(build / "CMakeFiles"), "--root", str(ROOT),
        "--filter", r"(app|winsys|scanner|runtime)/", "--gcov-executable",
        gcov, "--exclude-throw-branches", "--json", str(tracefile))


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--no-run", action="store_true",
                        help="report the tracefiles of the last run")
    options = parser.parse_args()

    tracefiles = {preset: ROOT / "build" / preset / "coverage.json"
                  for preset in PRESETS}
    if not options.no_run:
        run(str(ROOT / "scripts" / "install-deps.sh"), "gcovr")
        for preset, gcov in PRESETS.items():
            measure(preset, gcov, tracefiles[preset])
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
