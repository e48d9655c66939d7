#!/usr/bin/python3
"""Packs the tree's release into build/release, checks what only the
finished zips show, and has reprotest build it all again; run once the
Windows build trees are built and tested. doc/release.md ("The release
check") says what and why; release/signing_test.py checks a signed release
so too.
"""

import hashlib
import json
import os
import re
import shlex
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import zipfile
from pathlib import Path

import pefile

from attach_signature import osslsigncode
from release_build import PACKAGES, version

ROOT = Path(__file__).resolve().parent.parent
RELEASE = "build/release"
MEMBERS = ["LICENSE.txt", "README.txt", "THIRD-PARTY-NOTICES.txt",
           "quenderfall.cdx.json", "quenderfall.exe"]
# The check zip's members; in x64/ and x86/, quenderfall.exe as the win64
# and the win32 zip ship it.
PROCESSORS = {"x64": "windows-x64", "x86": "windows-x86"}
CHECK_MEMBERS = sorted([
    "LICENSE.txt", "README.txt", "THIRD-PARTY-NOTICES.txt",
    "quenderfall-check.exe", "on_desktop.exe",
    *(f"{processor}/{program}" for processor in PROCESSORS
      for program in ["quenderfall.exe", "quenderfall_window_tests.exe",
                      "sample_wincron.exe"])])
ALLOWED_IMPORTS = ROOT / "release/allowed-imports.txt"
# MinGW-w64's 64-bit objdump disassembles 32-bit objects too.
OBJDUMP = "x86_64-w64-mingw32-objdump"
# What README.txt says of the oldest Windows, and the PE header's OS and
# subsystem versions that say the same (CMakeLists.txt sets them): XP is
# 5.1, XP x64 5.2. A new statement needs new versions, there and here.
OLDEST_WINDOWS = ("It runs on Windows XP and later; the win64 zip's copy "
                  "needs 64-bit Windows.")
OLDEST_WINDOWS_VERSIONS = {"win32": (5, 1), "win64": (5, 2)}
# What README.txt says of the executable, signed or not
# (release/release.cmake).
SIGNED_STATEMENTS = {True: "Quenderfall.exe is signed:",
                     False: "Quenderfall.exe is not signed,"}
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
# The CycloneDX validator, installed with npm by scripts/install-deps.sh.
SBOM_VALIDATOR = ROOT / "release/sbom/validate.mjs"
# The executables the Windows tests ran, by preset.
TESTED = {preset: ROOT / "build" / preset / "quenderfall.exe"
          for preset in PACKAGES}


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


class Release:
    """A release of version ver packed in tree/build/release from the build
    trees in tree/build, signed with the signatures of a folder (None:
    unsigned); its check zip runs in the Wine prefix of preset prefix."""

    def __init__(self, tree, ver, signatures=None, prefix="windows-x64"):
        self.tree, self.ver, self.signatures = tree, ver, signatures
        self.folder = tree / RELEASE
        self.prefix = ROOT / "build" / prefix / "wine"
        self.zips = {preset: self.folder / f"quenderfall-{ver}-{suffix}.zip"
                     for preset, suffix in PACKAGES.items()}
        self.check_zip = self.folder / f"quenderfall-{ver}-check.zip"
        self.files = [*self.zips.values(), self.check_zip,
                      self.folder / "SHA256SUMS"]

    def build(self, preset):
        return self.tree / "build" / preset

    def shipped_exe(self, preset):
        return self.build(preset) / ("signed/quenderfall.exe"
                                     if self.signatures else
                                     "quenderfall.exe")


def packing(release, tree=".", configure=True, folder=RELEASE, pack=True):
    """The shell command that packs release's zips into tree's folder, with
    configure first configuring and building, side by side, from the sources
    where it runs, tree's build trees with release's signatures and only what
    zips hold (without pack, only that). The 64-bit pack takes the 32-bit
    programs, so the 32-bit build packs first."""
    signing = (shlex.quote(f"-DQUENDERFALL_SIGNATURES={release.signatures}")
               if release.signatures else "")
    x86_build = shlex.quote(f"-DQUENDERFALL_X86_BUILD={tree}/build/"
                            "windows-x86")
    builds = {preset: shlex.quote(f"{tree}/build/{preset}")
              for preset in PACKAGES}
    folder = shlex.quote(f"{tree}/{folder}")
    steps = [f"rm -rf {folder}"] if pack else []
    if configure:
        [x86, x64] = (f"cmake --preset {preset} -B {build} "
                      "-DBUILD_TESTING=OFF -DQUENDERFALL_BENCHMARKS=OFF "
                      f"{signing} {x86_build} "
                      f"&& cmake --build {build} -j $(nproc)"
                      for preset, build in builds.items())
        steps.append(f"{{ ({x86}) & {x64} && wait $!; }}")
    if pack:
        steps += [f"cpack --config {build}/CPackConfig.cmake -B {folder}"
                  for build in builds.values()]
        steps.append(f"rm -r {folder}/_CPack_Packages")
    return " && ".join(steps)


