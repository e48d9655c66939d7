#!/usr/bin/env bash
# Runs every benchmark and writes bench/RESULTS.md with the machine, the
# date, the commands and the figures against their goals:
#   - host: one TPellamo::Scan on the simulated desktop beside a plain loop
#     making the same window-system calls, timed with Google Benchmark and
#     counted in instructions with callgrind (the repeatable figure);
#   - Windows under Wine: the same comparison on a desktop that the sample
#     WinCron fills, then the size of the stripped quenderfall.exe and its
#     time from start to exit beside a minimal console program's.
# Takes a few minutes; nothing else should run on the machine meanwhile.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
results=$root/bench/RESULTS.md
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

scripts/install-deps.sh
cmake --preset host >/dev/null
cmake --build --preset host -j "$(nproc)" --target scan_benchmark >/dev/null
host_bench=build/host/bench/scan_benchmark

# The sizes counted with callgrind: every windows/targets pair of the host
# benchmark.
sizes=$("$host_bench" --list_sizes)

echo "== host: Google Benchmark" >&2
host_command="$host_bench --benchmark_repetitions=5 --benchmark_color=false"
$host_command | tee "$work/host.txt" >&2

echo "== host: callgrind" >&2
# Instructions of one call of the function named $3 on a desktop of $1
# windows and $2 targets.
instructions() {
  valgrind --tool=callgrind --callgrind-out-file="$work/callgrind.out" \
    --toggle-collect="*$3*" "$host_bench" --once "$1" "$2" 2>&1 |
    sed -n 's/.*Collected : //p'
}
{
  printf '%8s %8s %12s %12s %7s %5s %10s %12s\n' windows targets \
    'Scan Ir' 'plain Ir' ratio goal Ir/window 'Ir/target'
  declare -A empty_scan
  while read -r windows targets; do
    scan=$(instructions "$windows" "$targets" CountedScan)
    plain=$(instructions "$windows" "$targets" CountedPlainScan)
    [ "$targets" = 0 ] && empty_scan[$windows]=$scan
    awk -v w="$windows" -v t="$targets" -v s="$scan" -v p="$plain" \
      -v e="${empty_scan[$windows]:-}" 'BEGIN {
        r = s / p
        printf "%8d %8d %12d %12d %7.3f %5s %10.1f", w, t, s, p, r,
               r <= 1.10 ? "met" : "MISS", s / w
        if (t > 0 && e != "") printf " %12.1f", (s - e) / t
        printf "\n"
      }'
  done <<<"$sizes"
} | tee "$work/callgrind.txt" >&2

