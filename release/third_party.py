#!/usr/bin/python3
"""Writes THIRD-PARTY-NOTICES.txt of the programs of a zip from the maps of
their links, and the CycloneDX SBOM of a zip's one program, quenderfall.exe,
as doc/release.md says ("Third-party notices and SBOM"); the window tests'
GoogleTest is built from the sources a Debian package installs (--built).

The output depends on nothing but the map, the executable, the installed
packages and SOURCE_DATE_EPOCH: no path of the build tree, no time of day.
"""

import argparse
import datetime
import hashlib
import json
import os
import re
import subprocess
import sys
import tempfile
import textwrap
from collections import defaultdict
from pathlib import Path
from platform import freedesktop_os_release

from debian.copyright import Copyright, NotMachineReadableError

from link_map import LinkMap

# GCC's static run-time archives and objects, by the name of the run-time
# library in GCC's sources that GCC's copyright file lists under the GCC
# Runtime Library Exception; libgcov.a holds a coverage build's counters.
GCC_RUNTIME_LIBRARIES = {
    "libstdc++.a": "libstdc++-v3", "libsupc++.a": "libstdc++-v3",
    "libgcc.a": "libgcc", "libgcc_eh.a": "libgcc", "libgcov.a": "libgcc",
    "crtbegin.o": "libgcc", "crtend.o": "libgcc",
    "libssp.a": "libssp", "libssp_nonshared.a": "libssp",
}
GCC_RUNTIME_EXPRESSION = "GPL-3.0-or-later WITH GCC-exception-3.1"
# The license names of Debian's machine-readable copyright files that are
# SPDX identifiers under another spelling; any other becomes a LicenseRef.
SPDX_IDS = {
    "ZPL-2.1": "ZPL-2.1", "BSD-2-clause": "BSD-2-Clause",
    "BSD-3-clause": "BSD-3-Clause", "BSD-C3": "BSD-3-Clause", "ISC": "ISC",
    "MIT": "MIT", "Expat": "MIT", "GPL-2+": "GPL-2.0-or-later",
    "LGPL-2.1+": "LGPL-2.1-or-later", "GPL-3+": "GPL-3.0-or-later",
}


class NoTerms(Exception):
    pass


def run(*command):
    return subprocess.run(command, check=True, stdout=subprocess.PIPE,
                          text=True).stdout


def owning_packages(paths):
    """path -> the Debian package that installed it."""
    listing = subprocess.run(["dpkg", "-S", *paths], capture_output=True,
                             text=True).stdout
    owners = {match[2]: match[1] for match in re.finditer(
        r"^([^:\s,]+)(?::\S+)?: (/.*)$", listing, re.M)}
    if missing := [path for path in paths if path not in owners]:
        raise NoTerms("no Debian package installed " + ", ".join(missing))
    return owners


def package_facts(packages):
    """package -> (version, architecture, source package, copyright file)."""
    facts = {}
    for package in packages:
        version, arch, source = run(
            "dpkg-query", "-W", "-f=${Version}\t${Architecture}\t"
            "${source:Package}", package).split("\t")
        copyright_file = Path("/usr/share/doc", package, "copyright")
        if not copyright_file.is_file():
            raise NoTerms(f"{package}: no copyright file")
        facts[package] = (version, arch, source, copyright_file)
    return facts


def license_texts(machine_readable):
    """License name -> the first text a paragraph gives for it."""
    texts = {}
    for paragraph in machine_readable.all_paragraphs():
        if (terms := paragraph.license) and terms.text:
            texts.setdefault(terms.synopsis, terms.text)
    return texts


def file_terms(machine_readable, source):
    """(copyright holders, license name) of a source file: those of the last
    Files paragraph whose pattern matches it."""
    paragraph = machine_readable.find_files_paragraph(source)
    if paragraph is None:
        raise NoTerms(f"no Files paragraph matches {source}")
    return paragraph.copyright or "", paragraph.license.synopsis


def spdx_expression(license_name, source_package):
    """The SPDX expression of a license name of a Debian copyright file,
    e.g. "BSD-2-clause-NetBSD and ISC"."""
    parts = []
    for part in re.split(r"\s+(and|or)\s+", license_name):
        if part in ("and", "or"):
            parts.append(part.upper())
        else:
            parts.append(SPDX_IDS.get(part) or "LicenseRef-" + re.sub(
                r"[^A-Za-z0-9.-]", "-", f"{source_package}-{part}"))
    return " ".join(parts)


