#!/usr/bin/env python3
"""Runs the 32-bit quenderfall.exe end to end under 32-bit Wine.

Once against the 32-bit sample WinCron with three forms and once with /?,
each checked whole as the 64-bit end-to-end tests are (tests/wine/e2e.py).
When both pass, the executable's SHA-256 and the day are added to
scripts/x86-proven.txt.

The build machines run i386 programs only through user-mode emulation
(qemu), so this is slow: creating the 32-bit prefix took 18 to 33 minutes
on a busy 2-core machine (it is kept for later runs), starting its session
6 to 9 minutes more, and each case 2 to 4 minutes after that. It is
therefore not part of scripts/test-all.sh, and CI does not run it.

Nothing is registered with the kernel for this: Wine's i386 loader runs
under qemu through a launcher in the build tree, which Wine then uses to
start every program of the session (see make_launcher). An i386 binfmt entry
would do the same for every i386 program on the machine, the 32-bit half of
any 64-bit Wine prefix made meanwhile included.

A step that fails stops the script with the reason and Wine's own error
lines from that step's log; each step's time is printed at the end. The
session is watched while it starts and while the cases run: when its
wineserver dies, the script says so at once with Wine's lines rather than
waiting for a time limit, and ends every process of the session. A session
that fails to start is tried again, up to SESSION_ATTEMPTS times in all.
A step whose log floods (a program stuck in a loop) fails as well, and the
prefix gets an hour. WINEDEBUG, when set, replaces the script's own for the
prefix and the session (WINEDEBUG=+seh, say, to see every exception).
"""

import collections
import datetime
import hashlib
import os
import re
import shutil
import signal
import subprocess
import sys
import time
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
BUILD = ROOT / "build" / "windows-x86"
WINE_DIR = BUILD / "wine"
PREFIX = WINE_DIR / "prefix"
QUENDERFALL = BUILD / "quenderfall.exe"
SAMPLE = BUILD / "tests" / "wine" / "sample_wincron.exe"
ON_DESKTOP = BUILD / "tests" / "wine" / "on_desktop.exe"
RUN = [str(ROOT / "scripts" / "wine-run.sh"), "--win32", "--prefix",
       str(WINE_DIR)]
# Debian's 32-bit Wine: the loader, its libraries and its data.
WINE_LOADER = Path("/usr/lib/wine/wine")
LAUNCHER_ROOT = WINE_DIR / "qemu"
LAUNCHER = LAUNCHER_ROOT / "lib" / "wine" / "wine-qemu"
PROVEN = ROOT / "scripts" / "x86-proven.txt"
PROVEN_HEADER = """\
# The 32-bit quenderfall.exe builds that passed scripts/x86-smoke.py, which
# adds a line for each: the SHA-256 of the executable and the day it passed,
# newest last. scripts/check-release.py says whether the build at hand is one.
"""

CASES = ["three forms", "help /?"]
TIMEOUT_SCALE = 10
PREFIX_WAIT_S = 3600
SESSION_WAIT_S = 1800
# Wine's logs here stay under a few MiB. A program stuck in its fault
# handler writes the same line without end (services.exe once wrote "Got
# unexpected trap -1" at 2 MB/s): past this size the step fails.
LOG_LIMIT_BYTES = 100 * 2**20
SESSION_ATTEMPTS = 3
POLL_S = 5
LOG_LINES = 15

LAUNCHER_TEXT = """\
#!/bin/sh
# Runs Wine's i386 loader, the file beside this one, under qemu. The loader
# takes the name it was started by for its own and starts every later
# program through it: through this file again.
exec qemu-i386-static -0 "$0" "$(dirname "$0")/wine" "$@"
"""

# Wine's i386 loader through the launcher. Wine's error messages only in the
# steps whose logs explain a failure, not from the programs under test, whose
# standard error is compared whole.
TEST_ENV = dict(os.environ, WINE32=str(LAUNCHER))
TEST_ENV.pop("WINEDEBUG", None)
SETUP_ENV = dict(TEST_ENV, WINEDEBUG=os.environ.get("WINEDEBUG", "fixme-all"))
# Lines that say what went wrong: "wine: ..." and "wine client error:..."
# from Wine's loader, "wineserver crashed..." from its server,
# "0024:err:virtual:..." or "err:..." from its debug channels, "qemu: ..."
# from the emulator.
WINE_ERROR = re.compile(
    r"^(wine: |wine client error|wineserver|qemu|([0-9a-f]{4}:)*err:)")
