#!/usr/bin/env bash
# Stress run: a preset's tests, each again and again until it fails, while
# stress-ng keeps the cores busy; for the tests that a slow or busy machine
# may break, the Windows tests under Wine above all.
#
#   scripts/stress.sh [--preset PRESET] [--runs N] [--load N] [-- CTEST-ARGS]
#
# Unless told: the built windows-x64, 20 runs, a busy worker per core (0 for
# none). The tests run side by side as in the test command; CTEST-ARGS go to
# ctest (-R NAME), whose output is kept in build/PRESET/stress.log and whose
# status is the script's. A test's bystander is started anew on each run of
# its "bystander start" and checked after the test's last run; its later
# checks find none and are skipped.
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
