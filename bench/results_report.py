"""Writes bench/RESULTS.md from the measurements of bench/bench.py: each
goal with its figure and verdict, then the tables. The goals are set here;
doc/benchmarks.md says how each figure is measured and why it is judged or
only reported."""

import re

import paired_ratio

HOST_GOAL = 1.10
# The per-window path dominates a desktop with at most this many windows per
# target: 10 targets among 10,000 windows or more.
WINDOWS_PER_TARGET = 1000
SIZE_GOALS_KIB = {"x64": 192, "x86": 256}
BITS = {"x64": "64", "x86": "32"}
PROFILE_WINDOWS = 10000  # the desktop of the profile: 10,000 windows
PROFILE_TARGETS = 10  # and 10 targets


def verdict(met):
    return "met" if met else "missed"


def per_window_path_dominates(c):
    return c["targets"] * WINDOWS_PER_TARGET <= c["windows"]


def goal_desktops(counts):
    return [c for c in counts if per_window_path_dominates(c)]


def callgrind_table(counts):
    lines = ["%8s %8s %12s %12s %7s %5s %10s %12s" % (
        "windows", "targets", "Scan Ir", "plain Ir", "ratio", "goal",
        "Ir/window", "Ir/target")]
    empty = {}
    for c in counts:
        ratio = c["scan"] / c["plain"]
        goal = "-"
        if per_window_path_dominates(c):
            goal = "met" if ratio <= HOST_GOAL else "MISS"
        line = "%8d %8d %12d %12d %7.3f %5s %10.1f" % (
            c["windows"], c["targets"], c["scan"], c["plain"], ratio, goal,
            c["scan"] / c["windows"])
        if c["targets"] == 0:
            empty[c["windows"]] = c["scan"]
        elif c["windows"] in empty:
            line += " %12.1f" % (
                (c["scan"] - empty[c["windows"]]) / c["targets"])
        lines.append(line)
    return lines


def per_target(counts):
    """Instructions per target beyond the same desktop without targets."""
    empty = {c["windows"]: c["scan"] for c in counts if c["targets"] == 0}
    return [(c["scan"] - empty[c["windows"]]) / c["targets"] for c in counts
            if c["targets"] > 0 and c["windows"] in empty]


def linearity(counts):
    windows = [c["windows"] for c in counts]
    targets = [c["targets"] for c in counts if c["targets"] > 0]
    per_window = [c["scan"] / c["windows"] for c in counts
                  if c["targets"] == 0]
    return [
        f"- Ir/window without targets, {min(windows):,} to {max(windows):,} "
        f"windows: from {min(per_window):.1f} to {max(per_window):.1f}.",
        f"- Ir/target beyond that, {min(targets):,} to {max(targets):,} "
        f"targets: from {min(per_target(counts)):.1f} to "
        f"{max(per_target(counts)):.1f}.",
    ]


def beyond_plain(counts, profile):
    """What Scan does beyond the plain loop per window on the profiled
    desktop, and what it spends finding the first character of code 0 in
    each text read (strnlen in the profile)."""
    c = next(c for c in counts if c["windows"] == PROFILE_WINDOWS
             and c["targets"] == PROFILE_TARGETS)
    strnlen = next((int(line.split()[0].replace(",", "")) for line in profile
                    if "strnlen" in line), None)
    cut = "no" if strnlen is None else f"{strnlen / PROFILE_WINDOWS:.1f}"
    return (f"- Scan beyond the plain loop on {PROFILE_WINDOWS:,} windows "
            f"with {PROFILE_TARGETS} targets: "
            f"{(c['scan'] - c['plain']) / c['windows']:.1f} Ir\n"
            f"  per window; Scan spends {cut} Ir per window in strnlen, "
            f"finding the\n  first character of code 0 in each text the "
            f"lister reads.")


def allocation_table(counts):
    return ["%8s %8s %8s %8s %9s" % ("windows", "targets", "Scan", "plain",
                                      "Scan own")] + [
        "%8d %8d %8d %8d %9d" % (c["windows"], c["targets"], c["scan"],
                                 c["plain"], c["scan"] - c["plain"])
        for c in counts]


