#!/usr/bin/env bash
# Runs every benchmark and writes bench/RESULTS.md with the machine, the
# date, the commit, the commands and the figures against their goals:
#   - host: one TPellamo::Scan on the simulated desktop beside a plain loop
#     making the same window-system calls, timed with Google Benchmark,
#     counted in instructions with callgrind (the repeatable figure) and in
#     heap allocations;
#   - Windows under Wine: the same comparison in CPU time of the measuring
#     thread, in interleaved pairs, on a desktop that the sample WinCron
#     fills; then the size of the stripped quenderfall.exe, 64- and 32-bit,
#     by archive member, and its time from start to exit beside a minimal
#     console program's.
# Takes about half an hour; nothing else should run on the machine meanwhile
# (the load average during the Wine pairs is noted).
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

# What Scan does beyond the plain loop per window on 10,000 windows with 10
# targets, and the part of it that finds the first character of code 0 in
# each text read (strnlen in the profile below).
beyond=$(awk '$1 == 10000 && $2 == 10 { printf "%.1f", ($3 - $4) / $1 }' \
  "$work/callgrind.txt")

echo "== host: heap allocations" >&2
# Allocations of one Scan and of one plain loop; both include the simulated
# desktop's own lists of windows, so Scan's own are the difference.
{
  printf '%8s %8s %8s %8s %9s\n' windows targets Scan plain 'Scan own'
  while read -r windows targets; do
    "$host_bench" --once "$windows" "$targets" |
      sed -n 's/^heap allocations in one scan: Scan \([0-9]*\), plain loop \([0-9]*\)$/\1 \2/p' |
      awk -v w="$windows" -v t="$targets" \
        '{ printf "%8d %8d %8d %8d %9d\n", w, t, $1, $2, $1 - $2 }'
  done <<<"$sizes"
} | tee "$work/allocations.txt" >&2
# Goal: Scan's own allocations are the same on every desktop with the same
# number of targets, however many other windows it has.
allocations=$(awk 'NR > 1 {
    if (!($2 in own)) { own[$2] = $5; order[++n] = $2 }
    else if ($5 != own[$2]) varies[$2] = 1
  }
  END {
    for (i = 1; i <= n; i++) {
      t = order[i]
      list = list sprintf("%s%s with %d targets", i > 1 ? ", " : "",
                          t in varies ? "varying" : own[t], t)
      if (t in varies) missed = 1
    }
    printf "- Heap allocations of one Scan beyond the plain loop: %s, on desktops of 100 to 100,000 windows; goal not growing with the other windows: %s.\n",
           list, missed ? "missed" : "met"
  }' "$work/allocations.txt")

echo "== host: where Scan's instructions go" >&2
valgrind --tool=callgrind --callgrind-out-file="$work/profile.out" \
  --toggle-collect='*CountedScan*' "$host_bench" --once 10000 10 >/dev/null 2>&1
profile=$(callgrind_annotate "$work/profile.out" 2>/dev/null |
  sed -n '/^Ir *file:function/,$p' | sed -n '3,17p' |
  sed -e "s| \[$root/[^]]*\]||" -e "s|$root/||g")
cut=$(awk '/strnlen/ { gsub(",", "", $1); printf "%.1f", $1 / 10000 }' \
  <<<"$profile")

# The stripped size of the quenderfall.exe built in $1, stripped with $2;
# links it once more with a map of where its bytes come from, into
# $work/quenderfall-$3.map.
exe_size() {
  local build=$1 strip=$2 name=$3
  cp "$build/quenderfall.exe" "$work/stripped.exe"
  "$strip" "$work/stripped.exe"
  stat -c %s "$work/stripped.exe"
  (cd "$build" && $(tail -1 CMakeFiles/quenderfall.dir/link.txt |
    sed 's/ -o quenderfall.exe .*@/ -o mapped.exe @/') \
    -Wl,-Map="$work/quenderfall-$name.map")
  rm -f "$build/mapped.exe"
}

# The DLLs that the quenderfall.exe in $2, built for $1, imports.
imports() {
  "$1-w64-mingw32-objdump" -p "$2/quenderfall.exe" |
    sed -n 's/^\s*DLL Name: //p' | paste -sd' '
}

# "met" when $1 bytes are at most $2 KiB, else "missed".
within() {
  [ "$1" -le $(($2 * 1024)) ] && echo met || echo missed
}