def gcc_runtime_libraries(text):
    """The run-time libraries that GCC's copyright file lists under the GCC
    Runtime Library Exception, and the exception's text."""
    listing = re.search(r"Runtime Library Exception \(included in this "
                        r"file\):\n\n(.*?)\n\n", text, re.S)
    exception = re.search(r"GCC RUNTIME LIBRARY EXCEPTION.*?requirements of "
                          r"the license of GCC\.", text, re.S)
    if not listing or not exception:
        raise NoTerms("GCC's copyright file no longer lists its run-time "
                      "libraries under the GCC Runtime Library Exception")
    return set(re.findall(r"^ - (\S+)", listing[1], re.M)), exception[0]


def source_files(archive, members, objdump):
    """member -> the source file it was compiled from (the name of its first
    compilation unit), for the members of archive (or [archive] itself, an
    object file) that carry debugging information."""
    with tempfile.TemporaryDirectory() as work:
        if archive.endswith(".a"):
            subprocess.run(["ar", "x", archive, *sorted(members)], cwd=work,
                           check=True)
            files = [Path(work, member) for member in sorted(members)]
        else:
            files = [Path(archive)]
        found = {}
        for path in files:
            if match := re.search(r"DW_AT_name\s*:.*?: (\S+)\n",
                                  run(objdump, "--dwarf=info", str(path))):
                found[path.name] = re.sub(r"^\./", "", match[1])
    return found


def built_sources(folder, members):
    """member -> the source file under folder it was compiled from, for the
    members of an archive of the build that have one: CMake names an object
    after its source (gtest-all.cc.obj)."""
    found = {}
    for member in members:
        named = sorted(Path(folder).rglob(re.sub(r"\.(obj|o)$", "", member)))
        if len(named) == 1:
            found[member] = str(named[0].relative_to(folder))
    return found


def components(maps, objdump, built):
    """Each archive or object the links took code or import tables from,
    with its package, members and terms; and the archives searched but
    taken nothing from. maps: the links' LinkMaps; built: the name of an
    archive of the build -> the folder of the Debian package's sources it is
    built from."""
    imports = set()
    members = defaultdict(set)
    archives = set()
    # An archive of the build by its name in the folder of its sources.
    sources_of = {}
    for link in maps:
        imports |= link.import_members()
        for path, taken in link.members.items():
            members[path] |= taken
        for path in link.objects:
            members[path].add(os.path.basename(path))
        for path, taken in link.built.items():
            if (name := os.path.basename(path)) in built:
                sources_of[f"{built[name]}/{name}"] = built[name]
                members[f"{built[name]}/{name}"] |= taken
        archives.update(link.archives)
    paths = sorted(members)
    owners = owning_packages(sorted(
        {path for path in paths if path not in sources_of} | archives
        | set(sources_of.values())))
    owners.update({path: owners[folder]
                   for path, folder in sources_of.items()})
    facts = package_facts(sorted(set(owners.values())))

    found = []
    for path in paths:
        name = os.path.basename(path)
        package = owners[path]
        version, arch, source, copyright_file = facts[package]
        text = copyright_file.read_text()
        try:
            machine_readable = Copyright(text.splitlines())
        except NotMachineReadableError:
            machine_readable = None
        code = sorted(m for m in members[path] if (path, m) not in imports)
        entry = {"name": name, "package": package, "version": version,
                 "arch": arch, "source": source, "code": [], "terms": {},
                 "imports": sorted(members[path] - set(code))}
        if machine_readable is not None:
            texts = license_texts(machine_readable)
            if path in sources_of:
                sources = built_sources(sources_of[path], code)
            else:
                sources = source_files(path, code, objdump) if code else {}
            for member in code:
                if member not in sources:
                    raise NoTerms(f"{name}({member}): no source file "
                                  "known for it")
                holders, license_name = file_terms(machine_readable,
                                                   sources[member])
                expression = spdx_expression(license_name, source)
                entry["code"].append((member, sources[member], expression))
                entry["terms"].setdefault(expression, (
                    license_name, texts.get(license_name, ""),
                    set()))[2].update(holders.splitlines())
        elif code:
            library = GCC_RUNTIME_LIBRARIES.get(name)
            listed, exception = gcc_runtime_libraries(text)
            if library not in listed:
                raise NoTerms(f"{name} ({package}): not one of the run-time "
                              "libraries whose terms are known")
            entry["code"] = [(member, library, GCC_RUNTIME_EXPRESSION)
                             for member in code]
            entry["terms"][GCC_RUNTIME_EXPRESSION] = (
                "GCC Runtime Library Exception", exception, set())
        found.append(entry)
    searched = sorted({os.path.basename(path) for path in archives} -
                      {entry["name"] for entry in found})
    return found, searched


