"""The release's Windows builds, as the release tools see them: each build
preset with the platform its zip and signature are named by, and the
version the builds were configured with."""

import re
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
# The zip name's suffix for each Windows preset.
PACKAGES = {"windows-x64": "win64", "windows-x86": "win32"}


def version():
    cache = (ROOT / "build/windows-x64/CMakeCache.txt").read_text()
    match = re.search(r"^CMAKE_PROJECT_VERSION:STATIC=(.*)$", cache, re.M)
    return match.group(1)
