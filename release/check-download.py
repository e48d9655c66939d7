#!/usr/bin/python3
"""Says whether downloaded release zips are this tree's rebuild, with the
release's published signature attached.

  release/check-download.py [--tree TREE] ZIP...

TREE (by default this one) holds the sources of the release, with their
committed signatures (signatures/VERSION), built and packed as
doc/release.md shows. Each downloaded zip is compared with the zip of the
same name in TREE/build/release: "same" when they are byte for byte equal.
Otherwise "differs", naming each file that differs; for quenderfall.exe it
also says whether its code, the signature left out, is the rebuild's.
Exits 1 when any zip differs.
"""

import argparse
import sys
import tempfile
import zipfile
from pathlib import Path

from attach_signature import osslsigncode

ROOT = Path(__file__).resolve().parent.parent


def unsigned(exe_bytes, work, name):
    """The executable with its signature removed (as it is if unsigned)."""
    signed, stripped = work / f"{name}.exe", work / f"{name}.unsigned.exe"
    signed.write_bytes(exe_bytes)
    status, _ = osslsigncode("remove-signature", "-in", signed, "-out",
                             stripped)
    return stripped.read_bytes() if status == 0 else exe_bytes


def differences(download, rebuild):
    """What differs between two zips, one line each."""
    with zipfile.ZipFile(download) as got, zipfile.ZipFile(rebuild) as built:
        got_names, built_names = set(got.namelist()), set(built.namelist())
        found = [f"  {name}: only in the download"
                 for name in sorted(got_names - built_names)]
        found += [f"  {name}: only in the rebuild"
                  for name in sorted(built_names - got_names)]
        for name in sorted(got_names & built_names):
            got_bytes, built_bytes = got.read(name), built.read(name)
            if got_bytes == built_bytes:
                continue
            if name != "quenderfall.exe":
                found.append(f"  {name}: differs")
                continue
            with tempfile.TemporaryDirectory() as work:
                same_code = (unsigned(got_bytes, Path(work), "download") ==
                             unsigned(built_bytes, Path(work), "rebuild"))
            found.append(
                "  quenderfall.exe: differs; without their signatures the "
                f"two are {'the same' if same_code else 'different code'}")
    return found or ["  the zips hold the same files, packed differently"]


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
        print(f"{download.name}: differs from {rebuild}")
        print("\n".join(differences(download, rebuild)))
    return 0 if all_same else 1


if __name__ == "__main__":
    sys.exit(main())