def pack(release, configure=True, pack=True):
    """Runs packing() in release's tree."""
    run(["sh", "-ec", packing(release, release.tree, configure, pack=pack)])


def imports(pe, name):
    """The set of "DLL!function" that a program imports (by ordinal:
    "DLL!#ordinal")."""
    found = {f"{entry.dll.decode()}!" + (function.name.decode()
                                         if function.name else
                                         f"#{function.ordinal}")
             for entry in getattr(pe, "DIRECTORY_ENTRY_IMPORT", [])
             for function in entry.imports}
    if not found:
        raise ReleaseError(f"{name}: imports nothing")
    return found


def check_imports(imported):
    """imported: an executable's name -> what it imports."""
    allowed = {line.strip() for line in ALLOWED_IMPORTS.read_text().split("\n")
               if line.strip() and not line.startswith("#")}
    unlisted = [f"{name}: {', '.join(sorted(found - allowed))}"
                for name, found in imported.items() if found - allowed]
    if unlisted:
        raise ReleaseError(f"quenderfall.exe imports what "
                           f"{ALLOWED_IMPORTS.relative_to(ROOT)} does not "
                           f"allow:\n" + "\n".join(unlisted))


def check_hardening(pe, name):
    """Stripped, address space randomization (with 64-bit addresses too)
    and no execution of data."""
    if pe.FILE_HEADER.NumberOfSymbols:
        raise ReleaseError(f"{name} is not stripped")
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


def check_oldest_windows(pe, suffix, name):
    """The PE header names the oldest Windows that README.txt states."""
    stated = OLDEST_WINDOWS_VERSIONS[suffix]
    for kind in ("OperatingSystem", "Subsystem"):
        found = tuple(getattr(pe.OPTIONAL_HEADER, f"{part}{kind}Version")
                      for part in ("Major", "Minor"))
        if found != stated:
            raise ReleaseError(
                f"{name}: its {kind} version is {found[0]}.{found[1]}, "
                f"where README.txt states {stated[0]}.{stated[1]}")


def check_stack_protection(build):
    """The functions of STACK_GUARDED, compiled in build, guard their stack."""
    for source, names in STACK_GUARDED.items():
        [obj] = build.glob(f"CMakeFiles/quenderfall*.dir/{source}.obj")
        guarded, function = {}, None
        for line in run([OBJDUMP, "-dr", "-C", obj]).splitlines():
            if match := re.match(r"[0-9a-f]+ <(.*)>:$", line):
                function = match[1].replace("(anonymous namespace)::", "")
                function = function.split("(")[0]
                guarded.setdefault(function, False)
            elif function and re.search(r"\s_?__stack_chk_fail$", line):
                guarded[function] = True
        for name in names:
            if name not in guarded:
                raise ReleaseError(f"{build}: {source} defines no {name} "
                                   "(STACK_GUARDED is out of date)")
            if not guarded[name]:
                raise ReleaseError(f"{build}: {name} ({source}) is not "
                                   "stack-protected")


def check_executables():
    """The tested executables are hardened, for the oldest Windows stated,
    and import only what is allowed."""
    imported = {}
    for preset, suffix in PACKAGES.items():
        pe = pefile.PE(TESTED[preset])
        name = f"{preset}: quenderfall.exe"
        check_hardening(pe, name)
        check_oldest_windows(pe, suffix, name)
        imported[name] = imports(pe, name)
        check_stack_protection(TESTED[preset].parent)
    check_imports(imported)
    print("release: the tested executables are hardened, for Windows XP, "
          "and import only what is allowed")


def signer(exe):
    """Who signed exe, as osslsigncode reads it, or None if unsigned."""
    status, output = osslsigncode("verify", "-in", exe)
    if status and "No signature found" in output:
        return None
    found = re.search(r"Signer #0:\s*Subject:\s*(.*)\n\s*Issuer\s*:\s*(.*)",
                      output)
    return (f"{found[1].strip()}, issued by {found[2].strip()}" if found
            else "a signer osslsigncode cannot read")