# Windows, in build trees and a Wine prefix of their own, so that no test
# run shares the benchmark's desktop.
windows_results() {
  local build=build/windows-x64-bench build86=build/windows-x86-bench
  local run=("$root/scripts/wine-run.sh" --prefix "$root/$build/wine")
  echo "== Windows: build" >&2
  cmake --preset windows-x64 -B "$build" >/dev/null
  cmake --build "$build" -j "$(nproc)" --target quenderfall sample_wincron \
    scan_benchmark minimal_console >/dev/null
  cmake --preset windows-x86 -B "$build86" >/dev/null
  cmake --build "$build86" -j "$(nproc)" --target quenderfall >/dev/null
  "${run[@]}" --setup

  echo "== Windows: Scan beside the plain loop, thread CPU time in pairs" >&2
  (cd "$work" && exec "${run[@]}" "$root/$build/tests/wine/sample_wincron.exe" \
    benchmark sample.log </dev/null >/dev/null 2>&1) &
  local sample=$!
  for _ in $(seq 1200); do
    grep -q '^ready' "$work/sample.log" 2>/dev/null && break
    sleep 0.1
  done
  local load_before load_after
  load_before=$(cut -d' ' -f1-3 /proc/loadavg)
  "${run[@]}" "$root/$build/bench/scan_benchmark.exe" 51 </dev/null |
    tr -d '\r' | tee "$work/pairs.txt" >&2
  load_after=$(cut -d' ' -f1-3 /proc/loadavg)
  # The tool itself closes the sample's forms, and the sample then ends.
  "${run[@]}" "$root/$build/quenderfall.exe" /q </dev/null
  wait "$sample" || true
  python3 bench/paired_ratio.py 1.05 <"$work/pairs.txt" |
    tee "$work/windows.txt" >&2

  echo "== Windows: sizes and start-to-exit time" >&2
  local size64 size86
  size64=$(exe_size "$build" x86_64-w64-mingw32-strip x64)
  size86=$(exe_size "$build86" i686-w64-mingw32-strip x86)
  echo "$size64 $size86" >"$work/sizes"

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
desktop with 1,000 top-level windows, 50 of them target forms of 8 controls.
\`bench/scan_benchmark.exe 51\` then measures the CPU time, user and kernel,
of its own thread (\`GetThreadTimes\`) in 51 pairs of samples, one of
\`TPellamo::Scan\` and one of the plain loop. Wall time would mostly measure
the window server, another process. Wine counts thread time in 10 ms ticks,
so a sample holds as many runs as the fastest of 5 plain loops needs to use
500 ms; the runs of a pair's two samples alternate, which goes first
changing from run to run, each run once the sample app has had 200 ms to
settle. \`bench/paired_ratio.py\` takes the median
of the 51 ratios Scan / plain loop, with its 95% confidence interval from
order statistics. Goal: the interval's upper end at most 1.05. How narrow
the interval can be is set by the spread of the ratios: the thread's CPU time
is mostly Wine's own work for each window-system call, and that varies with
how busy the machine is.

Load average of the machine (2 cores) over 1, 5 and 15 minutes: $load_before
when the pairs started, $load_after when they ended.

\`\`\`
$(grep -v '^pair ' "$work/pairs.txt")
$(cat "$work/windows.txt")
\`\`\`

CPU milliseconds of each pair, Scan then plain loop:

\`\`\`
$(awk '/^pair / { printf "%4s %8s %8s%s", $2, $4, $6, ++n % 3 ? "    " : "\n" }
    END { if (n % 3) print "" }' "$work/pairs.txt")
\`\`\`

### The executable

- Stripped \`quenderfall.exe\`, 64-bit (preset \`windows-x64\`): $size64 bytes,
  $((size64 / 1024)) KiB; goal at most 128 KiB: $(within "$size64" 128).
- Stripped \`quenderfall.exe\`, 32-bit (preset \`windows-x86\`): $size86 bytes,
  $((size86 / 1024)) KiB; goal at most 192 KiB: $(within "$size86" 192).
- DLLs imported: 64-bit $(imports x86_64 "$build"), 32-bit $(imports i686 "$build86").
- Start to exit under Wine on an empty desktop, median of 9 runs each:
  \`quenderfall.exe\` $quenderfall_ms ms, a console program that does
  nothing $minimal_ms ms: $((quenderfall_ms - minimal_ms)) ms more, of which
  500 ms are the wait between closing and looking again.

Where the bytes come from, by archive member, before stripping
(\`bench/link_map_sizes.py\` on the link map), 64-bit:

\`\`\`
$(python3 bench/link_map_sizes.py "$work/quenderfall-x64.map" 15)
\`\`\`

32-bit:

\`\`\`
$(python3 bench/link_map_sizes.py "$work/quenderfall-x86.map" 15)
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
  echo "$allocations"
  if [ -s "$work/windows.txt" ]; then
    awk '/^median of the ratios/ { median = $NF }
      /^95% interval/ { low = $3; high = $5 }
      /^goal/ { verdict = $NF }
      END { printf "- Windows under Wine, Scan / plain loop in thread CPU time, median of the pairs: %s, 95%% interval %s to %s; goal upper end at most 1.05: %s.\n",
                   median, low, high, verdict }' "$work/windows.txt"
  fi
  if [ -s "$work/sizes" ]; then
    read -r size64 size86 <"$work/sizes"
    echo "- Stripped quenderfall.exe: 64-bit $((size64 / 1024)) KiB, goal at" \
      "most 128 KiB: $(within "$size64" 128); 32-bit $((size86 / 1024)) KiB," \
      "goal at most 192 KiB: $(within "$size86" 192)."
  fi
)

compiler=$(sed -n 's/^CMAKE_CXX_COMPILER:[A-Z]*=//p' build/host/CMakeCache.txt)
build_type=$(sed -n 's/^CMAKE_BUILD_TYPE:[A-Z]*=//p' build/host/CMakeCache.txt)
commit=$(git rev-parse --short HEAD)
git diff --quiet HEAD -- . ':!bench/RESULTS.md' 2>/dev/null ||
  commit="$commit with local changes"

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
- Scan beyond the plain loop on 10,000 windows with 10 targets: $beyond Ir
  per window, of which ${cut:-no} Ir in strnlen, finding the first character
  of code 0 in each text the lister reads.

Heap allocations of one scan, counted by the benchmark's own operator new
(\`$host_bench --once WINDOWS TARGETS\` prints them). Both kinds of scan
include the simulated desktop's lists of windows, so Scan's own are the
difference; they must not grow with the windows that are not targets.

\`\`\`
$(cat "$work/allocations.txt")
\`\`\`

Where Scan's instructions go on 10,000 windows with 10 targets, by function,
self cost (\`callgrind_annotate\`):

\`\`\`
$profile
\`\`\`

## Windows under Wine

$windows_results
EOF
echo "wrote $results" >&2
