#!/usr/bin/env bash
# Runs fuzzers for a long while, one after the other, each from its committed
# corpus, then merges into it a smallest set of the new inputs that adds
# coverage (-merge=1; the inputs already there, hand-written seeds among
# them, stay), and prints the executions and the coverage.
#
#   fuzz/fuzz-long.sh SECONDS [FUZZER...]
#
# Without FUZZER names it runs all three. The inputs found and the logs stay
# in build/host-fuzz/fuzz/; commit fuzz/corpus/ afterwards.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:?"usage: $0 SECONDS [FUZZER...]"}
shift
(($#)) || set -- child_visitor_fuzzer command_line_fuzzer str_to_int_fuzzer

scripts/install-deps.sh
cmake --preset host-fuzz >/dev/null
cmake --build --preset host-fuzz -j 2 >/dev/null

# As the test preset runs them.
export ASAN_OPTIONS=detect_leaks=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

build=build/host-fuzz/fuzz

# "stat::NAME: VALUE" from libFuzzer's final statistics.
final_stat() { sed -n "s/^stat::$1: *//p" "$2"; }
# "cov: N ft: M" from the last status line of a log.
coverage() { grep -o 'cov: [0-9]* ft: [0-9]*' "$1" | tail -n 1; }

for fuzzer in "$@"; do
  corpus=fuzz/corpus/$fuzzer
  found=$build/$fuzzer-found
  log=$build/$fuzzer-long.log
  rm -rf "$found"
  mkdir -p "$found"
  before=$(find "$corpus" -type f | wc -l)

  "$build/$fuzzer" -max_total_time="$seconds" -print_final_stats=1 \
    -artifact_prefix="$build/$fuzzer-" "$found" "$corpus" 2>"$log"
  "$build/$fuzzer" -merge=1 "$corpus" "$found" 2>"$build/$fuzzer-merge.log"
  # Runs the merged corpus once, for its coverage.
  "$build/$fuzzer" -runs=0 "$corpus" 2>"$build/$fuzzer-corpus.log"

  echo "$fuzzer: $(final_stat number_of_executed_units "$log") executions" \
    "in $seconds s ($(final_stat average_exec_per_sec "$log")/s)," \
    "$(coverage "$log") at the end;" \
    "corpus $before -> $(find "$corpus" -type f | wc -l) inputs," \
    "$(coverage "$build/$fuzzer-corpus.log")"
done
