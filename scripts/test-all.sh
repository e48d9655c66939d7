#!/usr/bin/env bash
# Builds and runs every test, tier by tier (CONTRIBUTING.md, "Test tiers").
set -euo pipefail
cd "$(dirname "$0")/.."

# Headings say how long the command has run so far; the end, each step's time.
names=() starts=()
step() { names+=("$1") starts+=("$SECONDS"); echo "== $1 (at $SECONDS s)"; }
step "set-up (scripts/install-deps.sh)"
scripts/install-deps.sh

# A tier: the preset's configure, build and tests.
build() {
  step "$1${2:-}"
  cmake --preset "$1"
  cmake --build --preset "$1" -j "$(nproc)"
}
tier() {
  build "$1" "${2:-}"
  ctest --preset "$1" -j "$(nproc)"
}

tier host
tier host-asan

# clang-tidy over the product code (with the host build's compile commands,
# and the Win32 files as MinGW code), clang-format, shellcheck, the links.
step lint
scripts/lint.py --build-dir build/host

# Fuzzers (clang, libFuzzer): each runs 15 s from its committed seed corpus.
# Meanwhile the Windows tests' Wine prefixes are made, one for each test that
# works windows (tests/wine/CMakeLists.txt), and the two coverage trees are
# built, niced, for scripts/coverage.py (after this command in .ci/run),
# which then only runs their tests: the Windows builds are configured first,
# then their CTest fixtures "wine prefix: TEST" run, all at once, which
# takes the fuzzers' time only: they run for a set time whatever else the
# machine does. A prefix not made here is made by its fixture in the tests'
# own run, a coverage tree not built here by scripts/coverage.py.
step "windows-x86, windows-x64 and coverage configure"
for preset in windows-x86 windows-x64 coverage-host coverage-windows-x64; do
  cmake --preset "$preset"
done
for preset in windows-x86 windows-x64 coverage-windows-x64; do
  ctest --preset "$preset" -R '^wine prefix: ' -j "$(nproc)" \
    >"build/$preset/wine-prefixes.log" 2>&1 &
done
for preset in coverage-host coverage-windows-x64; do
  nice cmake --build --preset "$preset" -j "$(nproc)" \
    >"build/$preset/build.log" 2>&1 &
done
tier host-fuzz ", beside it prefixes, coverage builds"
wait

# Windows: both builds first, since the 64-bit tests also drive the 32-bit
# sample; then their tests side by side, every test at once, each in a Wine
# prefix of its own, since they mostly wait for Wine. The 32-bit tests'
# output follows the 64-bit ones'; where no 32-bit code runs, ctest lists
# the 32-bit programs' tests as not run (disabled).
build windows-x86 " build"
build windows-x64 " build"
step "windows-x86 and windows-x64 tests, side by side"
ctest --preset windows-x86 -j "$(nproc)" >build/windows-x86/ctest.log 2>&1 &
tests_x86=$!
status_x64=0
ctest --preset windows-x64 -j "$(nproc)" || status_x64=$?
status_x86=0
wait "$tests_x86" || status_x86=$?
cat build/windows-x86/ctest.log
((status_x64 == 0 && status_x86 == 0))

# The release, unsigned and signed by a throwaway signer: packed, checked,
# its check zip run from an empty folder, and built again by reprotest
# (release/signing_test.py).
step release
release/signing_test.py
echo "== every test passed in $SECONDS s; each step took:"
starts+=("$SECONDS")
for i in "${!names[@]}"; do
  printf '   %-48s %4d s\n' "${names[i]}" $((starts[i + 1] - starts[i]))
done
