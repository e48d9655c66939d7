#!/usr/bin/env bash
# The main job, end to end: builds quenderfall.exe for 64-bit Windows, starts
# a sample WinCron with three forms under Wine, runs quenderfall.exe against
# it, and shows what the tool printed and what the forms received.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

scripts/install-deps.sh
cmake --preset windows-x64 >/dev/null
cmake --build --preset windows-x64 -j "$(nproc)" \
  --target quenderfall sample_wincron >/dev/null

build=$root/build/windows-x64
run=("$root/scripts/wine-run.sh" --prefix "$build/wine")
workdir=$build/sample-run
rm -rf "$workdir"
mkdir -p "$workdir"
cd "$workdir"

echo "== starting the sample WinCron (Wine's first start takes a while)"
"${run[@]}" "$build/tests/wine/sample_wincron.exe" three-forms sample.log \
  </dev/null &
sample=$!
trap 'kill "$sample" 2>/dev/null || true' EXIT
for _ in $(seq 1200); do
  grep -q '^ready' sample.log 2>/dev/null && break
  kill -0 "$sample" 2>/dev/null || { echo "the sample WinCron ended early"; exit 1; }
  sleep 0.1
done
grep '^ready' sample.log

echo "== quenderfall.exe"
status=0
"${run[@]}" "$build/quenderfall.exe" </dev/null || status=$?
echo "(exit status $status)"

# The sample ends by itself once its last form has closed.
for _ in $(seq 300); do
  kill -0 "$sample" 2>/dev/null || break
  sleep 0.1
done

echo "== what the sample WinCron's windows received"
tail -n +2 sample.log
exit "$status"
