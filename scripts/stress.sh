#!/usr/bin/env bash
# Stress run: a preset's tests, each again and again until it fails, while
# stress-ng keeps the cores busy; for the tests that a slow or busy machine
# may break, the Windows tests under Wine above all.
#
#   scripts/stress.sh [--preset PRESET] [--runs N] [--load N] [-- CTEST-ARGS]
#
# PRESET is windows-x64 unless told; build it first. Each test runs up to
# --runs times (20 unless told) beside --load busy workers (one per core
# unless told; 0 for none), the tests side by side as the test command runs
# them. CTEST-ARGS go to ctest as they are (-R NAME); ctest's output is kept
# in build/PRESET/stress.log, and its status is the script's. The fixtures
# repeat too: a test's bystander is started anew on each run of its
# "bystander start" and checked after the test's last run; its later checks
# find none and are skipped.
set -euo pipefail
cd "$(dirname "$0")/.."

usage="usage: $0 [--preset PRESET] [--runs N] [--load N] [-- CTEST-ARGS]"
preset=windows-x64 runs=20 load=$(nproc)
while (($#)); do
  case $1 in
    --preset) preset=${2:?$usage} ;;
    --runs) runs=${2:?$usage} ;;
    --load) load=${2:?$usage} ;;
    --) shift; break ;;
    *) echo "$usage" >&2; exit 2 ;;
  esac
  shift 2
done

if ((load > 0)); then
  scripts/install-deps.sh stress-ng
  stress-ng --cpu "$load" --quiet &
  load_pid=$!
  trap 'kill "$load_pid"; wait "$load_pid"' EXIT
fi
ctest --preset "$preset" -j "$(nproc)" --no-tests=error \
  --repeat "until-fail:$runs" --output-on-failure \
  --output-log "build/$preset/stress.log" "$@"
