#!/usr/bin/python3
"""Checks the sources: clang-tidy over the product code, clang-format over
every tracked C++ file, and the relative links of the Markdown files. Fails
on any finding, misformatted line or broken link.

The product files the host build compiles are checked with their commands
from the build's compile_commands.json; the Win32 files are checked as
64-bit MinGW code, with the MinGW C++ library's headers.
"""

import argparse
import concurrent.futures
import json
import os
import subprocess
import sys
import time
from pathlib import Path

import markdown_links

ROOT = Path(__file__).resolve().parent.parent
PRODUCT_DIRS = ("app", "winsys", "scanner", "runtime")
MINGW_CXX = "x86_64-w64-mingw32-g++-win32"


def git_files(*patterns):
    listing = subprocess.run(["git", "ls-files", "--", *patterns], cwd=ROOT,
                             check=True, capture_output=True, text=True)
    return listing.stdout.split()


def host_files(build_dir):
    with open(build_dir / "compile_commands.json", encoding="utf-8") as f:
        entries = json.load(f)
    files = []
    for entry in entries:
        path = Path(entry["directory"], entry["file"]).resolve()
        relative = path.relative_to(ROOT)
        if relative.parts[0] in PRODUCT_DIRS:
            files.append(str(relative))
    return sorted(set(files))


def mingw_cxx_include_dirs():
    """The C++ library headers MinGW g++ uses; clang does not find them in
    Debian's layout on its own. Its C headers clang finds itself."""
    probe = subprocess.run([MINGW_CXX, "-x", "c++", "-E", "-v", "-"],
                           input="", check=True, capture_output=True,
                           text=True)
    lines = probe.stderr.splitlines()
    start = lines.index("#include <...> search starts here:") + 1
    end = lines.index("End of search list.")
    return [line.strip() for line in lines[start:end]
            if "/include/c++" in line]


def tidy_commands(build_dir):
    """(file, command) for each file to check."""
    commands = [(f, ["clang-tidy", "--quiet", "-p", str(build_dir), f])
                for f in host_files(build_dir)]
    win32_files = [f for f in git_files("*-win32.cc")
                   if Path(f).parts[0] in PRODUCT_DIRS]
    if win32_files:
        flags = ["--target=x86_64-w64-mingw32", "-std=c++20", "-fno-rtti",
                 f"-I{ROOT}"]
        for include_dir in mingw_cxx_include_dirs():
            flags += ["-isystem", include_dir]
        commands += [(f, ["clang-tidy", "--quiet", f, "--", *flags])
                     for f in win32_files]
    return commands


def run_tidy(build_dir, jobs):
    """Returns the number of files with findings."""
    def run(file_and_command):
        return subprocess.run(file_and_command[1], cwd=ROOT,
                              capture_output=True, text=True)

    failed = 0
    commands = tidy_commands(build_dir)
    with concurrent.futures.ThreadPoolExecutor(jobs) as pool:
        for (file, _), result in zip(commands, pool.map(run, commands)):
            if result.returncode != 0:
                failed += 1
                print(f"clang-tidy: findings in {file}")
                sys.stdout.write(result.stdout)
                sys.stdout.write(result.stderr)
    print(f"clang-tidy: {len(commands)} files, {failed} with findings")
    return failed


def run_format():
    """Returns True when every tracked C++ file is formatted."""
    files = git_files("*.cc", "*.h")
    result = subprocess.run(["clang-format", "--dry-run", "--Werror", *files],
                            cwd=ROOT)
    print(f"clang-format: {len(files)} files"
          f"{'' if result.returncode == 0 else ', misformatted lines above'}")
    return result.returncode == 0


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build-dir", type=Path, default=ROOT / "build/host",
                        help="the host build, with compile_commands.json")
    parser.add_argument("--jobs", type=int, default=os.cpu_count())
    args = parser.parse_args()

    started = time.monotonic()
    links_ok = markdown_links.main() == 0
    formatted = run_format()
    tidy_failures = run_tidy(args.build_dir.resolve(), args.jobs)
    print(f"lint: {time.monotonic() - started:.0f} s")
    return 0 if links_ok and formatted and tidy_failures == 0 else 1


if __name__ == "__main__":
    sys.exit(main())
