#!/usr/bin/env bash
# Builds and runs every test: the host build on the simulated desktop, the
# same with AddressSanitizer and UndefinedBehaviorSanitizer, the static
# analysis and format checks, the fuzzers for a short while, the Windows
# builds, and the release packages made of them.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh

# A tier: the preset's configure, build and tests.
tier() {
  echo "== $1"
  cmake --preset "$1"
  cmake --build --preset "$1" -j "$(nproc)"
  ctest --preset "$1" -j "$(nproc)"
}

tier host
tier host-asan

# clang-tidy over the product code (with the host build's compile commands,
# and the Win32 files as MinGW code) and clang-format over every C++ file.
echo "== lint"
scripts/lint.py --build-dir build/host

# Fuzzers (clang, libFuzzer): each runs 15 s from its committed seed corpus.
tier host-fuzz

# Windows: both builds run their tests under Wine, the 32-bit one in Wine's
# WoW64 mode. The 32-bit build comes first: the 64-bit tests also drive its
# sample WinCron. On a machine that runs no 32-bit code, the configure says
# so and ctest lists the tests of 32-bit programs as not run (disabled).
tier windows-x86
tier windows-x64

# The release: the zips with SHA256SUMS packed and checked, then both
# executables and zips built and packed again elsewhere by another user and
# compared.
echo "== release"
scripts/check-release.py
