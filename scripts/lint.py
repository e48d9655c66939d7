#!/usr/bin/python3
"""Checks the sources: clang-tidy over the product code, clang-format over
every tracked C++ file, shellcheck over every shell script, vulture over
every tracked Python file, and the links of the tracked Markdown files to
files and headings of the repository. Fails on any finding, misformatted
line, dead Python code or broken link.
"""

import argparse
import os
import re
import subprocess
import sys
import time
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
# remark-cli with remark-validate-links (scripts/README.md).
LINK_CHECK = ROOT / "scripts/markdown-links"
PRODUCT_DIRS = ("app", "winsys", "scanner", "runtime")
MINGW_CXX = "x86_64-w64-mingw32-g++-win32"


def git_files(*patterns):
    return subprocess.run(["git", "ls-files", "--", *patterns], cwd=ROOT,
                          check=True, capture_output=True,
                          text=True).stdout.split()


def mingw_cxx_include_dirs():
    """The C++ library headers MinGW g++ uses; clang does not find them in
    Debian's layout on its own. Its C headers clang finds itself."""
    lines = subprocess.run([MINGW_CXX, "-x", "c++", "-E", "-v", "-"],
                           input="", check=True, capture_output=True,
                           text=True).stderr.splitlines()
    start = lines.index("#include <...> search starts here:") + 1
    end = lines.index("End of search list.")
    return [line.strip() for line in lines[start:end]
            if "/include/c++" in line]


def run_tidy(build_dir, jobs):
    """Returns True when clang-tidy finds nothing: run-clang-tidy over the
    product files in the build's compile_commands.json, and beside it
    clang-tidy over the Win32 files. Their output is shown on a finding."""
    product_files = f"{re.escape(str(ROOT))}/({'|'.join(PRODUCT_DIRS)})/"
    database = build_dir / "compile_commands.json"
    if not re.search(product_files, database.read_text(encoding="utf-8")):
        sys.exit(f"lint: {database} names no product file")
    win32_files = [f for f in git_files("*-win32.cc")
                   if Path(f).parts[0] in PRODUCT_DIRS]
    flags = ["--target=x86_64-w64-mingw32", "-std=c++20", "-fno-rtti",
             f"-I{ROOT}"]
    for include_dir in mingw_cxx_include_dirs():
        flags += ["-isystem", include_dir]
    win32 = subprocess.Popen(
        ["clang-tidy", "--quiet", *win32_files, "--", *flags], cwd=ROOT,
        stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    host = subprocess.run(["run-clang-tidy", "-quiet", "-j", str(jobs),
                           "-p", str(build_dir), product_files], cwd=ROOT,
                          stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                          text=True)
    win32_output = win32.communicate()[0]
    clean = host.returncode == 0 and win32.returncode == 0
    if not clean:
        sys.stdout.write(host.stdout + win32_output)
    print(f"clang-tidy: {'no findings' if clean else 'findings above'}")
    return clean


def run_on_files(name, command, files, finding):
    """Returns True when the command passes on the files; it prints what it
    finds itself."""
    result = subprocess.run([*command, *files], cwd=ROOT)
    print(f"{name}: {len(files)} files"
          f"{'' if result.returncode == 0 else f', {finding} above'}")
    return result.returncode == 0


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build-dir", type=Path, default=ROOT / "build/host",
                        help="the host build, with compile_commands.json")
    parser.add_argument("--jobs", type=int, default=os.cpu_count())
    args = parser.parse_args()
    if not (LINK_CHECK / "node_modules").is_dir():
        sys.exit(f"lint: {LINK_CHECK.relative_to(ROOT)} has no node_modules: "
                 "run scripts/install-deps.sh")

    started = time.monotonic()
    passed = [
        # --frail fails on a warning, which is all the plugin reports;
        # --quiet leaves out the files that have none.
        run_on_files("markdown links", [
            LINK_CHECK / "node_modules/.bin/remark", "--rc-path",
            LINK_CHECK / ".remarkrc.yml", "--frail", "--quiet", "--no-stdout",
            "--no-color"], git_files("*.md"), "broken links"),
        run_on_files("clang-format", ["clang-format", "--dry-run", "--Werror"],
                     git_files("*.cc", "*.h"), "misformatted lines"),
        # The .sh files and CI's entry point.
        run_on_files("shellcheck", ["shellcheck"],
                     git_files("*.sh", ".ci/run"), "findings"),
        # 60 is vulture's lowest confidence, that of an unused function,
        # class, method or variable; CONTRIBUTING.md says how to mark a name
        # only a library calls.
        run_on_files("vulture", ["vulture", "--min-confidence", "60"],
                     git_files("*.py"), "dead code"),
        run_tidy(args.build_dir.resolve(), args.jobs),
    ]
    print(f"lint: {time.monotonic() - started:.0f} s")
    return 0 if all(passed) else 1


if __name__ == "__main__":
    sys.exit(main())
