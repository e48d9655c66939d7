#!/usr/bin/env python3
"""Checks the release after the Windows builds (part of scripts/test-all.sh,
which builds and tests first).

It packs both zips, checks what each holds (the stripped, hardened
quenderfall.exe of the build tree, importing only what
cmake/allowed-imports.txt allows, whose PE header names the oldest Windows
that README.txt states; README.txt and LICENSE.txt with Windows line ends)
and SHA256SUMS beside them, and that the functions of ours that need it are
stack-protected in the objects the executables were linked from. Then it
copies the sources to another path and, as another user, builds both
executables and packs both zips again: all must come out byte for byte the
same. The test command runs both executables' Windows tests before this
check.
"""

import hashlib
import os
import pwd
import re
import shutil
import subprocess
import sys
import tempfile
import time
import zipfile
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
RELEASE = "build/release"
# The zip name's suffix for each Windows preset.
PACKAGES = {"windows-x64": "win64", "windows-x86": "win32"}
MEMBERS = ["LICENSE.txt", "README.txt", "quenderfall.exe"]
ALLOWED_IMPORTS = ROOT / "cmake/allowed-imports.txt"
# MinGW-w64's 64-bit objdump and nm read 32-bit programs too.
OBJDUMP = "x86_64-w64-mingw32-objdump"
NM = "x86_64-w64-mingw32-nm"
# PE DllCharacteristics: address space layout randomization (with 64-bit
# addresses too) and data execution prevention.
DYNAMIC_BASE = 0x0040
HIGH_ENTROPY_VA = 0x0020
NX_COMPAT = 0x0100
# What README.txt says of the oldest Windows, and the OS and subsystem
# versions (major, minor) in the PE header that say the same, by zip: XP is
# 5.1; the oldest 64-bit Windows, XP x64, is 5.2. CMakeLists.txt sets them. A
# new statement needs new versions, there and here.
OLDEST_WINDOWS = ("It runs on Windows XP and later; the win64 zip's copy "
                  "needs 64-bit Windows.")
OLDEST_WINDOWS_VERSIONS = {"win32": (5, 1), "win64": (5, 2)}
# Functions of ours that -fstack-protector-strong must guard, by source file,
# each for the array on its stack or the address of a local it hands on: in
# the unstripped objects of the build tree, each calls __stack_chk_fail.
STACK_GUARDED = {
    # The array behind its list of hexadecimal prefixes.
    "runtime/text.cc": ["runtime::TryStrToInt"],
    # The line's bytes in a local string; WriteFile's count of bytes written.
    "runtime/console-win32.cc": ["runtime::WriteToStandardHandle"],
    # The callback and its parameter, passed to Windows by address.
    "winsys/window_system-win32.cc": ["winsys::EnumWindows",
                                      "winsys::EnumChildWindows"],
}


class ReleaseError(Exception):
    pass


def run(command, cwd=ROOT, user=None):
    """Runs a command, its output shown only when it fails."""
    if user is not None:
        command = as_user(user) + command
    result = subprocess.run(command, cwd=cwd, stdout=subprocess.PIPE,
                            stderr=subprocess.STDOUT, text=True)
    if result.returncode:
        raise ReleaseError(f"{' '.join(map(str, command))} failed:\n"
                           f"{result.stdout}")
    return result.stdout


def as_user(uid):
    """The command prefix that runs a command as uid, with gid uid."""
    if os.geteuid() == 0:
        return ["setpriv", f"--reuid={uid}", f"--regid={uid}",
                "--clear-groups"]
    # Without root: a user namespace in which the caller is uid.
    return ["unshare", "--user", f"--map-user={uid}", f"--map-group={uid}"]


def unused_uid():
    """A uid that no account has, nor the caller."""
    uid = 4000
    while True:
        try:
            pwd.getpwuid(uid)
        except KeyError:
            return uid
        uid += 1


def sha256(path):
    return hashlib.sha256(Path(path).read_bytes()).hexdigest()