# The wineserver's own last words on a segmentation fault, and a program's
# whose exchange with the server failed (the server may live on, but that
# program is gone: the script does not wait to see whether the session
# recovers).
SESSION_BROKEN = {
    "the session's wineserver has crashed": re.compile(rb"wineserver crashed"),
    "a program of the session lost its wineserver":
    re.compile(rb"wine client error"),
}


class StepFailed(Exception):
    def __init__(self, reason, log=None):
        super().__init__(reason)
        self.log = log


def explain(log):
    """Prints Wine's error lines in LOG, each once, then its last lines.

    The log is read a line at a time: it may have grown huge.
    """
    if log is None or not log.exists():
        return
    errors = {}
    last = collections.deque(maxlen=LOG_LINES)
    with open(log, errors="replace") as lines:
        for line in lines:
            line = line.rstrip("\n")
            last.append(line)
            if WINE_ERROR.match(line):
                errors[line] = errors.get(line, 0) + 1
    if errors:
        print(f"-- Wine's errors in {log.relative_to(ROOT)}:")
        for line, count in list(errors.items())[:LOG_LINES]:
            print(f"   {line}" + (f"  ({count} times)" if count > 1 else ""))
        if len(errors) > LOG_LINES:
            print(f"   ... and {len(errors) - LOG_LINES} more")
    print(f"-- last lines of {log.relative_to(ROOT)}:")
    for line in last or ["(empty)"]:
        print(f"   {line}")


def check_log_size(log):
    """Fails the step when a program floods LOG: it is stuck in a loop."""
    size = log.stat().st_size
    if size <= LOG_LIMIT_BYTES:
        return
    with open(log, "rb") as output:
        output.seek(size - 2**20)
        tail = output.read().decode(errors="replace").splitlines()[1:]
    line, count = collections.Counter(tail).most_common(1)[0]
    raise StepFailed(
        f"{log.name} has grown past {LOG_LIMIT_BYTES >> 20} MiB, a program "
        f"of the session is stuck; {count} of its last {len(tail)} lines "
        f"are: {line}", log)


def run(command, log, env=None):
    """Runs COMMAND with its output in LOG; fails the step if it fails."""
    with open(log, "wb") as output:
        status = subprocess.run(command, stdin=subprocess.DEVNULL,
                                stdout=output, stderr=subprocess.STDOUT,
                                env=env).returncode
    if status:
        raise StepFailed(f"{' '.join(command)} exited with status {status}",
                         log)


def run_watched(command, log, env, limit_s):
    """Runs COMMAND as run() does, failing it when it is stuck or slow."""
    with open(log, "wb") as output:
        process = subprocess.Popen(command, stdin=subprocess.DEVNULL,
                                   stdout=output, stderr=subprocess.STDOUT,
                                   env=env)
    deadline = time.monotonic() + limit_s
    try:
        while process.poll() is None:
            check_log_size(log)
            if time.monotonic() > deadline:
                raise StepFailed(f"not done after {limit_s // 60} minutes",
                                 log)
            time.sleep(POLL_S)
    finally:
        if process.poll() is None:
            process.kill()
            process.wait()
    if process.returncode:
        raise StepFailed(
            f"{' '.join(command)} exited with status {process.returncode}",
            log)


class Steps:
    """Announces each step and keeps its time."""

    def __init__(self):
        self.times = []
        self.name = None
        self.began = 0.0

    def begin(self, name):
        self.end()
        self.name = name
        self.began = time.monotonic()
        print(f"== {name} ({time.strftime('%H:%M:%S')})", flush=True)

    def end(self, note=""):
        if self.name is not None:
            self.times.append((time.monotonic() - self.began,
                               self.name + note))
        self.name = None

    def print_times(self):
        print("== timings")
        for seconds, name in self.times:
            print(f"{seconds:6.0f} s  {name}")


def session_processes():
    """The processes of the prefix's session: PID -> command line.

    Wine's programs, the native wineserver included, carry the prefix in
    their environment; the emulated ones also name the launcher in their
    command line (qemu's).
    """
    found = {}
    marks = (f"WINEPREFIX={PREFIX}".encode(), str(LAUNCHER).encode())
    for entry in Path("/proc").iterdir():
        if not entry.name.isdigit() or int(entry.name) == os.getpid():
            continue
        try:
            environ = (entry / "environ").read_bytes().split(b"\0")
            command = (entry / "cmdline").read_bytes().split(b"\0")
        except OSError:  # gone meanwhile, or not ours to read
            continue
        if marks[0] in environ or any(marks[1] in arg for arg in command):
            found[int(entry.name)] = b" ".join(command).decode(
                errors="replace").strip()
    return found


def is_wineserver(command):
    return Path(command.split(" ", 1)[0]).name.startswith("wineserver")


