#!/usr/bin/env bash
# The main job, end to end: builds quenderfall.exe for 64-bit Windows, starts
# a sample WinCron with three forms under Wine, runs quenderfall.exe against
# it, both on a desktop of their own, and shows what the tool printed and
# what the forms received (tests/wine/sample_app.py).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

# Only what the 64-bit build and Wine take. No Node tools, and no 32-bit
# DLLs for Wine, since every program here is 64-bit.
scripts/install-deps.sh cmake make python3 g++-mingw-w64-x86-64 wine64
cmake --preset windows-x64 >/dev/null
cmake --build --preset windows-x64 -j "$(nproc)" \
  --target quenderfall sample_wincron on_desktop >/dev/null

build=$root/build/windows-x64
workdir=$build/sample-run
rm -rf "$workdir"
mkdir -p "$workdir"
cd "$workdir"
exec /usr/bin/python3 "$root/tests/wine/sample_app.py" \
  --sample "$build/sample_wincron/sample_wincron.exe" --scenario three-forms \
  --run "$build/quenderfall.exe" \
  --on-desktop "$build/check/on_desktop.exe" \
  -- "$root/tests/wine/wine-run.sh" --prefix "$build/wine"