def version():
    cache = (ROOT / "build/windows-x64/CMakeCache.txt").read_text()
    match = re.search(r"^CMAKE_PROJECT_VERSION:STATIC=(.*)$", cache, re.M)
    return match.group(1)


def zip_names(tree, ver):
    """preset -> the path of its zip in the release folder of tree."""
    return {preset: Path(tree, RELEASE, f"quenderfall-{ver}-{suffix}.zip")
            for preset, suffix in PACKAGES.items()}


def pack(tree, user=None):
    shutil.rmtree(Path(tree, RELEASE), ignore_errors=True)
    for preset in PACKAGES:
        run(["cpack", "--preset", preset], cwd=tree, user=user)


def imports(exe, name):
    """The set of "DLL!function" that exe imports, from objdump; at least one
    function of each DLL named."""
    found = set()
    dlls = []
    dll = None
    for line in run([OBJDUMP, "-p", exe]).splitlines():
        if match := re.match(r"\tDLL Name: (\S+)$", line):
            dll = match.group(1)
            dlls.append(dll)
        elif not line.strip():
            dll = None
        elif dll and (match := re.match(r"\t[0-9a-f]+\t +\d+  (\S+)$", line)):
            found.add(f"{dll}!{match.group(1)}")
    if not dlls:
        raise ReleaseError(f"{name}: read no imported DLL from objdump -p")
    for dll in dlls:
        if not any(entry.startswith(f"{dll}!") for entry in found):
            raise ReleaseError(f"{name}: read no function imported from {dll}")
    return found


def allowed_imports():
    lines = ALLOWED_IMPORTS.read_text().splitlines()
    return {line.strip() for line in lines
            if line.strip() and not line.startswith("#")}


def header_field(headers, field, name):
    """The number objdump -p shows for a field of the PE header."""
    match = re.search(rf"^{field}\s+([0-9a-f]+)\b", headers, re.M)
    if not match:
        raise ReleaseError(f"{name}: objdump -p shows no {field}")
    return match.group(1)


def check_hardening(exe, name):
    """Address space randomization and no execution of data."""
    headers = run([OBJDUMP, "-p", exe])
    magic = header_field(headers, "Magic", name)
    flags = int(header_field(headers, "DllCharacteristics", name), 16)
    wanted = {"DYNAMIC_BASE": DYNAMIC_BASE, "NX_COMPAT": NX_COMPAT}
    if magic == "020b":  # PE32+, a 64-bit program
        wanted["HIGH_ENTROPY_VA"] = HIGH_ENTROPY_VA
    missing = [flag for flag, bit in wanted.items() if not flags & bit]
    if missing:
        raise ReleaseError(f"{name} lacks {', '.join(missing)}")
    # Randomization moves a program only if it keeps its relocations.
    if not re.search(r"^Entry 5 [0-9a-f]+ 0*[1-9a-f][0-9a-f]* Base Reloc",
                     headers, re.M):
        raise ReleaseError(f"{name} has no relocations to move it by")


def check_oldest_windows(exe, readme, suffix, name):
    """The PE header names, as the oldest Windows to run on, the one
    README.txt states."""
    if OLDEST_WINDOWS not in " ".join(readme.decode().split()):
        raise ReleaseError(f"{name}: README.txt no longer says "
                           f"\"{OLDEST_WINDOWS}\"; give OLDEST_WINDOWS and "
                           "OLDEST_WINDOWS_VERSIONS in "
                           "scripts/check-release.py the new statement and "
                           "the PE versions it stands for")
    headers = run([OBJDUMP, "-p", exe])
    stated = OLDEST_WINDOWS_VERSIONS[suffix]
    for kind in ("OSystem", "Subsystem"):
        version = tuple(int(header_field(headers, f"{part}{kind}Version",
                                         name))
                        for part in ("Major", "Minor"))
        if version != stated:
            raise ReleaseError(
                f"{name}: quenderfall.exe's {kind} version is "
                f"{version[0]}.{version[1]}, where README.txt states "
                f"{stated[0]}.{stated[1]}")