def end_session():
    """Ends every process of the session, the orphans of a dead one too."""
    if PREFIX.exists():
        subprocess.run(RUN + ["--kill"], stdin=subprocess.DEVNULL,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                       env=TEST_ENV)
    left = session_processes()
    for pid, command in left.items():
        print(f"-- ending process {pid}: {command[:160]}")
        try:
            os.kill(pid, signal.SIGKILL)
        except ProcessLookupError:
            pass
    deadline = time.monotonic() + 30
    while left and time.monotonic() < deadline:
        time.sleep(1)
        left = session_processes()
    for pid, command in left.items():
        print(f"-- process {pid} outlived SIGKILL: {command[:160]}")


class Session:
    """One command interpreter for all runs, with one wineserver.

    It waits on a pipe that the script holds open. The services the session
    starts write to its log, not to the output of a program under test.
    """

    def __init__(self):
        self.log = WINE_DIR / "session.log"
        self.process = None
        self.server_seen = False

    def check(self):
        """Fails the step when the session's wineserver has gone."""
        check_log_size(self.log)
        text = self.log.read_bytes()
        for reason, line in SESSION_BROKEN.items():
            if line.search(text):
                raise StepFailed(reason, self.log)
        servers = [pid for pid, command in session_processes().items()
                   if is_wineserver(command)]
        if servers:
            self.server_seen = True
        elif self.server_seen:
            raise StepFailed("the session's wineserver has ended", self.log)
        status = self.process.poll()
        if status is not None:
            raise StepFailed(f"the session ended early, status {status}",
                             self.log)

    def start(self):
        """Starts the session, again after a failure, a few times at most."""
        for attempt in range(1, SESSION_ATTEMPTS + 1):
            began = time.monotonic()
            try:
                self.start_once()
            except StepFailed as failure:
                print(f"-- session attempt {attempt} of {SESSION_ATTEMPTS} "
                      f"failed after {time.monotonic() - began:.0f} s: "
                      f"{failure}")
                explain(failure.log)
                self.stop(failed=True)
                # The next attempt writes the log anew.
                shutil.copy(self.log, self.log.with_name(
                    f"session-attempt-{attempt}.log"))
                if attempt == SESSION_ATTEMPTS:
                    raise StepFailed(f"{failure} ({attempt} attempts)")
                continue
            print(f"-- session attempt {attempt} of {SESSION_ATTEMPTS}: "
                  f"ready after {time.monotonic() - began:.0f} s")
            return

    def start_once(self):
        self.server_seen = False
        with open(self.log, "wb") as output:
            self.process = subprocess.Popen(
                RUN + ["cmd.exe"], stdin=subprocess.PIPE, stdout=output,
                stderr=subprocess.STDOUT, env=SETUP_ENV)
        # The interpreter writes its prompt, then the line echo prints, on
        # one line.
        self.process.stdin.write(b"echo session-ready\n")
        self.process.stdin.flush()
        ready = re.compile(rb"(^|>)session-ready", re.MULTILINE)
        deadline = time.monotonic() + SESSION_WAIT_S
        while not ready.search(self.log.read_bytes()):
            self.check()
            if time.monotonic() > deadline:
                raise StepFailed(
                    f"no session after {SESSION_WAIT_S // 60} minutes",
                    self.log)
            time.sleep(POLL_S)

    def stop(self, failed=False):
        """Ends the interpreter, then every other process of the session.

        After a failure it is not waited for: its server may be gone.
        """
        if self.process is not None:
            try:
                self.process.stdin.close()
                self.process.wait(5 if failed else 60)
            except (OSError, subprocess.TimeoutExpired):
                pass
        end_session()
        if self.process is not None:
            self.process.kill()
            self.process.wait()
            self.process = None


def make_launcher():
    """Lays out Wine's i386 loader with a launcher named as Wine's own.

    The loader finds its libraries and data beside the directory it runs
    from, and names the program that starts later ones after that directory
    and the name it was started by. A copy of it (a link would lead back to
    the original directory) sits beside the launcher, with links to the rest
    of Wine where the loader looks for them.
    """
    wine_dir = LAUNCHER.parent
    wine_dir.mkdir(parents=True, exist_ok=True)
    links = {
        wine_dir / "wineserver": WINE_LOADER.parent / "wineserver",
        wine_dir.parent / "i386-linux-gnu": WINE_LOADER.parent.parent
        / "i386-linux-gnu",
        LAUNCHER_ROOT / "share" / "wine": WINE_LOADER.parent.parent.parent
        / "share" / "wine",
    }
    for link, target in links.items():
        link.parent.mkdir(parents=True, exist_ok=True)
        if not link.is_symlink():
            link.symlink_to(target)
    shutil.copy2(WINE_LOADER, wine_dir / "wine")
    LAUNCHER.write_text(LAUNCHER_TEXT)
    LAUNCHER.chmod(0o755)


