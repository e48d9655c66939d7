#!/usr/bin/python3
"""Runs both README commands, scripts/run-sample.sh and scripts/test-all.sh,
in a plain Debian 12 chroot (minbase with git) on a fresh clone of the
repository's HEAD, and prints how long each took. Run as root.

The chroot reaches the package registries as this machine does: it gets the
machine's Debian mirror (only Debian's own bookworm suites), its apt
settings, CA certificates and npm settings. The debootstrapped base is kept
in DIR/base and reused; each run copies it to DIR/root and clones anew.
"""

import argparse
import os
import re
import shutil
import subprocess
import sys
import time
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
SUITES = {"bookworm", "bookworm-updates", "bookworm-security"}
COMMANDS = ["scripts/run-sample.sh", "scripts/test-all.sh"]
# The environment passed in, where set: proxies and where certificates are.
PASSED = ["http_proxy", "https_proxy", "no_proxy", "HTTP_PROXY",
          "HTTPS_PROXY", "NO_PROXY", "NODE_EXTRA_CA_CERTS", "SSL_CERT_FILE",
          "SSL_CERT_DIR", "REQUESTS_CA_BUNDLE", "CURL_CA_BUNDLE",
          "GIT_SSL_CAINFO", "PIP_CERT"]
CLONE = "/root/quenderfall"


def run(*command, **kwargs):
    subprocess.run(command, check=True, **kwargs)


def debian_sources():
    """(URI, suites, components) of the machine's Debian bookworm sources,
    from the one-line and the deb822 formats."""
    found = []
    one_line = Path("/etc/apt/sources.list")
    lines = one_line.read_text().splitlines() if one_line.exists() else []
    for line in lines:
        words = re.sub(r"\[.*?\]", "", line.split("#")[0]).split()
        if len(words) >= 4 and words[0] == "deb":
            found.append((words[1], [words[2]], words[3:]))
    for path in sorted(Path("/etc/apt/sources.list.d").glob("*.sources")):
        for stanza in path.read_text().split("\n\n"):
            fields = {}
            for line in stanza.splitlines():
                if ":" in line and not line.startswith(("#", " ")):
                    key, value = line.split(":", 1)
                    fields[key.strip()] = value.split()
            if "deb" in fields.get("Types", []) and \
                    fields.get("Enabled", ["yes"]) != ["no"]:
                for uri in fields.get("URIs", []):
                    found.append((uri, fields.get("Suites", []),
                                  fields.get("Components", [])))
    sources = [(uri, [s for s in suites if s in SUITES], components)
               for uri, suites, components in found]
    return [source for source in sources if source[1]]


def sources_file(sources):
    return "\n".join(
        f"Types: deb\nURIs: {uri}\nSuites: {' '.join(suites)}\n"
        f"Components: {' '.join(components)}\n"
        "Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg\n"
        for uri, suites, components in sources)


def make_base(base, sources):
    if shutil.which("debootstrap") is None:
        run(str(ROOT / "scripts/install-deps.sh"), "debootstrap")
    mirror = next(uri for uri, suites, _ in sources if "bookworm" in suites)
    partial = base.with_name(base.name + ".partial")
    shutil.rmtree(partial, ignore_errors=True)
    run("debootstrap", "--variant=minbase", "--include=git", "bookworm",
        str(partial), mirror)
    partial.rename(base)


def copy_file(source, chroot):
    target = chroot / str(source).lstrip("/")
    target.parent.mkdir(parents=True, exist_ok=True)
    shutil.copy(source, target)


def npm_global_config():
    """The machine's global npmrc, if npm is there and has one."""
    if shutil.which("npm") is None:
        return None
    path = Path(subprocess.run(["npm", "config", "get", "globalconfig"],
                               check=True, capture_output=True,
                               text=True).stdout.strip())
    return path if path.is_file() else None


def configure(chroot, sources):
    """The machine's ways to the registries, copied in."""
    apt = chroot / "etc/apt"
    (apt / "sources.list").write_text("")
    (apt / "sources.list.d/debian.sources").write_text(sources_file(sources))
    for setting in Path("/etc/apt/apt.conf.d").iterdir():
        copy_file(setting, chroot)
    copy_file(Path("/etc/resolv.conf"), chroot)
    copy_file(Path("/etc/ssl/certs/ca-certificates.crt"), chroot)
    for certificate in Path("/usr/local/share/ca-certificates").glob("*"):
        copy_file(certificate, chroot)
    user_npmrc = Path.home() / ".npmrc"
    if user_npmrc.is_file():
        shutil.copy(user_npmrc, chroot / "root/.npmrc")
    # Debian's npm reads its global settings from /etc/npmrc.
    if global_npmrc := npm_global_config():
        shutil.copy(global_npmrc, chroot / "etc/npmrc")