def expression_of(entry):
    """The SPDX expression of all code of one archive or object."""
    expressions = sorted({expression for _, _, expression in entry["code"]})
    if len(expressions) == 1:
        return expressions[0]
    return " AND ".join(f"({e})" if " " in e else e for e in expressions)


def wrap(text, indent=""):
    """The notices' lines: at most 75 characters, no word broken."""
    return textwrap.wrap(text, 75, initial_indent=indent,
                         subsequent_indent=indent, break_long_words=False,
                         break_on_hyphens=False)


def notices(entries, searched, programs, sbom_name, version, platform):
    """The notices of the programs (their paths in the zip); sbom_name: the
    SBOM beside them, or None."""
    code = [entry for entry in entries if entry["code"]]
    tables = [entry for entry in entries if entry["imports"]]
    title = f"Third-party notices for Quenderfall {version} ({platform})"
    lines = [title, "=" * len(title), ""]
    one = len(programs) == 1
    lines += wrap(
        f"{'This program is' if one else 'These programs are'} static: "
        f"{', '.join(programs)}. Besides Quenderfall's own code (MIT "
        f"license, LICENSE.txt) {'it holds' if one else 'they hold'} code "
        "of other software, as Debian 12 ships it: GCC's run-time libraries "
        "and the MinGW-w64 runtime, as built by Debian, and any other "
        "library below, built from its sources with the program. Below is "
        "each archive or object held, the Debian package it comes from, and "
        "the members the linker took, by their terms; then the terms, with "
        "the texts they ask to pass on with a binary." +
        (f" {sbom_name} lists the same as a CycloneDX SBOM."
         if sbom_name else ""))
    holds = "What it holds" if one else "What they hold"
    lines += ["", holds, "-" * len(holds), ""]
    for entry in code:
        lines.append(f"{entry['name']}, from {entry['package']} "
                     f"{entry['version']}:")
        by_terms = defaultdict(list)
        for member, source, expression in entry["code"]:
            by_terms[expression].append(
                member if source.startswith("lib") else f"{member} ({source})")
        for expression, members in sorted(by_terms.items()):
            lines += wrap(f"{expression}: " + ", ".join(members),
                          indent="    ")
        lines.append("")
    lines += ["Import libraries: no code", "-" * 25, ""]
    lines += wrap(
        "The linker took members of these import libraries: tables by which "
        "Windows links a program to DLLs of Windows when it loads it. They "
        "hold no code and put none into the program.") + [""]
    for entry in tables:
        lines.append(f"    {entry['name']}, from {entry['package']} "
                     f"{entry['version']}: {len(entry['imports'])} members")
    if searched:
        lines.append("")
        lines += wrap("Searched by the linker, nothing taken: " +
                      ", ".join(searched) + ".")
    lines += ["", "Terms", "-----", ""]
    # Each license once per source package, with the copyright holders of
    # all its files that the program holds.
    terms = {}
    for entry in code:
        for expression, (license_name, text, holders) in entry[
                "terms"].items():
            terms.setdefault((entry["source"], expression),
                             (license_name, text, set()))[2].update(holders)
    for (source, expression), (license_name, text, holders) in sorted(
            terms.items()):
        users = sorted({e["name"] for e in code if e["source"] == source
                        and expression in e["terms"]})
        packages = sorted({e["package"] for e in code
                           if e["source"] == source})
        lines += [expression, "~" * len(expression)]
        lines += wrap(f"Applies to members of {', '.join(users)} (see "
                      "above). From Debian's copyright file of "
                      f"{', '.join(packages)}.") + [""]
        if expression == GCC_RUNTIME_EXPRESSION:
            lines += wrap(
                "GCC's run-time libraries are licensed under the GNU "
                "General Public License, version 3 or later, with version "
                "3.1 of the GCC Runtime Library Exception, which lets a "
                "program compiled by GCC be conveyed under terms of its "
                "own choice:") + [""]
        holders = sorted({re.sub(r"^Copyright\s+", "", h.strip())
                          for h in holders} - {"", "public-domain"})
        lines += [f"Copyright {holder}" for holder in holders]
        if holders:
            lines.append("")
        lines += text.splitlines() if text else [
            f"{license_name}: no conditions."]
        lines += ["", ""]
    return "\r\n".join(line.rstrip() for line in lines).rstrip() + "\r\n"


