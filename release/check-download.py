#!/usr/bin/python3
"""Says whether downloaded release zips are this tree's rebuild, with the
release's published signature attached.

TREE (by default this one) holds the sources of the release, with their
committed signatures (signatures/VERSION), built and packed as
doc/release.md shows. Each downloaded zip is compared with the zip of the
same name in TREE/build/release: "same" when they are byte for byte equal.
Otherwise "differs", and diffoscope shows what differs, in the zip and in
the files it holds. Exits 1 when any zip differs.
"""

import argparse
import subprocess
import sys
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--tree", type=Path, default=ROOT,
                        help="the rebuilt tree (this one by default)")
    parser.add_argument("zips", type=Path, nargs="+", metavar="ZIP")
    args = parser.parse_args()
    all_same = True
    for download in args.zips:
        rebuild = args.tree / "build/release" / download.name
        if not rebuild.is_file():
            sys.exit(f"check-download: no {rebuild}: build and pack the "
                     "release in the tree first (doc/release.md)")
        if download.read_bytes() == rebuild.read_bytes():
            print(f"{download.name}: same")
            continue
        all_same = False
        print(f"{download.name}: differs from {rebuild}; diffoscope shows "
              "how (-: the rebuild, +: the download):", flush=True)
        subprocess.run(["diffoscope", rebuild, download], check=False)
    return 0 if all_same else 1


if __name__ == "__main__":
    sys.exit(main())
