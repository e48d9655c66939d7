#!/usr/bin/python3
"""Checks the release after the Windows builds (part of scripts/test-all.sh,
which builds and tests first); doc/release.md says what and why.

It packs the zips into build/release (each build's, and the 64-bit build's
check zip), which must hold them and SHA256SUMS alone, and checks each
zip's members: the stripped, hardened quenderfall.exe of the build tree
(unsigned unless a signature is committed for it), whose imports
release/allowed-imports.txt allows and whose PE header names the oldest
Windows that README.txt states; README.txt and LICENSE.txt with Windows
line ends; the notices and the SBOM against the link map, the SBOM valid
CycloneDX; the check zip's programs those of the build trees, its notices
against each program's link map; SHA256SUMS with sha256sum --check; stack
protection in the objects. Then reprotest builds both executables and packs
the zips again in a copy of the sources, varying the build's environment:
they must be the release's own, the tested executables, byte for byte,
diffoscope showing any difference.

A signed release's executables must also verify with their timestamps,
carry a valid PE checksum and, their signatures removed, be the tested
executables. --signatures DIR checks, after the tree's own, the release
signed with DIR's signatures (as release/sign-release.py writes them),
built and packed outside the tree (--out). --packed only checks the release
packed in a folder (build/release by default) as the tree's own.
"""

import argparse
import hashlib
import json
import os
import re
import shlex
import shutil
import subprocess
import sys
import tempfile
import time
import zipfile
from pathlib import Path

import pefile

from attach_signature import SignatureError, osslsigncode, verify
from link_map import LinkMap
from release_build import PACKAGES, version

ROOT = Path(__file__).resolve().parent.parent
RELEASE = "build/release"
MEMBERS = ["LICENSE.txt", "README.txt", "THIRD-PARTY-NOTICES.txt",
           "quenderfall.cdx.json", "quenderfall.exe"]
# The programs of the check zip by their paths in it: the build tree and the
# path there of each; quenderfall.exe is the one its zip ships, signed or not.
CHECK_PROGRAMS = {
    "quenderfall-check.exe": ("windows-x64",
                              "check/quenderfall-check.exe"),
    "on_desktop.exe": ("windows-x64", "check/on_desktop.exe"),
    "x64/quenderfall.exe": ("windows-x64", "quenderfall.exe"),
    "x64/quenderfall_window_tests.exe": (
        "windows-x64", "tests/wine/quenderfall_window_tests.exe"),
    "x64/sample_wincron.exe": (
        "windows-x64", "sample_wincron/sample_wincron.exe"),
    "x86/quenderfall.exe": ("windows-x86", "quenderfall.exe"),
    "x86/quenderfall_window_tests.exe": (
        "windows-x86", "tests/wine/quenderfall_window_tests.exe"),
    "x86/sample_wincron.exe": (
        "windows-x86", "sample_wincron/sample_wincron.exe"),
}
CHECK_MEMBERS = sorted(["LICENSE.txt", "README.txt", "THIRD-PARTY-NOTICES.txt",
                        *CHECK_PROGRAMS])
# The archives that the build makes from a Debian package's sources and the
# notices cover (release/check-zip.cmake): GoogleTest, in the window tests.
BUILT_THIRD_PARTY = {"libgtest.a"}
# In the name of a run-time file's folder and of its Debian package, the
# processor it is built for.
PROCESSORS = {"i686-w64-mingw32": "i686", "x86_64-w64-mingw32": "x86-64"}
ALLOWED_IMPORTS = ROOT / "release/allowed-imports.txt"
# MinGW-w64's 64-bit objdump disassembles 32-bit objects too.
OBJDUMP = "x86_64-w64-mingw32-objdump"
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


# What README.txt says of the executable, signed or not
# (release/release.cmake).
SIGNED_STATEMENTS = {True: "Quenderfall.exe is signed:",
                     False: "Quenderfall.exe is not signed,"}