def unpack(zip_path, members):
    """Unpacks a zip into a folder of its name beside it (as Windows'
    "Extract All" does), which must hold members, folders left out."""
    folder = zip_path.parent / zip_path.stem
    with zipfile.ZipFile(zip_path) as archive:
        held = sorted(member for member in archive.namelist()
                      if not member.endswith("/"))
        if held != members:
            raise ReleaseError(f"{zip_path.name} holds {' '.join(held)}")
        archive.extractall(folder)
    return folder


def check_zip(folder, preset, release):
    """Checks a build's zip, unpacked into folder: its executable is the
    build tree's, the tested one, and its README.txt and SBOM say so."""
    name, ver = f"{folder.name}.zip", release.ver
    exe = folder / "quenderfall.exe"
    if release.signatures:
        unsigned = exe.with_suffix(".unsigned")
        status, output = osslsigncode("remove-signature", "-in", exe,
                                      "-out", unsigned)
        if status:
            raise ReleaseError(f"{name}: cannot remove the signature of "
                               f"quenderfall.exe:\n{output}")
        same(TESTED[preset], unsigned)
        unsigned.unlink()
    elif by := signer(exe):
        raise ReleaseError(
            f"{name}: quenderfall.exe is signed by {by}, but no signature "
            f"is committed for it (signatures/{ver}/quenderfall-"
            f"{PACKAGES[preset]}.p7s)")
    same(release.shipped_exe(preset), exe)
    readme = " ".join((folder / "README.txt").read_text().split())
    for statement in [OLDEST_WINDOWS,
                      SIGNED_STATEMENTS[release.signatures is not None]]:
        if statement not in readme:
            raise ReleaseError(f"{name}: README.txt does not say "
                               f"\"{statement}\"")
    product = json.loads((folder / "quenderfall.cdx.json").read_text())[
        "metadata"]["component"]
    digest = hashlib.sha256(exe.read_bytes()).hexdigest()
    if (product["name"], product["version"]) != ("quenderfall", ver) or \
            product["hashes"] != [{"alg": "SHA-256", "content": digest}]:
        raise ReleaseError(f"{name}: the SBOM does not describe quenderfall "
                           f"{ver} with SHA-256 {digest}")


def run_check_zip(zip_path, release):
    """The check zip's three-form case passes in every pairing, the zip
    unpacked alone into an empty folder; a pairing of a 32-bit program is
    not run only where no 32-bit code runs."""
    with tempfile.TemporaryDirectory() as empty:
        shutil.copy(zip_path, empty)
        folder = unpack(Path(empty, zip_path.name), CHECK_MEMBERS)
        check = subprocess.run(
            [ROOT / "tests/wine/run_check.py", ROOT / "tests/wine/wine-run.sh",
             "--prefix", release.prefix, "--",
             folder / "quenderfall-check.exe", "--case", "three forms"],
            stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True,
            cwd=empty)
    runs_32_bit = subprocess.run([sys.executable,
                                  ROOT / "tests/wine/pe_bits.py"],
                                 capture_output=True).returncode == 0
    if check.returncode and (check.returncode != 3 or runs_32_bit):
        raise ReleaseError(f"{zip_path.name}, unpacked into an empty folder: "
                           f"the check failed:\n{check.stdout}")
    print(f"release: {zip_path.name}: {check.stdout.splitlines()[-1]}")


def check(release):
    """Checks the release packed in release's folder: it holds the zips and
    SHA256SUMS, and nothing else."""
    holds = sorted(path.name for path in release.folder.iterdir())
    wanted = sorted(path.name for path in release.files)
    if holds != wanted:
        raise ReleaseError(f"{release.folder} holds {' '.join(holds)}, not "
                           f"{' '.join(wanted)}")
    with tempfile.TemporaryDirectory() as unpacked:
        # Each zip unpacked beside it, as a user would before checking it.
        unpacked = Path(unpacked)
        for name in wanted:
            shutil.copy(release.folder / name, unpacked)
        folders = {preset: unpack(unpacked / path.name, MEMBERS)
                   for preset, path in release.zips.items()}
        check_zip_folder = unpack(unpacked / release.check_zip.name,
                                  CHECK_MEMBERS)
        run(["sha256sum", "--check", "--strict", "SHA256SUMS"], cwd=unpacked)
        for preset, folder in folders.items():
            check_zip(folder, preset, release)
        run(["node", SBOM_VALIDATOR,
             *(path / "quenderfall.cdx.json" for path in folders.values())])
        for processor, preset in PROCESSORS.items():
            same(release.shipped_exe(preset),
                 check_zip_folder / processor / "quenderfall.exe")
        run_check_zip(unpacked / release.check_zip.name, release)
    print(f"release: {release.folder}: {' '.join(wanted)} checked")


