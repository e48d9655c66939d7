#!/usr/bin/python3
"""Sums up paired samples of Scan and the plain loop, as scan_benchmark.exe
prints them ("pair N: Scan MS plain MS"): the median of the per-pair ratios
Scan / plain, with a 95% confidence interval from order statistics.

    paired_ratio.py < PAIRS

bench/bench.py uses read_pairs, median_ratio and summary_lines as a
module.
"""

import dataclasses
import math
import re
import statistics
import sys

PAIR = re.compile(r"^pair \d+: Scan ([0-9.]+) plain ([0-9.]+)$")


@dataclasses.dataclass
class MedianRatio:
    """The ratios Scan / plain of the pairs, their median and its
    confidence interval."""
    scan: list  # CPU ms of each pair's Scan sample
    plain: list  # and of its plain-loop sample
    ratios: list
    median: float
    low: float  # the interval's ends
    high: float
    k: int  # the ends are the k-th smallest and k-th largest ratio
    coverage: float


def median_interval(values, confidence=0.95):
    """The order statistics that bound the median with at least the given
    confidence, whatever the distribution: the k-th smallest and k-th
    largest value, k the largest with P(Binomial(n, 1/2) < k) <= alpha/2."""
    n = len(values)
    ordered = sorted(values)
    alpha = 1 - confidence
    below = 0.0  # P(Binomial(n, 1/2) < k)
    k = 0
    while True:
        next_below = below + math.comb(n, k) / 2**n
        if next_below > alpha / 2:
            break
        below = next_below
        k += 1
    if k == 0:
        raise ValueError(f"{n} pairs are too few for a {confidence:.0%} interval")
    return ordered[k - 1], ordered[n - k], k, 1 - 2 * below


def read_pairs(lines):
    """The CPU ms of Scan and of the plain loop in each "pair" line."""
    scan, plain = [], []
    for line in lines:
        match = PAIR.match(line.strip())
        if match:
            scan.append(float(match.group(1)))
            plain.append(float(match.group(2)))
    return scan, plain


def median_ratio(scan, plain):
    if any(ms <= 0 for ms in plain):
        raise ValueError("a plain-loop sample took no measurable CPU time")
    ratios = [s / p for s, p in zip(scan, plain)]
    low, high, k, coverage = median_interval(ratios)
    return MedianRatio(scan, plain, ratios, statistics.median(ratios),
                     low, high, k, coverage)


def summary_lines(j):
    n = len(j.ratios)
    quartiles = statistics.quantiles(j.ratios, n=4)
    return [
        f"pairs: {n}",
        f"CPU ms per sample, medians: Scan {statistics.median(j.scan):.1f}, "
        f"plain loop {statistics.median(j.plain):.1f}",
        f"median of the ratios Scan / plain loop: {j.median:.3f}",
        f"ratios from {min(j.ratios):.3f} to {max(j.ratios):.3f}, quartiles "
        f"{quartiles[0]:.3f} and {quartiles[2]:.3f}",
        f"95% interval: {j.low:.3f} to {j.high:.3f} (ratios {j.k} and "
        f"{n + 1 - j.k} of {n} in order, coverage {j.coverage:.3f})",
    ]


def main():
    try:
        ratio = median_ratio(*read_pairs(sys.stdin))
    except ValueError as error:
        sys.exit(str(error))
    print("\n".join(summary_lines(ratio)))


if __name__ == "__main__":
    main()
