#!/usr/bin/python3
"""Checks the relative links of the tracked Markdown files: each must name a
file or directory of the repository, and each #anchor a heading of its
target, slugged as GitHub does. Prints every broken link as file:line.

A file counts when git tracks it or would (new and not ignored), so that a
document and the links to it can go into one commit; a link into build/
never resolves.
"""

import posixpath
import re
import subprocess
import sys
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent

FENCE = re.compile(r"^\s*(```|~~~)")
CODE_SPAN = re.compile(r"`+[^`]*`+")
# [text](target) and ![alt](target); the target may be <...> and may be
# followed by a title.
INLINE_LINK = re.compile(r"!?\[[^\]]*\]\(\s*(<[^>]*>|[^)\s]*)[^)]*\)")
REFERENCE_DEFINITION = re.compile(r"^\s{0,3}\[[^\]]+\]:\s*(<[^>]*>|\S+)")
HEADING = re.compile(r"^\s{0,3}(#{1,6})\s+(.*?)\s*#*\s*$")
SCHEME = re.compile(r"^[A-Za-z][A-Za-z0-9+.-]*:")


def repository_files():
    listing = subprocess.run(
        ["git", "ls-files", "--cached", "--others", "--exclude-standard"],
        cwd=ROOT, check=True, capture_output=True, text=True)
    return set(listing.stdout.splitlines())


def unfenced_lines(text):
    """(line number, line) of the lines outside fenced code blocks."""
    in_fence = False
    for number, line in enumerate(text.splitlines(), 1):
        if FENCE.match(line):
            in_fence = not in_fence
        elif not in_fence:
            yield number, line


def slug(heading):
    """GitHub's anchor for a heading: the text as shown, lower-case,
    punctuation dropped, each space a hyphen."""
    shown = re.sub(r"!?\[([^\]]*)\]\([^)]*\)", r"\1", heading).replace("`", "")
    return re.sub(r"[^\w\- ]", "", shown.lower()).replace(" ", "-")


def anchors(text):
    """The anchors of a Markdown text's headings; a repeated one gets -1,
    -2, ... as on GitHub."""
    found = set()
    seen = {}
    for _, line in unfenced_lines(text):
        match = HEADING.match(line)
        if not match:
            continue
        base = slug(match.group(2))
        count = seen.get(base, 0)
        seen[base] = count + 1
        found.add(base if count == 0 else f"{base}-{count}")
    return found


def links(text):
    """(line number, target) of each link outside code."""
    for number, line in unfenced_lines(text):
        line = CODE_SPAN.sub("", line)
        targets = [m.group(1) for m in INLINE_LINK.finditer(line)]
        definition = REFERENCE_DEFINITION.match(line)
        if definition:
            targets.append(definition.group(1))
        for target in targets:
            yield number, target.strip("<>")


def resolves(source, target, files, read):
    """Whether a link in the file `source` to `target` resolves."""
    if not target or SCHEME.match(target):
        return True  # empty, or a web address: not ours to check
    path, _, anchor = target.partition("#")
    name = source
    if path:
        name = posixpath.normpath(
            posixpath.join(posixpath.dirname(source), path))
        if name == ".." or name.startswith("../"):
            return False  # outside the repository
        is_dir = name == "." or any(f.startswith(name + "/") for f in files)
        if name not in files and not is_dir:
            return False
    if not anchor:
        return True
    return name.endswith(".md") and name in files and anchor in anchors(
        read(name))


def broken_links():
    """'file:line: target' for every broken link."""
    files = repository_files()

    def read(name):
        return (ROOT / name).read_text(encoding="utf-8")

    broken = []
    sources = [f for f in files if f.endswith(".md") and (ROOT / f).is_file()]
    for source in sorted(sources):
        for number, target in links(read(source)):
            if not resolves(source, target, files, read):
                broken.append(f"{source}:{number}: {target}")
    return broken


def main():
    broken = broken_links()
    for line in broken:
        print(f"broken link: {line}")
    print(f"markdown links: {len(broken)} broken")
    return 1 if broken else 0


if __name__ == "__main__":
    sys.exit(main())
