"""Draws bench/results.svg from the measurements of bench/bench.py: the
instructions of one scan against the windows of the desktop, Scan beside
the plain loop; and the ratios Scan / plain loop of the pairs under Wine
with their median and its confidence interval."""

import matplotlib

matplotlib.use("svg")
import matplotlib.pyplot as plt  # noqa: E402

import paired_ratio  # noqa: E402
import results_report  # noqa: E402

# One colour for each number of targets; the desktop of 1,000 windows has
# 999 where the larger ones have 1,000.
SERIES = [(0, "0 targets", "tab:blue"), (10, "10 targets", "tab:orange"),
          (999, "999 or 1,000 targets", "tab:green")]


def series_of(targets):
    return min(SERIES, key=lambda series: abs(series[0] - targets))


def instructions_panel(axes, counts):
    for key, label, colour in SERIES:
        rows = sorted((c for c in counts if series_of(c["targets"])[0] == key),
                      key=lambda c: c["windows"])
        if not rows:
            continue
        windows = [c["windows"] for c in rows]
        axes.plot(windows, [c["scan"] for c in rows], "o-", color=colour,
                  label=f"Scan, {label}")
        axes.plot(windows, [c["plain"] for c in rows], "s--", color=colour,
                  alpha=0.7, markerfacecolor="none",
                  label=f"plain loop, {label}")
    axes.set_xscale("log")
    axes.set_yscale("log")
    axes.set_xlabel("top-level windows on the simulated desktop")
    axes.set_ylabel("instructions per scan (callgrind)")
    worst = max(c["scan"] / c["plain"] for c in results_report.goal_desktops(counts))
    axes.set_title(f"Host: Scan and the plain loop\n"
                   f"worst ratio where the per-window path dominates "
                   f"{worst:.3f}, goal at most {results_report.HOST_GOAL:.2f}")
    axes.grid(True, which="major", alpha=0.3)
    axes.legend(fontsize="small")


def ratios_panel(axes, pairs):
    ratio = paired_ratio.median_ratio(pairs["scan_ms"], pairs["plain_ms"])
    numbers = range(1, len(ratio.ratios) + 1)
    axes.axhspan(ratio.low, ratio.high, color="tab:blue", alpha=0.15,
                 label=f"95% interval {ratio.low:.3f} to "
                       f"{ratio.high:.3f}")
    axes.axhline(ratio.median, color="tab:blue",
                 label=f"median {ratio.median:.3f}")
    axes.axhline(1, color="grey", linewidth=0.8)
    axes.plot(numbers, ratio.ratios, "o", color="black", markersize=4,
              label="ratio of one pair")
    axes.set_xlabel("pair, in the order measured")
    axes.set_ylabel("Scan / plain loop, thread CPU time")
    axes.set_title(f"Windows under Wine: {len(ratio.ratios)} pairs\n"
                   f"1,000 windows, 50 targets")
    axes.grid(True, alpha=0.3)
    axes.legend(fontsize="small", loc="best", framealpha=0.9)


def write(measurements, path):
    plt.rcParams["svg.hashsalt"] = "results"  # the same ids on every run
    figure, (left, right) = plt.subplots(1, 2, figsize=(12, 5.5))
    instructions_panel(left, measurements["callgrind"])
    ratios_panel(right, measurements["windows"]["pairs"])
    title = f"Benchmark results, {measurements['date']}"
    if measurements["quick"]:
        title += " (quick run)"
    figure.suptitle(title)
    figure.tight_layout()
    figure.savefig(path, metadata={"Date": None})
    plt.close(figure)
