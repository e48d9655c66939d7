#!/usr/bin/env python3
"""Sums the bytes a GNU ld link map places, by archive member or object,
and prints the largest: where an executable's size comes from.

    link_map_sizes.py MAP [COUNT]

scripts/bench.py uses placed_sizes and table_lines as a module.
"""

import collections
import re
import sys

# Input sections that end up in the image file; .bss takes no file bytes.
SECTION = r"^ (\.(?:text|rdata|data|xdata|pdata|eh_frame|ctors|dtors|tls|CRT)\S*)"


def placed_sizes(lines):
    sizes = collections.Counter()
    start = next(i for i, line in enumerate(lines)
                 if line.startswith("Linker script and memory map"))
    lines = iter(lines[start:])
    for line in lines:
        # A long section name puts address, size and file on the next line.
        if re.match(SECTION + r"\s*$", line):
            line = line.rstrip() + " " + next(lines, "").strip()
        match = re.match(SECTION + r"\s+0x[0-9a-f]+\s+0x([0-9a-f]+)\s+(\S+)",
                         line)
        if match:
            sizes[match.group(3).rsplit("/", 1)[-1]] += int(match.group(2), 16)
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
