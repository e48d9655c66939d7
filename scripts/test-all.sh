#!/usr/bin/env bash
# Builds and runs every test: the host build on the simulated desktop, the
# same with AddressSanitizer and UndefinedBehaviorSanitizer, the static
# analysis and format checks, the fuzzers for a short while, the Windows
# builds, and the release packages made of them.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh

for preset in host host-asan; do
  echo "== $preset"
  cmake --preset "$preset"
  cmake --build --preset "$preset" -j "$(nproc)"
  ctest --preset "$preset" -j "$(nproc)"
done

# clang-tidy over the product code (with the host build's compile commands,
# and the Win32 files as MinGW code) and clang-format over every C++ file.
echo "== lint"
scripts/lint.py --build-dir build/host

# Fuzzers (clang, libFuzzer): each runs 15 s from its committed seed corpus.
echo "== host-fuzz"
cmake --preset host-fuzz
cmake --build --preset host-fuzz -j "$(nproc)"
ctest --preset host-fuzz -j "$(nproc)"

# Windows: both builds run their tests under Wine, the 32-bit one in Wine's
# WoW64 mode. The 32-bit build comes first: the 64-bit tests also drive its
# sample WinCron. A machine whose kernel runs no 32-bit code (no
# compatibility mode, tests/wine/pe_bits.py) skips every 32-bit test, and
# says so.
echo "== windows-x86"
cmake --preset windows-x86
cmake --build --preset windows-x86 -j "$(nproc)"
if python3 tests/wine/pe_bits.py; then
  ctest --preset windows-x86 -j "$(nproc)"
else
  echo "== windows-x86: tests NOT RUN, this machine runs no 32-bit code"
fi
echo "== windows-x64"
cmake --preset windows-x64
cmake --build --preset windows-x64 -j "$(nproc)"
ctest --preset windows-x64 -j "$(nproc)"

# The release: the zips with SHA256SUMS packed and checked, then both
# executables and zips built and packed again elsewhere by another user and
# compared.
echo "== release"
scripts/check-release.py
