#!/usr/bin/env python3
"""Which lines and branches of the product code the tests reach: on the host
(the simulated desktop), on Windows (under Wine), and on both together.

  scripts/coverage.py [--no-run]

Builds the presets coverage-host and coverage-windows-x64, which compile the
product code with --coverage, runs each build's tests, and reads the counts
with gcovr; the Windows counts, written under Wine, with MinGW-w64's gcov.
Prints a table of the product files (app/, winsys/, scanner/, runtime/) and
fails, naming them, when lines are reached on neither platform without an
entry in scripts/coverage-exclusions.txt. --no-run reads the counts the last
run left. CONTRIBUTING.md gives its time.
"""

import argparse
import json
import re
import subprocess
import sys
import time
from dataclasses import dataclass
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
EXCLUSIONS = ROOT / "scripts" / "coverage-exclusions.txt"
PRODUCT_FILES = r"(app|winsys|scanner|runtime)/"
# Each platform: its preset and the gcov that reads its counts.
PLATFORMS = {
    "host": ("coverage-host", "gcov"),
    "Windows": ("coverage-windows-x64", "x86_64-w64-mingw32-gcov"),
}


@dataclass
class Line:
    """One line of code: how often it ran, and how often each branch was
    taken."""
    count: int
    branches: list[int]


@dataclass
class Exclusion:
    file: str
    line: str  # the line's text, without indentation
    after: str | None  # the text of the line above it, where needed
    why: str
    used: bool = False


def run(*command):
    print("+", " ".join(command), flush=True)
    subprocess.run(command, cwd=ROOT, check=True)


def measure(preset):
    """Builds the preset and runs its tests with fresh counts."""
    build = ROOT / "build" / preset
    run("cmake", "--preset", preset)
    run("cmake", "--build", str(build), "-j2")
    for counts in build.rglob("*.gcda"):
        counts.unlink()
    run("ctest", "--test-dir", str(build), "-j2", "--output-on-failure")


def read_counts(preset, gcov):
    """The lines of code of each product file, by line number."""
    report = subprocess.run(
        ["gcovr", str(ROOT / "build" / preset), "--root", str(ROOT),
         "--filter", PRODUCT_FILES, "--gcov-executable", gcov,
         "--exclude-throw-branches", "--json"],
        cwd=ROOT, check=True, stdout=subprocess.PIPE, text=True).stdout
    files = {}
    for entry in json.loads(report)["files"]:
        files[entry["file"]] = {
            line["line_number"]: Line(line["count"], [
                branch["count"] for branch in line["branches"]])
            for line in entry["lines"] if not line["gcovr/noncode"]}
    if not files:
        sys.exit(f"coverage: no counts in build/{preset}")
    return files


def combine(lines):
    """A line as seen by the platforms together: run if run on any, and each
    branch taken if taken on any, where all compiled the line to as many
    branches (the same compiler, the same code)."""
    count = sum(line.count for line in lines)
    shapes = {len(line.branches) for line in lines}
    if len(shapes) == 1:
        branches = [sum(taken)
                    for taken in zip(*(line.branches for line in lines))]
    else:  # not comparable branch by branch: the platform that takes most
        branches = max((line.branches for line in lines),
                       key=lambda b: sum(1 for taken in b if taken))
    return Line(count, branches)


def read_exclusions():
    """The entries of the exclusion file: blocks of "file:", "after:"
    (optional), "line:" and "why:" fields, apart by blank lines; an indented
    line goes on with the field above it."""
    exclusions = []
    for block in re.split(r"\n\s*\n", EXCLUSIONS.read_text()):
        fields, key = {}, None
        for text in block.splitlines():
            if text.startswith("#"):
                continue
            if text[:1].isspace():
                fields[key] += " " + text.strip()
            else:
                key, _, value = text.partition(":")
                fields[key] = value.strip()
        if fields:
            exclusions.append(Exclusion(fields["file"], fields["line"],
                                        fields.get("after"), fields["why"]))
    return exclusions


def find_exclusion(exclusions, file, source, number):
    """The entry that covers line `number` of `file`, whose lines without
    indentation are `source`: the same text, after the same line if the
    entry names one (blank lines and comments between them do not count)."""
    text = source[number - 1]
    after = next((line for line in reversed(source[:number - 1])
                  if line and not line.startswith("//")), None)
    for exclusion in exclusions:
        if (exclusion.file == file and exclusion.line == text
                and exclusion.after in (None, after)):
            exclusion.used = True
            return exclusion
    return None


def figures(lines):
    """[lines reached, lines, branches taken, branches], or None."""
    if lines is None:
        return None
    branches = [taken for line in lines.values() for taken in line.branches]
    return [sum(1 for line in lines.values() if line.count), len(lines),
            sum(1 for taken in branches if taken), len(branches)]


def table_row(name, columns):
    """The row of a file: its lines, then its branches, in each column."""
    cells = [[f"{c[0]}/{c[1]}", f"{c[2]}/{c[3]}"] if c else ["-", "-"]
             for c in columns]
    return [name] + [c[0] for c in cells] + [c[1] for c in cells]


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--no-run", action="store_true",
                        help="report the counts of the last run")
    options = parser.parse_args()

    started = time.monotonic()
    if not options.no_run:
        run(str(ROOT / "scripts" / "install-deps.sh"), "gcovr")
        for preset, _ in PLATFORMS.values():
            measure(preset)
    counts = {platform: read_counts(preset, gcov)
              for platform, (preset, gcov) in PLATFORMS.items()}

    exclusions = read_exclusions()
    rows, excluded, unreached = [], [], []
    totals = [[0] * 4 for _ in range(len(PLATFORMS) + 1)]
    for file in sorted(set().union(*counts.values())):
        views = {p: counts[p].get(file) for p in PLATFORMS}
        present = [view for view in views.values() if view is not None]
        numbers = sorted(set().union(*present))
        both = {n: combine([view[n] for view in present if n in view])
                for n in numbers}
        columns = [figures(views[p]) for p in PLATFORMS] + [figures(both)]
        rows.append(table_row(file, columns))
        for total, column in zip(totals, columns):
            total[:] = [a + b for a, b in zip(total, column or [0] * 4)]
        source = [text.strip()
                  for text in (ROOT / file).read_text().splitlines()]
        for number in (n for n in numbers if not both[n].count):
            exclusion = find_exclusion(exclusions, file, source, number)
            place = f"{file}:{number} ({source[number - 1]})"
            if exclusion:
                excluded.append(f"{place}: {exclusion.why}")
            else:
                unreached.append(place)

    names = list(PLATFORMS) + ["both"]
    print(f"| file | lines: {' | '.join(names)} "
          f"| branches: {' | '.join(names)} |")
    print("|---|" + "--:|" * 2 * len(names))
    for row in rows + [table_row("all", totals)]:
        print("| " + " | ".join(row) + " |")
    if not options.no_run:
        print(f"\nBuilt, run and read in "
              f"{(time.monotonic() - started) / 60:.1f} min.")
    for line in excluded:
        print(f"excluded {line}")
    for exclusion in exclusions:
        if not exclusion.used:
            print(f"stale exclusion, now reached or gone: {exclusion.file}: "
                  f"{exclusion.line}")
    for place in unreached:
        print(f"coverage: {place} is reached on neither platform and not "
              f"in {EXCLUSIONS.relative_to(ROOT)}", file=sys.stderr)
    return 1 if unreached else 0


if __name__ == "__main__":
    sys.exit(main())