# Linearity from the counts: instructions per window on desktops without
# targets, and per target beyond that.
linearity=$(awk 'NR > 1 && $2 == 0 { w[++n] = $7 }
  NR > 1 && $2 > 0 && NF == 8 { t[++m] = $8 }
  function spread(a, k,   i, lo, hi) {
    lo = hi = a[1]
    for (i = 2; i <= k; i++) { if (a[i] < lo) lo = a[i]; if (a[i] > hi) hi = a[i] }
    return sprintf("from %.1f to %.1f", lo, hi)
  }
  END {
    printf "- Ir/window without targets, 100 to 100,000 windows: %s.\n", spread(w, n)
    printf "- Ir/target beyond that, 10 to 1,000 targets: %s.\n", spread(t, m)
  }' "$work/callgrind.txt")

echo "== host: where Scan's instructions go" >&2
valgrind --tool=callgrind --callgrind-out-file="$work/profile.out" \
  --toggle-collect='*CountedScan*' "$host_bench" --once 10000 10 >/dev/null 2>&1
profile=$(callgrind_annotate "$work/profile.out" 2>/dev/null |
  sed -n '/^Ir *file:function/,$p' | sed -n '3,17p' |
  sed -e "s| \[$root/[^]]*\]||" -e "s|$root/||g")

# Windows, in a build tree and Wine prefix of its own, so that no test run
# shares the benchmark's desktop.
windows_results() {
  local build=build/windows-x64-bench
  local run=("$root/scripts/wine-run.sh" --prefix "$root/$build/wine")
  echo "== Windows: build" >&2
  cmake --preset windows-x64 -B "$build" >/dev/null
  cmake --build "$build" -j "$(nproc)" --target quenderfall sample_wincron \
    scan_benchmark minimal_console >/dev/null
  "${run[@]}" --setup

  echo "== Windows: Scan beside the plain loop" >&2
  (cd "$work" && exec "${run[@]}" "$root/$build/tests/wine/sample_wincron.exe" \
    benchmark sample.log </dev/null >/dev/null 2>&1) &
  local sample=$!
  for _ in $(seq 1200); do
    grep -q '^ready' "$work/sample.log" 2>/dev/null && break
    sleep 0.1
  done
  "${run[@]}" "$root/$build/bench/scan_benchmark.exe" 21 </dev/null |
    tr -d '\r' >"$work/windows.txt"
  # The tool itself closes the sample's forms, and the sample then ends.
  "${run[@]}" "$root/$build/quenderfall.exe" /q </dev/null
  wait "$sample" || true
  cat "$work/windows.txt" >&2

  echo "== Windows: size and start-to-exit time" >&2
  cp "$build/quenderfall.exe" "$work/stripped.exe"
  x86_64-w64-mingw32-strip "$work/stripped.exe"
  local size
  size=$(stat -c %s "$work/stripped.exe")
  echo "$size" >"$work/size"
  # The same link again, with a map of where its bytes come from.
  (cd "$build" && $(tail -1 CMakeFiles/quenderfall.dir/link.txt |
    sed 's/ -o quenderfall.exe .*@/ -o mapped.exe @/') \
    -Wl,-Map="$work/quenderfall.map")
  rm -f "$build/mapped.exe"

  local quenderfall=() minimal=()
  "${run[@]}" "$root/$build/bench/minimal_console.exe" # starts Wine's server
  for _ in $(seq 9); do
    quenderfall+=("$(milliseconds "${run[@]}" "$root/$build/quenderfall.exe")")
    minimal+=("$(milliseconds "${run[@]}" \
      "$root/$build/bench/minimal_console.exe")")
  done
  local quenderfall_ms minimal_ms
  quenderfall_ms=$(median "${quenderfall[@]}")
  minimal_ms=$(median "${minimal[@]}")

  cat <<EOF
The sample WinCron (\`tests/wine/sample_wincron.exe benchmark\`) fills the
desktop with 1,000 top-level windows, 50 of them target forms of 8 controls;
\`bench/scan_benchmark.exe 21\` then times \`TPellamo::Scan\` and the plain
loop in turn, in one process, 21 runs of each, each run once the sample has
had 200 ms to settle. Goal: ratio of the medians at most 1.05. Single runs
under Wine on this machine vary by a third, so the ratio of the fastest runs
and the median of the ratios within each run stand beside it.

\`\`\`
$(cat "$work/windows.txt")
\`\`\`

### The executable

- Size of the stripped \`quenderfall.exe\` (preset \`windows-x64\`):
  $size bytes, $((size / 1024)) KiB; goal at most 128 KiB:
  $([ "$size" -le $((128 * 1024)) ] && echo met || echo missed).
- Start to exit under Wine on an empty desktop, median of 9 runs each:
  \`quenderfall.exe\` $quenderfall_ms ms, a console program that does
  nothing $minimal_ms ms: $((quenderfall_ms - minimal_ms)) ms more, of which
  500 ms are the wait between closing and looking again.

Where the bytes come from, by archive member, before stripping
(\`bench/link_map_sizes.py\` on the link map):

\`\`\`
$(python3 bench/link_map_sizes.py "$work/quenderfall.map" 15)
\`\`\`
EOF
}

# Milliseconds from start to exit of the command given.
milliseconds() {
  local start
  start=$(date +%s%N)
  "$@" </dev/null >/dev/null
  echo $((($(date +%s%N) - start) / 1000000))
}

median() {
  printf '%s\n' "$@" | sort -n |
    awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'
}

windows_results=$(windows_results)

# Each goal with its figure.
goals=$(
  awk 'NR > 1 { if ($5 > worst) worst = $5 }
    END { printf "- Host, Scan / plain loop in instructions, worst desktop: %.3f; goal at most 1.10: %s.\n",
                 worst, worst <= 1.10 ? "met" : "missed" }' "$work/callgrind.txt"
  if [ -s "$work/windows.txt" ]; then
    sed -n 's/^ratio Scan \/ plain loop: \([0-9.]*\) (goal: at most \(.*\), \(.*\))$/- Windows under Wine, Scan \/ plain loop, medians: \1; goal at most \2: \3./p' \
      "$work/windows.txt"
  fi
  if [ -s "$work/size" ]; then
    size=$(cat "$work/size")
    echo "- Stripped quenderfall.exe: $((size / 1024)) KiB; goal at most 128 KiB:" \
      "$([ "$size" -le $((128 * 1024)) ] && echo met || echo missed)."
  fi
)

compiler=$(sed -n 's/^CMAKE_CXX_COMPILER:[A-Z]*=//p' build/host/CMakeCache.txt)
build_type=$(sed -n 's/^CMAKE_BUILD_TYPE:[A-Z]*=//p' build/host/CMakeCache.txt)
commit=$(git rev-parse --short HEAD)
git diff --quiet HEAD 2>/dev/null || commit="$commit with local changes"

cat >"$results" <<EOF
# Benchmark results

Written by \`scripts/bench.sh\` in one run; rerun it to refresh them.

$goals

- Date: $(date -u '+%Y-%m-%d %H:%M UTC')
- Machine: $(uname -srm); $(sed -n 's/^model name\s*: //p' /proc/cpuinfo | head -1); $(nproc) cores; $(free -g | awk '/^Mem:/ {print $2}') GiB
- Commit: $commit
- Host build: preset \`host\`, $build_type, $("$compiler" --version | head -1)

## Host: one Scan on the simulated desktop beside a plain loop

The plain loop (\`bench/plain_scan.cc\`) makes the same enumerations, reads
and messages as \`TPellamo::Scan\`, in the same order (the benchmark checks
this on every desktop before timing), with fixed buffers and C string
comparisons instead of the system's classes. Goal: Scan / plain loop at most
1.10, cost linear in the windows and no worse than n log n in the targets.

Time, median of 5 repetitions of CPU time per scan:
\`$host_command\`

\`\`\`
$(sed -n '/^Scan \/ plain loop/,$p' "$work/host.txt")
\`\`\`

Instructions of one scan, counted by callgrind (repeatable):
\`valgrind --tool=callgrind --toggle-collect='*CountedScan*' $host_bench --once WINDOWS TARGETS\`
(and \`*CountedPlainScan*\` for the plain loop)

\`\`\`
$(cat "$work/callgrind.txt")
\`\`\`

$linearity

Where Scan's instructions go on 10,000 windows with 10 targets, by function,
self cost (\`callgrind_annotate\`):

\`\`\`
$profile
\`\`\`

## Windows under Wine

$windows_results
EOF
echo "wrote $results" >&2