def install(steps):
    steps.begin("install")
    log = BUILD.parent / "x86-smoke-install.log"
    run([str(ROOT / "scripts" / "install-deps.sh")], log)
    # The 32-bit Wine and the emulator: not in the test command's packages,
    # as it has no use for them.
    architectures = subprocess.run(
        ["dpkg", "--print-foreign-architectures"], capture_output=True,
        text=True, check=True).stdout.split()
    if "i386" not in architectures:
        run(["dpkg", "--add-architecture", "i386"], log)
    run([str(ROOT / "scripts" / "install-deps.sh"), "qemu-user-static",
         "wine32:i386"], log)


def build(steps):
    steps.begin("build")
    log = BUILD.parent / "x86-smoke-build.log"
    run(["cmake", "--preset", "windows-x86"], log)
    run(["cmake", "--build", "--preset", "windows-x86", "-j",
         str(os.cpu_count() or 1), "--target", "quenderfall",
         "sample_wincron", "on_desktop"], log)


def e2e(case, workdir, session):
    """Runs one case; its report, or why it failed, goes to the output.

    A dead session fails the step at once.
    """
    log = workdir / f"{case.split()[0]}.log"
    with open(log, "wb") as output:
        test = subprocess.Popen(
            [sys.executable, str(ROOT / "tests" / "wine" / "e2e.py"),
             "--case", case, "--timeout-scale", str(TIMEOUT_SCALE),
             "--quenderfall", str(QUENDERFALL), "--sample", str(SAMPLE),
             "--on-desktop", str(ON_DESKTOP), "--"] + RUN, cwd=workdir,
            stdin=subprocess.DEVNULL, stdout=output,
            stderr=subprocess.STDOUT, env=TEST_ENV)
    try:
        while test.poll() is None:
            session.check()
            time.sleep(POLL_S)
    finally:
        if test.poll() is None:
            test.kill()
            test.wait()
        sys.stdout.write(log.read_text(errors="replace"))
    if test.returncode:
        print(f"-- e2e {case!r} failed with status {test.returncode}")
        explain(session.log)
    return test.returncode == 0


def record_proven():
    """Adds the executable's hash and today's date, once per hash."""
    digest = hashlib.sha256(QUENDERFALL.read_bytes()).hexdigest()
    text = PROVEN.read_text() if PROVEN.exists() else PROVEN_HEADER
    if any(line.split()[:1] == [digest] for line in text.splitlines()):
        print(f"== {digest} is in {PROVEN.relative_to(ROOT)} already")
        return
    PROVEN.write_text(f"{text}{digest}  {datetime.date.today()}\n")
    print(f"== {digest} added to {PROVEN.relative_to(ROOT)}")


def smoke(steps, session):
    BUILD.mkdir(parents=True, exist_ok=True)
    install(steps)
    build(steps)
    WINE_DIR.mkdir(parents=True, exist_ok=True)
    steps.begin("32-bit prefix (made once, kept in the build tree)")
    make_launcher()
    run_watched(RUN + ["--setup"], WINE_DIR / "setup.log", SETUP_ENV,
                PREFIX_WAIT_S)
    steps.begin("session start")
    session.start()
    workdir = BUILD / "x86-smoke"
    workdir.mkdir(exist_ok=True)
    passed = True
    for case in CASES:
        steps.begin(f"e2e {case}")
        passed = e2e(case, workdir, session) and passed
    steps.end()
    if passed:
        record_proven()
    return passed


def leave(signum, _frame):
    raise SystemExit(128 + signum)


def main():
    sys.stdout.reconfigure(line_buffering=True)
    for signum in (signal.SIGTERM, signal.SIGHUP):
        signal.signal(signum, leave)
    steps = Steps()
    session = Session()
    status = 1
    try:
        status = 0 if smoke(steps, session) else 1
    except StepFailed as failure:
        print(f"== stopped at {steps.name}: {failure}")
        explain(failure.log)
        steps.end(" (stopped here)")
    except (KeyboardInterrupt, SystemExit) as interruption:
        print(f"== interrupted at {steps.name}")
        steps.end(" (interrupted)")
        status = getattr(interruption, "code", 130)
    finally:
        # However it ended, nothing may stop the cleaning up.
        for signum in (signal.SIGINT, signal.SIGTERM, signal.SIGHUP):
            signal.signal(signum, signal.SIG_IGN)
        session.stop(failed=status != 0)
        steps.print_times()
    return status


if __name__ == "__main__":
    sys.exit(main())
