#!/usr/bin/python3
"""A WinCron bystander on the desktop the tests were started from.

Every test that works real windows runs on a desktop of its own, so that a
developer may run them beside a real WinCron. The bystander shows that they
do: --start, before those tests, leaves the sample app's bystander scenario
running on the desktop of this process, with its one form (hidden); --check,
after them, fails if the form received any message, or if the bystander is
no longer running, and then ends it; it is skipped when no bystander was
started. WORKDIR keeps the bystander's log and process number between the
two: one for each window system (under Wine, each prefix) that has one.

  bystander.py --start --workdir WORKDIR --sample EXE [-- RUNNER...]
  bystander.py --check --workdir WORKDIR

RUNNER runs a Windows program (tests/wine/wine-run.sh --prefix DIR under
Wine); without one the sample runs directly, as on Windows.
"""

import argparse
import os
import signal
import subprocess
import sys
from pathlib import Path

from sample_app import ENDED, Failure, SampleApp

SKIPPED = 77  # the exit status CTest reports as a skipped test

READY_LINE = "ready handles=bystander listing=bystander"
READY_TIMEOUT_S = 120


def start(options, workdir):
    end(workdir)
    workdir.mkdir(parents=True, exist_ok=True)
    # Apart from this process's output and session: it outlives this run
    # and must not keep the test driver waiting for the output to close.
    # It lives half an hour, the scenario's lifetime.
    app = SampleApp(options.runner, Path(options.sample).resolve(),
                    "bystander", workdir, detached=True)
    ready_line = app.wait_until_ready(READY_TIMEOUT_S)
    # Once ready: the sample may have been started again on the way.
    (workdir / "pid").write_text(str(app.pid))
    if ready_line != READY_LINE:
        raise Failure(f"unexpected ready line: {ready_line!r}")
    return "bystander running"


def running(pid):
    if os.name == "nt":  # where os.kill(pid, 0) would end it
        listed = subprocess.run(["tasklist", "/nh", "/fi", f"PID eq {pid}"],
                                capture_output=True, text=True).stdout
        return f" {pid} " in listed
    try:
        os.kill(pid, 0)
    except OSError:
        return False
    # Ended, but not yet reaped by whichever process inherited it.
    stat = Path(f"/proc/{pid}/stat")
    return not (stat.exists() and stat.read_text().rsplit(")", 1)[1].split()[0]
                == "Z")


def end(workdir):
    pid_file = workdir / "pid"
    if not pid_file.exists():
        return
    pid = int(pid_file.read_text())
    pid_file.unlink()
    if running(pid):
        os.kill(pid, getattr(signal, "SIGKILL", signal.SIGTERM))


def check(workdir):
    pid_file, log = workdir / "pid", workdir / "sample.log"
    if not pid_file.exists():
        # Its start failed, and says so; or this check ran already (ctest
        # --repeat repeats each test in place).
        print("no bystander to check")
        return None
    was_running = running(int(pid_file.read_text()))
    end(workdir)
    if not log.exists():
        # Its start failed before the sample wrote a line, and says so.
        print("no bystander log to check")
        return None
    lines = log.read_text().splitlines()
    received = [line for line in lines[1:] if not line.startswith(ENDED)]
    if received:
        raise Failure("the bystander's form received messages:\n"
                      + "\n".join(received))
    if not was_running:
        ended = [line for line in lines if line.startswith(ENDED)]
        raise Failure("the bystander ended before the check: "
                      + (ended[0] if ended else "no reason logged"))
    return "the bystander received no message"


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    action = parser.add_mutually_exclusive_group(required=True)
    action.add_argument("--start", action="store_true")
    action.add_argument("--check", action="store_true")
    parser.add_argument("--workdir", required=True, type=Path)
    parser.add_argument("--sample")
    parser.add_argument("runner", nargs="*")
    options = parser.parse_args()
    if options.start and not options.sample:
        parser.error("--start needs --sample")
    try:
        summary = (start(options, options.workdir) if options.start
                   else check(options.workdir))
    except Failure as failure:
        print(f"FAILED bystander: {failure}")
        return 1
    if summary is None:
        return SKIPPED
    print(summary)
    return 0


if __name__ == "__main__":
    sys.exit(main())
