#!/usr/bin/python3
"""Sums the bytes a GNU ld link map places, by archive member or object,
and prints the largest: where an executable's size comes from.

    link_map_sizes.py MAP [COUNT]

scripts/bench.py uses placed_sizes and table_lines as a module.
"""

import collections
import re
import sys

import link_map

# Input sections that end up in the image file; .bss takes no file bytes.
IN_FILE = re.compile(
    r"\.(?:text|rdata|data|xdata|pdata|eh_frame|ctors|dtors|tls|CRT)")


def placed_sizes(lines):
    sizes = collections.Counter()
    for name, size, origin in link_map.LinkMap("\n".join(lines)).sections:
        if IN_FILE.match(name):
            sizes[origin.rsplit("/", 1)[-1]] += size
    return sizes


def table_lines(sizes, count=15):
    """The total, then the largest origins, one "BYTES  ORIGIN" a line."""
    return [f"{sum(sizes.values()):8d}  in all"] + [
        f"{size:8d}  {origin}" for origin, size in sizes.most_common(count)]


def main():
    count = int(sys.argv[2]) if len(sys.argv) > 2 else 15
    with open(sys.argv[1]) as map_file:
        sizes = placed_sizes(map_file.read().split("\n"))
    print("\n".join(table_lines(sizes, count)))


if __name__ == "__main__":
    main()