# What two of reprotest's variations need, which a container or a chroot
# may not offer: said so and left out, not failed.
NEEDED_BY_VARIATION = {
    "fileordering": ("FUSE", ["test", "-c", "/dev/fuse"]),
    "domain_host": ("user namespace", ["unshare", "--user", "--uts", "true"]),
}
class Rebuild:
    """reprotest running command, which packs a release again, in a copy of
    the sources, varying the build's environment: diffoscope must find each
    artifact it makes the same as the file it maps to by its path in the
    copy; those of later are taken into the control by take()."""

    def __init__(self, command, artifacts, later=()):
        # reprotest's control build: the files in source-root, copied now,
        # so that they may change while the rebuild runs.
        self.control = tempfile.TemporaryDirectory()
        self.take(artifacts)
        # Every variation but user_group, whose "sudo -h localhost" Debian
        # 12's sudo refuses; the clock always 400 days ahead, not by chance.
        vary = "-user_group,time.faketimes+=+400days"
        for variation, (needs, probe) in NEEDED_BY_VARIATION.items():
            if subprocess.run(probe, capture_output=True).returncode:
                print(f"reprotest: no {needs} here: {variation} not varied")
                vary += f",-{variation}"
        # On between half and all of the cores, at random: a build on fewer
        # takes longer and shows nothing more.
        self.reprotest = subprocess.Popen(
            ["reprotest", "--verbosity=1", f"--vary={vary}",
             f"--min-cpus={max(1, os.cpu_count() // 2)}", "--source-pattern",
             " ".join(sorted(set(os.listdir(ROOT)) - {"build", ".git"})),
             "--control-build", self.control.name, "-c", command, ROOT,
             " ".join(sorted({*artifacts, *later}))], stdout=subprocess.PIPE,
            stderr=subprocess.STDOUT, text=True, start_new_session=True)

    def __enter__(self):
        return self

    def __exit__(self, *_):
        """Ends a rebuild not waited for, and its builds."""
        if self.reprotest.poll() is None:
            os.killpg(self.reprotest.pid, signal.SIGTERM)
            self.reprotest.wait()
        self.control.cleanup()

    def take(self, artifacts):
        """Copies files into the control, by their paths in the rebuild."""
        for path, source in artifacts.items():
            target = Path(self.control.name, "source-root", path)
            target.parent.mkdir(parents=True, exist_ok=True)
            shutil.copy(source, target)

    def verdict(self):
        output = self.reprotest.communicate()[0]
        if "\nReproduction successful\n" not in output:
            raise ReleaseError(f"reprotest: built again, the release is not "
                               f"the same:\n{output}")
        print("reprotest: built again, "
              + re.search(r'build "experiment-1": (.*)', output)[1])
        print(output[output.index("Reproduction successful"):], end="")


def artifacts(release, folder=RELEASE):
    """release's artifacts by their paths in a rebuild that packs it into
    folder: its files and shipped executables, the tree's tested ones too."""
    found = {f"{folder}/{path.name}": path for path in release.files}
    exes = [release.shipped_exe(preset) for preset in PACKAGES]
    if release.tree == ROOT:
        exes += TESTED.values()
    found.update({str(exe.relative_to(release.tree)): exe for exe in exes})
    return found


def main():
    started = time.monotonic()
    ver = version()
    # A release's own signatures, committed, are attached by every build.
    committed = ROOT / "signatures" / ver
    own = Release(ROOT, ver, committed if committed.is_dir() else None)
    pack(own, configure=False)
    with Rebuild(packing(own), artifacts(own)) as rebuild:
        check_executables()
        check(own)
        rebuild.verdict()
    print(f"release: checked in {time.monotonic() - started:.0f} s")


if __name__ == "__main__":
    try:
        main()
    except ReleaseError as error:
        sys.exit(f"check_release: {error}")
