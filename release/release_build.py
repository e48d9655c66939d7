"""The release's Windows builds, as the release tools see them: each build
preset with the platform its zip and signature are named by, and the
version the builds were configured with."""

import re
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
# The zip name's suffix for each Windows preset, in the order they are built
# and packed: the 64-bit pack's check zip takes the 32-bit build's programs.
PACKAGES = {"windows-x86": "win32", "windows-x64": "win64"}


def version():
    cache = (ROOT / "build/windows-x64/CMakeCache.txt").read_text()
    match = re.search(r"^CMAKE_PROJECT_VERSION:STATIC=(.*)$", cache, re.M)
    return match.group(1)