def allocation_line(counts):
    """Scan's own allocations, which the no-heap path keeps the same on every
    desktop with the same number of targets, however many other windows it
    has."""
    own = {}
    for c in counts:
        own.setdefault(c["targets"], set()).add(c["scan"] - c["plain"])
    listed = ", ".join(
        f"{'varying' if len(values) > 1 else next(iter(values))} with "
        f"{targets} targets" for targets, values in own.items())
    windows = [c["windows"] for c in counts]
    same = all(len(values) == 1 for values in own.values())
    return (f"- Heap allocations of one Scan beyond the plain loop: {listed}, "
            f"on desktops of {min(windows):,} to {max(windows):,} windows: "
            f"{'the same' if same else 'not the same'} whatever the other "
            f"windows.")


def size_line(exe, arch):
    size, goal = exe["bytes"], SIZE_GOALS_KIB[arch]
    return (f"{BITS[arch]}-bit {size // 1024} KiB, bloat guard {goal} KiB: "
            f"{verdict(size <= goal * 1024)}")


def host_times(summary):
    """CPU microseconds of Scan per desktop, (windows, targets) -> us, from
    the summary table scan_benchmark prints."""
    times = {}
    for line in summary.splitlines():
        fields = line.split()
        if len(fields) >= 4 and re.fullmatch(r"\d+", fields[0]):
            times[int(fields[0]), int(fields[1])] = float(fields[2])
    return times


def target_cost(m):
    """The cost of one target beyond the same desktop without targets, on the
    desktop where targets make up the most of the windows: there the CPU
    time of the targets stands out from the noise of the machine's load."""
    times = host_times(m["host"]["summary"])
    instructions = {(c["windows"], c["targets"]): c["scan"]
                    for c in m["callgrind"]}
    desktops = [(w, t) for w, t in times
                if t > 0 and (w, 0) in times and (w, t) in instructions
                and (w, 0) in instructions]
    if not desktops:
        return "- Cost of one target: no desktop measured it."
    w, t = max(desktops, key=lambda desktop: desktop[1] / desktop[0])
    us = (times[w, t] - times[w, 0]) / t
    ir = (instructions[w, t] - instructions[w, 0]) / t
    return (f"- Cost of one target beyond the same desktop without targets, "
            f"on {w:,} windows with {t:,} targets: {us:.2f} µs of host CPU "
            f"time, {ir:,.0f} instructions; reported, not judged.")


def goals(m):
    rows = goal_desktops(m["callgrind"])
    worst = max(c["scan"] / c["plain"] for c in rows)
    lines = [
        f"- Host, Scan / plain loop in instructions where the per-window path "
        f"dominates (no targets, or at most one per {WINDOWS_PER_TARGET:,} "
        f"windows; {len(rows)} desktops), worst: {worst:.3f}; goal at most "
        f"{HOST_GOAL:.2f}: {verdict(worst <= HOST_GOAL)}.",
        target_cost(m),
        f"- Stripped quenderfall.exe: {size_line(m['windows']['x64'], 'x64')}; "
        f"{size_line(m['windows']['x86'], 'x86')}.",
    ]
    return "\n".join(lines)


def also_measured(m, ratio):
    return "\n".join([
        allocation_line(m["allocations"]),
        f"- Windows under Wine, Scan / plain loop in thread CPU time on 1,000 "
        f"windows with 50 targets, median of {len(ratio.ratios)} pairs: "
        f"{ratio.median:.3f}, 95% interval {ratio.low:.3f} to "
        f"{ratio.high:.3f}.",
    ])


def pair_table(ratio):
    cells = [f"{str(i) + ':':>4} {scan:8.1f} {plain:8.1f}" for i, (scan, plain)
             in enumerate(zip(ratio.scan, ratio.plain), 1)]
    return "\n".join("    ".join(cells[i:i + 3])
                     for i in range(0, len(cells), 3))


def load_note(pairs, cores):
    highest = max(float(pairs["load_before"].split()[0]),
                  float(pairs["load_after"].split()[0]))
    if highest <= cores:
        return ""
    return ("\n\nWith a load above the machine's cores, other work took turns "
            "on them with\nthe benchmark: these CPU times and their ratios "
            "are affected by it,\ncallgrind's counts above are not.")