# The CycloneDX validator, installed with npm by scripts/install-deps.sh.
SBOM_VALIDATOR = ROOT / "release/sbom/validate.mjs"
# The SPDX expression operators, beside license identifiers.
SPDX_OPERATORS = {"AND", "OR", "WITH"}


class ReleaseError(Exception):
    pass


def run(command, cwd=ROOT):
    """Runs a command, its output shown only when it fails."""
    result = subprocess.run(command, cwd=cwd, stdout=subprocess.PIPE,
                            stderr=subprocess.STDOUT, text=True)
    if result.returncode:
        raise ReleaseError(f"{' '.join(map(str, command))} failed:\n"
                           f"{result.stdout}")
    return result.stdout


def same(first, second):
    """Fails, with diffoscope's account of what differs, unless the two
    files are the same bytes."""
    if Path(first).read_bytes() != Path(second).read_bytes():
        run(["diffoscope", first, second])


# The executables the Windows tests ran, by preset.
TESTED = {preset: ROOT / "build" / preset / "quenderfall.exe"
          for preset in PACKAGES}
# What a build that only packs needs: no tests, no benchmarks.
PACKING_ONLY = "-DBUILD_TESTING=OFF -DQUENDERFALL_BENCHMARKS=OFF"


class Release:
    """A release as a tree's build folder makes it: a build tree for each
    preset in build/, the zips and SHA256SUMS packed into build/release, the
    executables signed with the signatures of a folder (None: unsigned)."""

    def __init__(self, tree, signatures):
        self.tree = tree
        self.signatures = signatures
        self.folder = tree / RELEASE

    def build(self, preset):
        return self.tree / "build" / preset

    def shipped_exe(self, preset):
        return self.build(preset) / ("signed/quenderfall.exe"
                                     if self.signatures else
                                     "quenderfall.exe")

    def program(self, preset, path):
        """A program of the build tree preset, by its path there; the
        shipped one for quenderfall.exe."""
        if path == "quenderfall.exe":
            return self.shipped_exe(preset)
        return self.build(preset) / path

    def zips(self, ver):
        """preset -> the path of its zip."""
        return {preset: self.folder / f"quenderfall-{ver}-{suffix}.zip"
                for preset, suffix in PACKAGES.items()}

    def check_zip(self, ver):
        return self.folder / f"quenderfall-{ver}-check.zip"


def packing(release, tree, configure=True):
    """The shell command that packs release's zips into tree's build/release,
    emptied first, building what they need in tree's build trees; with
    configure, it configures those first, from the sources of the folder it
    runs in, to attach release's signatures and build only what zips hold.
    The 32-bit build comes first: the 64-bit pack takes its programs."""
    signing = (shlex.quote(f"-DQUENDERFALL_SIGNATURES={release.signatures}")
               if release.signatures else "")
    x86_build = shlex.quote(f"-DQUENDERFALL_X86_BUILD={tree}/build/"
                            "windows-x86")
    folder = shlex.quote(f"{tree}/{RELEASE}")
    steps = [f"rm -rf {folder}"]
    for preset in PACKAGES:
        build = shlex.quote(f"{tree}/build/{preset}")
        if configure:
            steps += [f"cmake --preset {preset} -B {build} {PACKING_ONLY} "
                      f"{signing} {x86_build}",
                      f"cmake --build {build} -j $(nproc)"]
        steps.append(f"cpack --config {build}/CPackConfig.cmake -B {folder}")
    return " && ".join(steps + [f"rm -r {folder}/_CPack_Packages"])


def imports(pe, name):
    """The set of "DLL!function" that a program imports (by ordinal:
    "DLL!#ordinal"); at least one function of each DLL named."""
    found = set()
    entries = getattr(pe, "DIRECTORY_ENTRY_IMPORT", [])
    if not entries:
        raise ReleaseError(f"{name}: imports no DLL")
    for entry in entries:
        dll = entry.dll.decode()
        if not entry.imports:
            raise ReleaseError(f"{name}: imports no function from {dll}")
        found.update(f"{dll}!{function.name.decode()}" if function.name
                     else f"{dll}!#{function.ordinal}"
                     for function in entry.imports)
    return found


