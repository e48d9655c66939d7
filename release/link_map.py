#!/usr/bin/python3
"""Reads the map that GNU ld writes with -Map (LinkMap). Paths outside the
build tree are absolute in the map, written as the compiler driver found
them ("lib/gcc/.../../../.."); they come back normalized.

As a program, the bytes the map places in the image file, in all and by
archive member or object, largest first (the benchmarks print it):

    release/link_map.py MAP [COUNT]
"""

import os
import re
import sys
from collections import Counter, defaultdict

MEMBERS_HEADING = "Archive member included"
# The headings that may follow the list of archive members.
AFTER_MEMBERS = ("Discarded input sections", "Allocating common symbols",
                 "Memory Configuration")
MEMORY_MAP_HEADING = "Linker script and memory map"
# "archive(member)" of an archive outside the build tree.
ARCHIVE_MEMBER = re.compile(r"(/\S+)\(([^()]+)\)")
# The same of an archive of the build tree, by its path from the link's
# folder.
BUILT_MEMBER = re.compile(r"([^/\s]\S*\.a)\(([^()]+)\)")
# An input section in the memory map: name, address, size, the file it came
# from. A name too long for its column puts the rest on the next line.
INPUT_SECTION = re.compile(r" (\.\S+)\s+0x[0-9a-f]+\s+0x([0-9a-f]+)\s+(\S+)")
LONG_SECTION_NAME = re.compile(r" \.\S+\s*")
# Input sections that end up in the image file; .bss takes no file bytes.
IN_FILE = re.compile(
    r"\.(?:text|rdata|data|xdata|pdata|eh_frame|ctors|dtors|tls|CRT)")


class LinkMap:
    """What one link map says:
    - members: archive -> the set of its members that the linker took;
    - built: the same for the archives of the build tree;
    - objects: the object files it loaded whole, sorted;
    - archives: the archives it searched, sorted;
    - sections: (name, size, file) of each input section placed, in order;
      file as the map writes it, "archive(member)" or an object's path.
    """

    def __init__(self, text):
        lines = text.splitlines()
        self.members = defaultdict(set)
        self.built = defaultdict(set)
        in_members = False
        for line in lines:
            if line.startswith(MEMBERS_HEADING):
                in_members = True
            elif line.startswith(AFTER_MEMBERS):
                in_members = False
            elif in_members and (match := ARCHIVE_MEMBER.match(line)):
                self.members[os.path.normpath(match[1])].add(match[2])
            elif in_members and (match := BUILT_MEMBER.match(line)):
                self.built[os.path.normpath(match[1])].add(match[2])
        loaded = {os.path.normpath(path)
                  for path in re.findall(r"^LOAD (/\S+)$", text, re.M)}
        self.objects = sorted(path for path in loaded if path.endswith(".o"))
        self.archives = sorted(path for path in loaded if path.endswith(".a"))
        memory_map = lines[lines.index(MEMORY_MAP_HEADING):]
        self.sections = []
        for line, after in zip(memory_map, memory_map[1:] + [""]):
            if LONG_SECTION_NAME.fullmatch(line):
                line = line.rstrip() + " " + after.strip()
            if match := INPUT_SECTION.match(line):
                self.sections.append((match[1], int(match[2], 16), match[3]))

    def import_members(self):
        """The (archive, member) pairs that put an import section (.idata$N)
        into the program: members of import libraries."""
        return {(os.path.normpath(match[1]), match[2])
                for name, _, origin in self.sections
                if re.fullmatch(r"\.idata\$\d", name)
                and (match := ARCHIVE_MEMBER.fullmatch(origin))}

    def placed_sizes(self):
        """Bytes in the image file by archive member or object file name."""
        sizes = Counter()
        for name, size, origin in self.sections:
            if IN_FILE.match(name):
                sizes[origin.rsplit("/", 1)[-1]] += size
        return sizes


def main():
    count = int(sys.argv[2]) if len(sys.argv) > 2 else 15
    with open(sys.argv[1]) as map_file:
        sizes = LinkMap(map_file.read()).placed_sizes()
    print(f"{sum(sizes.values()):8d}  in all")
    for origin, size in sizes.most_common(count):
        print(f"{size:8d}  {origin}")


if __name__ == "__main__":
    main()