def executable_lines(exe, arch):
    size = exe["bytes"]
    preset = f"windows-{arch}"
    return (f"- Stripped `quenderfall.exe`, {BITS[arch]}-bit (preset "
            f"`{preset}`): {size} bytes,\n  {size // 1024} KiB; bloat guard "
            f"{SIZE_GOALS_KIB[arch]} KiB: "
            f"{verdict(size <= SIZE_GOALS_KIB[arch] * 1024)}.")


def windows_section(w, ratio, cores):
    pairs = w["pairs"]
    n = len(ratio.ratios)
    x64, x86 = w["x64"], w["x86"]
    return f"""\
Thread CPU time in {n} pairs, on 1,000 windows with 50 targets; reported,
not judged.

Load average of the machine ({cores} cores) over 1, 5 and 15 minutes: {pairs['load_before']}
when the pairs started, {pairs['load_after']} when they ended.{load_note(pairs, cores)}

```
{chr(10).join(pairs['header'])}
{chr(10).join(paired_ratio.summary_lines(ratio))}
```

CPU milliseconds of each pair, Scan then plain loop:

```
{pair_table(ratio)}
```

### The executable

{executable_lines(x64, 'x64')}
{executable_lines(x86, 'x86')}
- DLLs imported: 64-bit {' '.join(x64['imports'])}, 32-bit {' '.join(x86['imports'])}.
- Start to exit under Wine on an empty desktop, median of {w['starts']} runs each:
  `quenderfall.exe` {w['quenderfall_ms']} ms, a console program that does
  nothing {w['minimal_ms']} ms: {w['quenderfall_ms'] - w['minimal_ms']} ms more.

Where the bytes come from, by archive member, before stripping, 64-bit:

```
{chr(10).join(x64['origins'])}
```

32-bit:

```
{chr(10).join(x86['origins'])}
```
"""


def quick_note(m):
    if not m["quick"]:
        return ""
    return ("\n**Quick run** (`bench/bench.py --quick`): fewer desktops, "
            "pairs and starts than\na full run; not the figures to judge the "
            "goals by.\n")


def host_repetitions(host):
    if host["repetitions"] == 1:
        return "one repetition"
    return f"median of {host['repetitions']} repetitions"


def markdown(m):
    ratio = paired_ratio.median_ratio(m["windows"]["pairs"]["scan_ms"],
                                      m["windows"]["pairs"]["plain_ms"])
    cores = m["cores"]
    host_bench = m["host_bench"]
    return f"""\
# Benchmark results

Written by `bench/bench.py` in one run; rerun it to refresh them.
How each figure is measured and judged: [doc/benchmarks.md](../doc/benchmarks.md).
{quick_note(m)}
{goals(m)}

Also measured:

{also_measured(m, ratio)}

![Instructions per scan against windows, Scan beside the plain loop; the
ratios of the pairs under Wine with their median and interval](results.svg)

- Date: {m['date']}; the run took {m['minutes']:.0f} minutes
- Machine: {m['machine']}
- Commit: {m['commit']}
- Host build: preset `host`, {m['host_build']}

## Host: one Scan on the simulated desktop beside a plain loop

Goal: Scan / plain loop at most {HOST_GOAL:.2f} in instructions, judged in the
goal column where the per-window path dominates; "-" marks the others.

Time, {host_repetitions(m['host'])} of CPU time per scan:
`{m['host']['command']}`

```
{m['host']['summary']}
```

Instructions of one scan, counted by callgrind (repeatable):
`valgrind --tool=callgrind --toggle-collect='*CountedScan*' {host_bench} --once WINDOWS TARGETS`
(and `*CountedPlainScan*` for the plain loop)

```
{chr(10).join(callgrind_table(m['callgrind']))}
```

{chr(10).join(linearity(m['callgrind']))}
{beyond_plain(m['callgrind'], m['profile'])}

Heap allocations of one scan (`{host_bench} --once WINDOWS TARGETS`):

```
{chr(10).join(allocation_table(m['allocations']))}
```

Where Scan's instructions go on {PROFILE_WINDOWS:,} windows with {PROFILE_TARGETS} targets, by function,
self cost (`callgrind_annotate`):

```
{chr(10).join(m['profile'])}
```

## Windows under Wine

{windows_section(m['windows'], ratio, cores)}"""