def allowed_imports():
    lines = ALLOWED_IMPORTS.read_text().splitlines()
    return {line.strip() for line in lines
            if line.strip() and not line.startswith("#")}


def check_hardening(pe, name):
    """Address space randomization (with 64-bit addresses too) and no
    execution of data."""
    wanted = ["DYNAMIC_BASE", "NX_COMPAT"]
    if pe.PE_TYPE == pefile.OPTIONAL_HEADER_MAGIC_PE_PLUS:  # 64-bit
        wanted.append("HIGH_ENTROPY_VA")
    missing = [flag for flag in wanted if not getattr(
        pe.OPTIONAL_HEADER, f"IMAGE_DLLCHARACTERISTICS_{flag}")]
    if missing:
        raise ReleaseError(f"{name} lacks {', '.join(missing)}")
    # Randomization moves a program only if it keeps its relocations.
    relocations = pe.OPTIONAL_HEADER.DATA_DIRECTORY[
        pefile.DIRECTORY_ENTRY["IMAGE_DIRECTORY_ENTRY_BASERELOC"]]
    if not relocations.Size:
        raise ReleaseError(f"{name} has no relocations to move it by")


def check_oldest_windows(pe, readme, suffix, name):
    """The PE header names, as the oldest Windows to run on, the one
    README.txt states."""
    if OLDEST_WINDOWS not in " ".join(readme.decode().split()):
        raise ReleaseError(f"{name}: README.txt no longer says "
                           f"\"{OLDEST_WINDOWS}\"; give OLDEST_WINDOWS and "
                           "OLDEST_WINDOWS_VERSIONS in "
                           "release/check-release.py the new statement and "
                           "the PE versions it stands for")
    stated = OLDEST_WINDOWS_VERSIONS[suffix]
    for kind in ("OperatingSystem", "Subsystem"):
        version = tuple(getattr(pe.OPTIONAL_HEADER, f"{part}{kind}Version")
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
        raise ReleaseError(f"{obj}: objdump -dr shows no function")
    return functions


def check_stack_protection(build):
    """The functions of STACK_GUARDED call __stack_chk_fail, as compiled for
    the quenderfall.exe of the build tree build."""
    for source, names in STACK_GUARDED.items():
        found = sorted(build.glob(f"CMakeFiles/quenderfall*.dir/{source}.obj"))
        if len(found) != 1:
            raise ReleaseError(f"{build}: not one object of {source}: "
                               f"{found}")
        functions = guarded_functions(found[0])
        for name in names:
            if name not in functions:
                raise ReleaseError(f"{build}: {source} defines no {name} "
                                   "(STACK_GUARDED is out of date)")
            if not functions[name]:
                raise ReleaseError(f"{build}: {name} ({source}) is not "
                                   "stack-protected")
    print(f"{build.name}: stack protection in "
          f"{sum(map(len, STACK_GUARDED.values()))} functions of ours")


def check_signature(exe, preset, signatures, name):
    """The signed executable verifies, SHA-256 with its timestamp, against
    the signatures' anchors; its PE checksum is valid; without its
    signature it is the executable the tests ran."""
    try:
        output = verify(exe, signatures / "anchors.pem", name)
    except SignatureError as error:
        raise ReleaseError(str(error)) from error
    if not re.search(r"^Message digest algorithm\s*:\s*SHA256", output,
                     re.M):
        raise ReleaseError(f"{name}: not signed with SHA-256")
    if not pefile.PE(exe, fast_load=True).verify_checksum():
        raise ReleaseError(f"{name}: the PE checksum is not valid")
    unsigned = exe.with_suffix(".unsigned")
    status, output = osslsigncode("remove-signature", "-in", exe, "-out",
                                  unsigned)
    if status:
        raise ReleaseError(f"{name}: cannot remove its signature:\n{output}")
    same(TESTED[preset], unsigned)
    unsigned.unlink()
    print(f"{preset}: the signed quenderfall.exe verifies; without its "
          "signature it is the one tested")


def signer(pe, exe):
    """Who signed exe, as osslsigncode reads it, or None if it carries no
    signature."""
    security = pe.OPTIONAL_HEADER.DATA_DIRECTORY[
        pefile.DIRECTORY_ENTRY["IMAGE_DIRECTORY_ENTRY_SECURITY"]]
    if not security.Size:
        return None
    _, output = osslsigncode("verify", "-in", exe)
    found = re.search(r"Signer #0:\s*Subject:\s*(.*)\n\s*Issuer\s*:\s*(.*)",
                      output)
    return (f"{found[1].strip()}, issued by {found[2].strip()}" if found
            else "a signer osslsigncode cannot read")


def unpack(zip_path, unpacked, members):
    """Unpacks a zip into a folder of its name (as Windows' "Extract All"
    does) in unpacked, which must hold members (its files, folders left
    out); returns the folder and the time of its files."""
    name = zip_path.name
    folder = unpacked / zip_path.stem
    try:
        with zipfile.ZipFile(zip_path) as archive:
            held = sorted(member for member in archive.namelist()
                          if not member.endswith("/"))
            if held != members:
                raise ReleaseError(f"{name} holds {' '.join(held)}")
            archive.extractall(folder)
            return folder, archive.getinfo(members[0]).date_time
    except zipfile.BadZipFile as error:
        raise ReleaseError(f"{name}: {error}") from None


def check_line_ends(data, file, name):
    if re.search(rb"(?<!\r)\n", data) or not data.endswith(b"\r\n"):
        raise ReleaseError(f"{name}: {file} has a line end without CR")


def check_texts(folder, built_readme, heading, name):
    """README.txt is the build tree's, begins with heading and, as
    LICENSE.txt, which is LICENSE, has Windows line ends; returns it."""
    same(built_readme, folder / "README.txt")
    readme = (folder / "README.txt").read_bytes()
    if not readme.startswith(f"{heading}\r\n".encode()):
        raise ReleaseError(f"{name}: README.txt does not begin with "
                           f"{heading}")
    check_line_ends(readme, "README.txt", name)
    license_text = (ROOT / "LICENSE").read_bytes().replace(b"\n", b"\r\n")
    if (folder / "LICENSE.txt").read_bytes() != license_text:
        raise ReleaseError(f"{name}: LICENSE.txt is not LICENSE with Windows "
                           "line ends")
    return readme


def check_zip(zip_path, preset, ver, unpacked, release):
    """Checks one zip of release, unpacked into a folder of its name in
    unpacked; returns what it imports."""
    name = zip_path.name
    if not zip_path.is_file():
        raise ReleaseError(f"{preset}: no {name}")
    folder, packed_at = unpack(zip_path, unpacked, MEMBERS)

    exe = folder / "quenderfall.exe"
    pe = pefile.PE(exe)
    signatures = release.signatures
    if not signatures and (by := signer(pe, exe)):
        raise ReleaseError(
            f"{name}: quenderfall.exe is signed by {by}, but no signature "
            f"is committed for it (signatures/{ver}/quenderfall-"
            f"{PACKAGES[preset]}.p7s)")
    same(release.shipped_exe(preset), exe)
    if pe.FILE_HEADER.NumberOfSymbols:
        raise ReleaseError(f"{name}: quenderfall.exe is not stripped")
    check_hardening(pe, f"{name}: quenderfall.exe")
    if signatures:
        check_signature(exe, preset, signatures, f"{name}: quenderfall.exe")

    readme = check_texts(folder, release.build(preset) / "README.txt",
                         f"Quenderfall {ver}", name)
    check_oldest_windows(pe, readme, PACKAGES[preset], name)
    statement = SIGNED_STATEMENTS[signatures is not None]
    if statement not in " ".join(readme.decode().split()):
        raise ReleaseError(f"{name}: README.txt does not say "
                           f"\"{statement}\"")
    check_third_party(folder, release.build(preset), ver, packed_at, name)
    return imports(pe, f"{name}: quenderfall.exe")


def linked_runtime(link_map):
    """name -> path of the archives that a link took members from and of
    the objects it loaded whole, from its map: those outside the build tree
    (absolute paths), ours left out, and those the build makes of
    BUILT_THIRD_PARTY."""
    link = LinkMap(link_map.read_text())
    found = {Path(path).name: path for path in [*link.members, *link.objects]}
    if not found:
        raise ReleaseError(f"{link_map} names no run-time archive or object")
    found.update({Path(path).name: path for path in link.built
                  if Path(path).name in BUILT_THIRD_PARTY})
    return found


def license_names(expression):
    return set(re.findall(r"[\w.+-]+", expression)) - SPDX_OPERATORS


def check_third_party(folder, build, ver, packed_at, name):
    """THIRD-PARTY-NOTICES.txt and quenderfall.cdx.json of an unpacked zip:
    the notices with Windows line ends; the SBOM describes this
    quenderfall.exe, dated as the zip's files are; both name every run-time
    archive and object of the link map, and the notices every license the
    SBOM names."""
    notices = (folder / "THIRD-PARTY-NOTICES.txt").read_bytes()
    check_line_ends(notices, "THIRD-PARTY-NOTICES.txt", name)
    notices = notices.decode()
    sbom_text = (folder / "quenderfall.cdx.json").read_text()
    if any(str(path) in sbom_text + notices for path in (ROOT, build)):
        raise ReleaseError(f"{name}: the notices or the SBOM name the path "
                           "of the sources or the build tree")
    sbom = json.loads(sbom_text)
    product = sbom["metadata"]["component"]
    digest = hashlib.sha256(
        (folder / "quenderfall.exe").read_bytes()).hexdigest()
    if (product["name"], product["version"]) != ("quenderfall", ver) or \
            product["hashes"] != [{"alg": "SHA-256", "content": digest}]:
        raise ReleaseError(f"{name}: the SBOM does not describe quenderfall "
                           f"{ver} with SHA-256 {digest}")
    stamp = "{:04}-{:02}-{:02}T{:02}:{:02}:{:02}Z".format(*packed_at)
    if sbom["metadata"]["timestamp"] != stamp:
        raise ReleaseError(f"{name}: the SBOM is dated "
                           f"{sbom['metadata']['timestamp']}, its zip's "
                           f"files {stamp}")
    components = {component["name"]: component
                  for component in sbom["components"]}
    uncovered = sorted(
        runtime for runtime in linked_runtime(build / "quenderfall.map")
        if runtime not in components or not re.search(
            rf"^ *{re.escape(runtime)}, from ", notices, re.M))
    if uncovered:
        raise ReleaseError(
            f"{name}: the link map of {build} names "
            f"{', '.join(uncovered)}, which the SBOM or "
            "THIRD-PARTY-NOTICES.txt does not cover")
    for component in components.values():
        for license_entry in component.get("licenses", []):
            missing = sorted(n for n in license_names(
                license_entry["expression"]) if n not in notices)
            if missing:
                raise ReleaseError(f"{name}: THIRD-PARTY-NOTICES.txt names "
                                   f"no {', '.join(missing)} "
                                   f"({component['name']})")


def check_check_zip(zip_path, ver, unpacked, release):
    """Checks the check zip of release, unpacked into a folder of its name
    in unpacked: each program that of its build tree; README.txt and
    LICENSE.txt with Windows line ends; the notices with them too, naming
    for every program each run-time archive and object its link map names,
    from the package of the program's processor."""
    name = zip_path.name
    if not zip_path.is_file():
        raise ReleaseError(f"windows-x64: no {name}")
    folder, _ = unpack(zip_path, unpacked, CHECK_MEMBERS)
    for path, (preset, built) in CHECK_PROGRAMS.items():
        same(release.program(preset, built), folder / path)
    check_texts(folder, release.build("windows-x64") / "check/README.txt",
                f"Quenderfall {ver}: the check", name)
    notices = (folder / "THIRD-PARTY-NOTICES.txt").read_bytes()
    check_line_ends(notices, "THIRD-PARTY-NOTICES.txt", name)
    notices = notices.decode()
    if any(str(path) in notices for path in (ROOT, release.tree)):
        raise ReleaseError(f"{name}: the notices name the path of the "
                           "sources or the build tree")
    uncovered = []
    for path, (preset, built) in CHECK_PROGRAMS.items():
        link_map = release.build(preset) / Path(built).with_suffix(".map")
        for runtime, source in linked_runtime(link_map).items():
            processor = next((tag for folder_name, tag in PROCESSORS.items()
                              if f"/{folder_name}/" in source), "")
            if not re.search(rf"^ *{re.escape(runtime)}, from \S*{processor}",
                             notices, re.M):
                uncovered.append(f"{runtime} ({path})")
    if uncovered:
        raise ReleaseError(f"{name}: THIRD-PARTY-NOTICES.txt does not cover "
                           f"{', '.join(uncovered)}")


def validate_sboms(unpacked, zips):
    """Each zip's SBOM against the CycloneDX 1.6 JSON schema."""
    if not (SBOM_VALIDATOR.parent / "node_modules").is_dir():
        raise ReleaseError(f"{SBOM_VALIDATOR.parent.relative_to(ROOT)} has "
                           "no node_modules: run scripts/install-deps.sh")
    sboms = [unpacked / zip_path.stem / "quenderfall.cdx.json"
             for zip_path in sorted(zips.values())]
    for line in run(["node", SBOM_VALIDATOR, *sboms]).splitlines():
        print(f"release: {Path(line).relative_to(unpacked)}")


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


def check_sums(unpacked, zips):
    """SHA256SUMS lists each zip and every executable in it, in the order of
    their names, unpacked beside it into a folder of the zip's name, and a
    user's check of them passes."""
    expected = []
    for zip_path in sorted(zips):
        with zipfile.ZipFile(zip_path) as archive:
            exes = sorted(member for member in archive.namelist()
                          if member.endswith(".exe"))
        expected += [zip_path.name,
                     *(f"{zip_path.stem}/{exe}" for exe in exes)]
    listed = [line.split("  ", 1)[-1] for line in
              (unpacked / "SHA256SUMS").read_text().splitlines()]
    if listed != expected:
        raise ReleaseError(f"SHA256SUMS lists {' '.join(listed)}")
    run(["sha256sum", "--check", "--strict", "SHA256SUMS"], cwd=unpacked)


# What two of reprotest's variations need, which a container or a chroot
# may not offer: said so and left out, not failed.
NEEDED_BY_VARIATION = {
    "fileordering": ("FUSE", ["test", "-c", "/dev/fuse"]),
    "domain_host": ("user namespace", ["unshare", "--user", "--uts", "true"]),
}


def check_built_again(release, ver):
    """reprotest builds and packs release again in a copy of the sources,
    varying the build's environment: diffoscope must find it the same."""
    built = {path.relative_to(release.tree) for preset in PACKAGES
             for path in [release.build(preset) / "quenderfall.exe",
                          release.shipped_exe(preset),
                          release.zips(ver)[preset]]}
    built.add(release.check_zip(ver).relative_to(release.tree))
    artifacts = sorted(map(str, built | {Path(RELEASE, "SHA256SUMS")}))
    with tempfile.TemporaryDirectory() as control:
        # reprotest's control build: its artifacts in source-root.
        Path(control, "source-root").mkdir()
        run(["cp", "--parents", *artifacts, Path(control, "source-root")],
            cwd=release.tree)
        # Every variation but user_group, whose "sudo -h localhost" Debian
        # 12's sudo refuses; the clock always 400 days ahead, not by chance.
        vary = "-user_group,time.faketimes+=+400days"
        for variation, (needs, probe) in NEEDED_BY_VARIATION.items():
            if subprocess.run(probe, capture_output=True).returncode:
                print(f"reprotest: no {needs} here: {variation} not varied")
                vary += f",-{variation}"
        output = subprocess.run(
            ["reprotest", "--verbosity=1", f"--vary={vary}",
             "--source-pattern", " ".join(sorted(
                 set(os.listdir(ROOT)) - {"build", ".git"})),
             "--control-build", control, "-c", packing(release, "."), ROOT,
             " ".join(artifacts)], stdout=subprocess.PIPE,
            stderr=subprocess.STDOUT, text=True).stdout
    if "\nReproduction successful\n" not in output:
        raise ReleaseError(f"reprotest: built again, the release is not the "
                           f"same:\n{output}")
    print("reprotest: built again, "
          + re.search(r'build "experiment-1": (.*)', output)[1])
    print(output[output.index("Reproduction successful"):], end="")


def check(release, ver):
    """Checks the release packed in release's folder: it holds the zips and
    SHA256SUMS, and nothing else."""
    zips = release.zips(ver)
    every_zip = [*zips.values(), release.check_zip(ver)]
    holds = sorted(path.name for path in release.folder.iterdir())
    wanted = sorted([path.name for path in every_zip] + ["SHA256SUMS"])
    if holds != wanted:
        raise ReleaseError(f"{release.folder} holds {' '.join(holds)}, not "
                           f"{' '.join(wanted)}")
    with tempfile.TemporaryDirectory() as unpacked:
        # Each zip unpacked beside it, as a user would before checking it.
        unpacked = Path(unpacked)
        for name in wanted:
            shutil.copy(release.folder / name, unpacked)
        imported = {zip_path.name: check_zip(unpacked / zip_path.name,
                                             preset, ver, unpacked, release)
                    for preset, zip_path in zips.items()}
        check_check_zip(unpacked / release.check_zip(ver).name, ver,
                        unpacked, release)
        for preset in PACKAGES:
            check_stack_protection(release.build(preset))
        check_imports(imported, allowed_imports())
        validate_sboms(unpacked, zips)
        check_sums(unpacked, [unpacked / path.name for path in every_zip])
    print(f"release: {release.folder}: {' '.join(wanted)} checked")


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--signatures", type=Path,
                        help="a folder of release signatures: the release "
                             "signed with them is checked too")
    parser.add_argument("--out", type=Path,
                        help="with --signatures, the folder whose build/ "
                             "the signed release is built and packed in "
                             "(by default a temporary one)")
    parser.add_argument("--packed", type=Path, nargs="?",
                        const=ROOT / RELEASE, metavar="FOLDER",
                        help="only check the release packed in FOLDER "
                             f"({RELEASE} by default) as the tree's own")
    args = parser.parse_args()
    started = time.monotonic()
    ver = version()
    # A release's own signatures, committed, are attached by every build.
    committed = ROOT / "signatures" / ver
    own = Release(ROOT, committed if committed.is_dir() else None)
    if args.packed:
        own.folder = args.packed.resolve()
        check(own, ver)
        return
    with tempfile.TemporaryDirectory() as work:
        run(["sh", "-ec", packing(own, ROOT, configure=False)])
        check(own, ver)
        check_built_again(own, ver)
        if args.signatures:
            out = (args.out or Path(work, "signed")).resolve()
            signed = Release(out, args.signatures.resolve())
            run(["sh", "-ec", packing(signed, out)])
            check(signed, ver)
            check_built_again(signed, ver)
    print(f"release: checked in {time.monotonic() - started:.0f} s")


if __name__ == "__main__":
    try:
        main()
    except ReleaseError as error:
        sys.exit(f"check-release: {error}")
