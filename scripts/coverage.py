#!/usr/bin/python3
"""Which lines and branches of the product code the tests reach, on the host
(the simulated desktop) and on Windows (under Wine) together.

  scripts/coverage.py [--no-run]

Builds the presets coverage-host and coverage-windows-x64, which compile the
product code with --coverage (scripts/test-all.sh has built them already,
while its fuzzers ran), runs both builds' tests side by side with fresh
counts, and has gcovr read each build's counts (the Windows ones, written
under Wine, with MinGW-w64's gcov) into a JSON tracefile in its build tree.
gcovr then merges the two and prints the product files (app/, winsys/,
scanner/, runtime/) with the lines no test reaches; it fails when a line is
reached on neither platform and no GCOVR_EXCL_LINE or GCOVR_EXCL_START/STOP
marker, with its reason beside it, excludes it. --no-run reads the
tracefiles of the last run again. doc/coverage.md says more.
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


def jobs():
    """As many jobs as scripts/test-all.sh runs: nproc's count."""
    return subprocess.run(["nproc"], capture_output=True, text=True,
                          check=True).stdout.strip()


def run_tests():
    """Runs both builds' tests with fresh counts, side by side: the host's
    take seconds, the Windows ones mostly wait for Wine. The host's output
    follows the Windows ones'. Returns whether all passed."""
    for preset in PRESETS:
        for counts in (ROOT / "build" / preset).rglob("*.gcda"):
            counts.unlink()
    host_log = ROOT / "build" / "coverage-host" / "ctest.log"
    host = ["ctest", "--preset", "coverage-host", "-j", jobs()]
    windows = ["ctest", "--preset", "coverage-windows-x64", "-j", jobs()]
    print("+", " ".join(host), ">", host_log.relative_to(ROOT), "&",
          flush=True)
    with open(host_log, "wb") as log:
        host_tests = subprocess.Popen(host, cwd=ROOT, stdout=log,
                                      stderr=subprocess.STDOUT)
        print("+", " ".join(windows), flush=True)
        windows_status = subprocess.run(windows, cwd=ROOT).returncode
        host_status = host_tests.wait()
    sys.stdout.write(host_log.read_text(errors="replace"))
    return host_status == 0 and windows_status == 0


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--no-run", action="store_true",
                        help="report the tracefiles of the last run")
    options = parser.parse_args()

    tracefiles = {preset: ROOT / "build" / preset / "coverage.json"
                  for preset in PRESETS}
    if not options.no_run:
        run(str(ROOT / "scripts" / "install-deps.sh"), "gcovr")
        for preset in PRESETS:
            run("cmake", "--preset", preset)
            run("cmake", "--build", "--preset", preset, "-j", jobs())
        if not run_tests():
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