def mounted_under(chroot):
    """The mount points inside chroot, deepest first."""
    points = [line.split()[1] for line in
              Path("/proc/self/mounts").read_text().splitlines()]
    inside = [p for p in points if p.startswith(f"{chroot}/")]
    return sorted(set(inside), key=len, reverse=True)


def running_in(chroot):
    """The processes whose root is chroot."""
    found = []
    for entry in Path("/proc").iterdir():
        try:
            if entry.name.isdigit() and \
                    os.readlink(entry / "root") == str(chroot):
                found.append(entry.name)
        except OSError:
            pass
    return found


def unmount_all(folder, chroot):
    # Wine's server outlives the tests by a few seconds.
    deadline = time.monotonic() + 60
    while running_in(chroot) and time.monotonic() < deadline:
        time.sleep(1)
    for point in mounted_under(folder):
        if subprocess.run(["umount", point]).returncode != 0:
            print(f"debian12-chroot.py: {point} still in use by processes "
                  f"{' '.join(running_in(chroot))}: unmounted lazily",
                  flush=True)
            run("umount", "--lazy", point)


def mount_all(chroot):
    for point, how in [("proc", ["-t", "proc", "proc"]),
                       ("sys", ["-t", "sysfs", "sysfs"]),
                       ("dev", ["--bind", "/dev"]),
                       ("dev/pts", ["--bind", "/dev/pts"]),
                       ("dev/shm", ["-t", "tmpfs", "shm"])]:
        run("mount", *how, str(chroot / point))


def environment():
    passed = {name: os.environ[name] for name in PASSED if name in os.environ}
    return {"PATH": "/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:"
                    "/sbin:/bin",
            "HOME": "/root", "LANG": "C.UTF-8",
            "TERM": os.environ.get("TERM", "dumb"), **passed}


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--dir", type=Path,
                        default=ROOT / "build/debian12-chroot",
                        help="where the chroot goes (default: %(default)s)")
    parser.add_argument("--clean", action="store_true",
                        help="debootstrap the base anew")
    args = parser.parse_args()
    if os.geteuid() != 0:
        sys.exit("debian12-chroot.py: run it as root")
    folder = args.dir.resolve()
    base, chroot = folder / "base", folder / "root"
    sources = debian_sources()
    if not sources:
        sys.exit("debian12-chroot.py: no Debian bookworm source in "
                 "/etc/apt")

    unmount_all(folder, chroot)
    if args.clean:
        shutil.rmtree(base, ignore_errors=True)
    if not base.is_dir():
        make_base(base, sources)
    shutil.rmtree(chroot, ignore_errors=True)
    run("cp", "-a", str(base), str(chroot))
    configure(chroot, sources)
    # What is committed, not the work tree.
    head = subprocess.run(["git", "-C", str(ROOT), "rev-parse", "HEAD"],
                          check=True, capture_output=True,
                          text=True).stdout.strip()
    clone = chroot / CLONE.lstrip("/")
    run("git", "clone", "--quiet", "--no-checkout", str(ROOT), str(clone))
    run("git", "-C", str(clone), "checkout", "--quiet", "--detach", head)
    print(f"debian12-chroot.py: {head[:12]} cloned into {chroot}", flush=True)

    times = []
    try:
        mount_all(chroot)
        for command in COMMANDS:
            print(f"debian12-chroot.py: {command}", flush=True)
            start = time.monotonic()
            status = subprocess.run(
                ["chroot", str(chroot), "/bin/sh", "-c",
                 f"cd {CLONE} && {command}"],
                env=environment(), stdin=subprocess.DEVNULL).returncode
            times.append((command, status, time.monotonic() - start))
    finally:
        unmount_all(folder, chroot)
    for command, status, seconds in times:
        outcome = "passed" if status == 0 else f"failed (exit {status})"
        print(f"debian12-chroot.py: {command} {outcome} in {seconds:.0f} s")
    return 0 if all(status == 0 for _, status, _ in times) else 1


if __name__ == "__main__":
    sys.exit(main())
