#!/usr/bin/env python3
"""Judges paired samples of Scan and the plain loop, as scan_benchmark.exe
prints them ("pair N: Scan MS plain MS"): the median of the per-pair ratios
Scan / plain, with a 95% confidence interval from order statistics, against
a goal for the interval's upper end.

    paired_ratio.py [GOAL] < PAIRS
"""

import math
import re
import statistics
import sys

PAIR = re.compile(r"^pair \d+: Scan ([0-9.]+) plain ([0-9.]+)$")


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


def main():
    goal = float(sys.argv[1]) if len(sys.argv) > 1 else 1.05
    scan, plain = [], []
    for line in sys.stdin:
        match = PAIR.match(line.strip())
        if match:
            scan.append(float(match.group(1)))
            plain.append(float(match.group(2)))
    if any(ms <= 0 for ms in plain):
        sys.exit("a plain-loop sample took no measurable CPU time")
    ratios = [s / p for s, p in zip(scan, plain)]
    low, high, k, coverage = median_interval(ratios)
    n = len(ratios)
    print(f"pairs: {n}")
    print(f"CPU ms per sample, medians: Scan {statistics.median(scan):.1f}, "
          f"plain loop {statistics.median(plain):.1f}")
    print(f"median of the ratios Scan / plain loop: "
          f"{statistics.median(ratios):.3f}")
    quartiles = statistics.quantiles(ratios, n=4)
    print(f"ratios from {min(ratios):.3f} to {max(ratios):.3f}, quartiles "
          f"{quartiles[0]:.3f} and {quartiles[2]:.3f}")
    print(f"95% interval: {low:.3f} to {high:.3f} (ratios {k} and {n + 1 - k} "
          f"of {n} in order, coverage {coverage:.3f})")
    print(f"goal: upper end at most {goal:.2f}: "
          f"{'met' if high <= goal else 'missed'}")


if __name__ == "__main__":
    main()