def purl(entry, os_release):
    quoted = entry["version"].replace("+", "%2B").replace(":", "%3A")
    return (f"pkg:deb/{os_release['ID']}/{entry['package']}@{quoted}"
            f"?arch={entry['arch']}"
            f"&distro={os_release['ID']}-{os_release['VERSION_ID']}")


def sbom_property(name, value):
    return {"name": f"quenderfall:{name}", "value": value}


def sbom(entries, exe, version, platform, epoch):
    os_release = freedesktop_os_release()
    digest = hashlib.sha256(exe.read_bytes()).hexdigest()
    exe_ref = f"quenderfall.exe@{version}-{platform}"
    listed = []
    for entry in entries:
        if entry["code"]:
            relation = "statically linked into quenderfall.exe"
            scope = "required"
        else:
            relation = ("import library: links quenderfall.exe to a Windows "
                        "DLL at load time; contributes no code")
            scope = "excluded"
        properties = [sbom_property("relation", relation),
                      sbom_property("debian-package", entry["package"])]
        properties += [sbom_property("member",
                                     f"{member} ({source}): {expression}")
                       for member, source, expression in entry["code"]]
        if entry["imports"]:
            properties.append(sbom_property("import-members",
                                            str(len(entry["imports"]))))
        package_url = purl(entry, os_release)
        component = {
            "type": "library", "bom-ref": f"{package_url}#{entry['name']}",
            "name": entry["name"], "version": entry["version"],
            "scope": scope,
            "description": f"{entry['name']} of Debian's {entry['package']}"
                           f", {relation}",
            "purl": package_url, "properties": properties,
        }
        if entry["code"]:
            component["licenses"] = [{"expression": expression_of(entry)}]
        listed.append(component)
    timestamp = datetime.datetime.fromtimestamp(epoch, datetime.timezone.utc)
    return {
        "bomFormat": "CycloneDX", "specVersion": "1.6", "version": 1,
        "metadata": {
            "timestamp": timestamp.strftime("%Y-%m-%dT%H:%M:%SZ"),
            "component": {
                "type": "application", "bom-ref": exe_ref,
                "name": "quenderfall", "version": version,
                "description": f"quenderfall.exe for {platform}",
                "hashes": [{"alg": "SHA-256", "content": digest}],
                "licenses": [{"license": {"id": "MIT"}}],
                "properties": [sbom_property("file", "quenderfall.exe")],
            },
        },
        "components": listed,
        "dependencies": [{"ref": exe_ref,
                          "dependsOn": [c["bom-ref"] for c in listed]}] +
                        [{"ref": c["bom-ref"]} for c in listed],
    }


def pairs(values):
    """"NAME=VALUE" arguments as a dict, in their order."""
    return dict(value.split("=", 1) for value in values)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--map", action="append", required=True,
                        metavar="PROGRAM=MAP", help="a program, by its path "
                        "in the zip, and the map of its link")
    parser.add_argument("--built", action="append", default=[],
                        metavar="ARCHIVE=FOLDER", help="an archive of the "
                        "build and the folder of the Debian package's "
                        "sources it is built from")
    parser.add_argument("--version", required=True)
    parser.add_argument("--platform", required=True,
                        help="win32, win64 or check")
    parser.add_argument("--objdump", required=True)
    parser.add_argument("--notices", type=Path, required=True)
    parser.add_argument("--sbom", type=Path,
                        help="the SBOM of the one program, --exe")
    parser.add_argument("--exe", type=Path)
    args = parser.parse_args()
    maps = pairs(args.map)
    if args.sbom and (len(maps) != 1 or not args.exe):
        parser.error("--sbom describes one program: one --map and --exe")
    try:
        entries, searched = components(
            [LinkMap(Path(path).read_text()) for path in maps.values()],
            args.objdump, pairs(args.built))
    except NoTerms as error:
        sys.exit(f"third_party.py: {', '.join(maps)}: {error}; no notices "
                 "or SBOM without known terms")
    args.notices.write_bytes(notices(
        entries, searched, list(maps), args.sbom and args.sbom.name,
        args.version, args.platform).encode())
    if args.sbom:
        if "SOURCE_DATE_EPOCH" not in os.environ:
            sys.exit("third_party.py: SOURCE_DATE_EPOCH is not set")
        args.sbom.write_text(json.dumps(
            sbom(entries, args.exe, args.version, args.platform,
                 int(os.environ["SOURCE_DATE_EPOCH"])), indent=2) + "\n")


if __name__ == "__main__":
    main()