def guarded_functions(obj):
    """Each function defined in an object, by its qualified name (anonymous
    namespaces left out), and whether it calls __stack_chk_fail."""
    functions = {}
    function = None
    for line in run([OBJDUMP, "-dr", "-C", obj]).splitlines():
        if match := re.match(r"[0-9a-f]+ <(.*)>:$", line):
            name = match.group(1).replace("(anonymous namespace)::", "")
            function = name.split("(")[0]
            functions.setdefault(function, False)
        elif function and re.search(r"\s_?__stack_chk_fail$", line):
            functions[function] = True
    if not functions:
        raise ReleaseError(f"{obj.relative_to(ROOT)}: objdump -dr shows no "
                           "function")
    return functions


def check_stack_protection(preset):
    """The functions of STACK_GUARDED call __stack_chk_fail, as compiled for
    the quenderfall.exe of preset."""
    objects = ROOT / "build" / preset / "CMakeFiles"
    for source, names in STACK_GUARDED.items():
        found = sorted(objects.glob(f"quenderfall*.dir/{source}.obj"))
        if len(found) != 1:
            raise ReleaseError(f"build/{preset}: not one object of {source}: "
                               f"{found}")
        functions = guarded_functions(found[0])
        for name in names:
            if name not in functions:
                raise ReleaseError(f"build/{preset}: {source} defines no "
                                   f"{name} (STACK_GUARDED is out of date)")
            if not functions[name]:
                raise ReleaseError(f"build/{preset}: {name} ({source}) is "
                                   "not stack-protected")
    print(f"{preset}: stack protection in "
          f"{sum(map(len, STACK_GUARDED.values()))} functions of ours")


def installed(preset, name):
    """The file that the build of preset installs as name."""
    script = (ROOT / "build" / preset / "cmake_install.cmake").read_text()
    match = re.search(rf'"([^"]*/{re.escape(name)})"', script)
    if not match:
        raise ReleaseError(f"build/{preset} installs no {name}")
    return Path(match.group(1))


def check_zip(zip_path, preset, ver, unpacked):
    """Checks one zip, unpacked into a folder of its name (as Windows'
    "Extract All" does) in unpacked; returns what it imports."""
    name = zip_path.name
    if not zip_path.is_file():
        raise ReleaseError(f"{preset}: no {name}")
    folder = unpacked / zip_path.stem
    with zipfile.ZipFile(zip_path) as archive:
        members = sorted(archive.namelist())
        if members != MEMBERS:
            raise ReleaseError(f"{name} holds {' '.join(members)}")
        archive.extractall(folder)

    exe = folder / "quenderfall.exe"
    if exe.read_bytes() != (ROOT / "build" / preset /
                            "quenderfall.exe").read_bytes():
        raise ReleaseError(f"{name}: quenderfall.exe is not the one in "
                           f"build/{preset}")
    symbols = subprocess.run([NM, exe], stdout=subprocess.PIPE,
                             stderr=subprocess.DEVNULL).stdout
    if symbols:
        raise ReleaseError(f"{name}: quenderfall.exe is not stripped")
    check_hardening(exe, f"{name}: quenderfall.exe")

    readme = (folder / "README.txt").read_bytes()
    if readme != installed(preset, "README.txt").read_bytes():
        raise ReleaseError(f"{name}: README.txt is not the one the build "
                           "installs")
    if not readme.startswith(f"Quenderfall {ver}\r\n".encode()):
        raise ReleaseError(f"{name}: README.txt does not begin with "
                           f"Quenderfall {ver}")
    if re.search(rb"(?<!\r)\n", readme) or not readme.endswith(b"\r\n"):
        raise ReleaseError(f"{name}: README.txt has a line end without CR")
    license_text = (ROOT / "LICENSE").read_bytes().replace(b"\n", b"\r\n")
    if (folder / "LICENSE.txt").read_bytes() != license_text:
        raise ReleaseError(f"{name}: LICENSE.txt is not LICENSE with Windows "
                           "line ends")
    check_oldest_windows(exe, readme, PACKAGES[preset], name)
    return imports(exe, f"{name}: quenderfall.exe")


def check_imports(imported, allowed):
    """imported: zip name -> what its quenderfall.exe imports."""
    unlisted = [f"{name}: {', '.join(sorted(found - allowed))}"
                for name, found in imported.items() if found - allowed]
    if unlisted:
        raise ReleaseError(f"quenderfall.exe imports what "
                           f"{ALLOWED_IMPORTS.relative_to(ROOT)} does not "
                           f"allow:\n" + "\n".join(unlisted))
    if unused := sorted(allowed.difference(*imported.values())):
        print(f"release: allowed but not imported: {', '.join(unused)}")


def check_sums(release, unpacked, zips):
    """SHA256SUMS lists each zip and its quenderfall.exe, unpacked into a
    folder of the zip's name, with their SHA-256."""
    listed = []
    for line in (release / "SHA256SUMS").read_text().splitlines():
        digest, name = line.split("  ", 1)
        listed.append(name)
        path = release / name if name.endswith(".zip") else unpacked / name
        if sha256(path) != digest:
            raise ReleaseError(f"SHA256SUMS: {name} does not match")
    expected = []
    for zip_path in sorted(zips.values()):
        expected += [zip_path.name, f"{zip_path.stem}/quenderfall.exe"]
    if listed != expected:
        raise ReleaseError(f"SHA256SUMS lists {' '.join(listed)}")


def check_built_again(work, zips):
    """Builds both executables and packs both zips again, as another user
    in a copy of the sources at another path; all must be the same."""
    user = unused_uid()
    tree = work / "sources"
    shutil.copytree(ROOT, tree, symlinks=True,
                    ignore=lambda folder, names: [
                        name for name in names
                        if Path(folder) == ROOT and name in ("build", ".git")])
    if os.geteuid() == 0:
        work.chmod(0o755)
        run(["chown", "-R", f"{user}:{user}", tree])
    for preset in PACKAGES:
        # Only what goes into the zip; the tests ran in the first build.
        run(["cmake", "--preset", preset, "-DBUILD_TESTING=OFF",
             "-DQUENDERFALL_BENCHMARKS=OFF"], cwd=tree, user=user)
        run(["cmake", "--build", "--preset", preset, "-j",
             str(os.cpu_count())], cwd=tree, user=user)
        tested = sha256(ROOT / "build" / preset / "quenderfall.exe")
        again = sha256(tree / "build" / preset / "quenderfall.exe")
        if tested != again:
            raise ReleaseError(f"{preset}: a second build gives a different "
                               "quenderfall.exe")
        print(f"{preset}: the same quenderfall.exe from two builds: {tested}")
    pack(tree, user)
    for name in [path.name for path in zips.values()] + ["SHA256SUMS"]:
        first = (ROOT / RELEASE / name).read_bytes()
        again = (tree / RELEASE / name).read_bytes()
        if first != again:
            at = next((i for i, (a, b) in enumerate(zip(first, again))
                       if a != b), min(len(first), len(again)))
            raise ReleaseError(f"{name} differs when uid {user} packs it "
                               f"(first at byte {at})")
    print(f"release: the same zips and SHA256SUMS when uid {user} packs them")


def main():
    started = time.monotonic()
    ver = version()
    zips = zip_names(ROOT, ver)
    with tempfile.TemporaryDirectory() as work:
        work = Path(work)
        pack(ROOT)
        unpacked = work / "unpacked"
        imported = {zip_path.name: check_zip(zip_path, preset, ver, unpacked)
                    for preset, zip_path in zips.items()}
        for preset in PACKAGES:
            check_stack_protection(preset)
        check_imports(imported, allowed_imports())
        check_sums(ROOT / RELEASE, unpacked, zips)
        print(f"release: {' '.join(sorted(p.name for p in zips.values()))} "
              "and SHA256SUMS checked")
        check_built_again(work, zips)
    print(f"release: checked in {time.monotonic() - started:.0f} s")


if __name__ == "__main__":
    try:
        main()
    except ReleaseError as error:
        sys.exit(f"check-release: {error}")
