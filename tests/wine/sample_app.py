#!/usr/bin/python3
"""The sample WinCron app (sample_wincron.exe), started from Linux the one way
that the bystander, the benchmarks and the demo share (the acceptance check,
a Windows program, starts it itself, by the same rules).

    app = SampleApp(runner, exe, scenario, workdir, desktop=..., lifetime_s=...)
    ready_line = app.wait_until_ready(timeout_s)
    ...                      # the tool works on the sample's forms
    app.messages()
    app.stop()

The sample runs in WORKDIR: its log is WORKDIR/sample.log, its own output
(standard output and error) WORKDIR/sample.out, which every failure shows.

As a program, the demo: starts a scenario in the current directory, runs
PROGRAM with its ARGs beside it (each --run in turn), and shows what the
sample's windows received. They run on a desktop of their own, through the
launcher ON_DESKTOP (on_desktop.exe), as in the acceptance check: a WinCron
on the desktop the demo was started from is left alone. Its exit status is
the first program's that failed.

    sample_app.py --sample EXE [--scenario NAME] --run PROGRAM [ARG...]
                  [--run PROGRAM [ARG...]] --on-desktop ON_DESKTOP
                  [-- RUNNER...]

RUNNER runs a Windows program (tests/wine/wine-run.sh --prefix DIR under Wine);
without one the programs run directly, as on Windows.
"""

import argparse
import os
import subprocess
import sys
import time
from pathlib import Path

ENDED = "ended: "


class Failure(Exception):
    """A check failed; the message says what was expected and what came."""


class SampleApp:
    """One sample app running a scenario, from its start to its stop.

    With a desktop, it makes its windows on a new desktop of that name.
    lifetime_s is how long it lives after its ready line unless its forms
    are all closed first; a test gives one longer than all its time limits,
    so that the sample cannot end under it. detached: it runs in a session of
    its own, to outlive this process (the bystander).
    """

    def __init__(self, runner, exe, scenario, workdir, desktop=None,
                 lifetime_s=None, detached=False):
        self.scenario = scenario
        self.log_path = Path(workdir) / "sample.log"
        self.output_path = Path(workdir) / "sample.out"
        self.log_path.unlink(missing_ok=True)
        self.command = runner + [str(exe)]
        if desktop is not None:
            self.command.append(f"--desktop={desktop}")
        self.command += [scenario, self.log_path.name]
        if lifetime_s is not None:
            self.command.append(str(round(lifetime_s)))
        self.workdir = workdir
        self.detached = detached
        self.start()

    def start(self):
        # A file, not a pipe: nobody has to read it while the sample runs,
        # and a detached sample outlives this process.
        with open(self.output_path, "wb") as output:
            self.process = subprocess.Popen(
                self.command, cwd=self.workdir, stdin=subprocess.DEVNULL,
                stdout=output, stderr=subprocess.STDOUT,
                start_new_session=self.detached)

    @property
    def pid(self):
        return self.process.pid

    def wait_until_ready(self, timeout_s):
        """The ready line; fails, and stops the sample, when it ends before
        writing one or has written none after timeout_s."""
        deadline = time.monotonic() + timeout_s
        restarted = False
        while time.monotonic() < deadline:
            text = self.log_path.read_text() if self.log_path.exists() else ""
            # Whole lines only: the sample may be writing this one.
            if text.startswith("ready") and "\n" in text:
                return text.split("\n", 1)[0]
            if not self.running():
                if restarted or not self.never_ran():
                    raise self.failure(f"ended with status "
                                       f"{self.process.returncode} before "
                                       "it was ready")
                # Wine now and then ends a new process before any of its
                # code has run, with no word: started once more, and said
                # so in the test's output.
                print(f"sample app ({self.scenario}) ended before it ran; "
                      "started again", flush=True)
                restarted = True
                self.start()
            time.sleep(0.05)
        self.stop()
        raise self.failure(f"not ready after {timeout_s:g} s")

    def running(self):
        return self.process.poll() is None

    def never_ran(self):
        """Ended with no log and no output: the sample's own code, which
        opens its log first or says why it cannot, never ran."""
        return (not self.log_path.exists()
                and self.output_path.stat().st_size == 0)

    def read_log(self):
        if not self.log_path.exists():
            return []
        return self.log_path.read_text().splitlines()

    def end_reason(self):
        """Why the sample ended, from the last line of its log; None while it
        runs, or when it was stopped."""
        lines = self.read_log()
        if lines and lines[-1].startswith(ENDED):
            return lines[-1][len(ENDED):]
        return None

    def messages(self):
        """The log after the ready line, without the line saying why the
        sample ended."""
        lines = self.read_log()[1:]
        return lines[:-1] if self.end_reason() is not None else lines

    def stop(self):
        if self.running():
            self.process.kill()
        self.process.wait()

    def failure(self, what):
        output = (self.output_path.read_text(errors="replace")
                  if self.output_path.exists() else "")
        return Failure(f"sample app ({self.scenario}) {what}; its output:\n"
                       + (output or "(none)\n"))


def demo(options):
    """Returns the first exit status that is not 0, or 0."""
    desktop = f"quenderfall-demo-{os.getpid()}"
    app = SampleApp(options.runner, options.sample, options.scenario, ".",
                    desktop)
    try:
        print("== the sample WinCron (Wine's first start takes a while)",
              flush=True)
        print(app.wait_until_ready(options.ready_timeout))
        status = 0
        for program in options.run:
            print(f"== {Path(program[0]).name}", flush=True)
            ended = subprocess.run(
                options.runner + [options.on_desktop, desktop, *program],
                stdin=subprocess.DEVNULL).returncode
            print(f"(exit status {ended})")
            status = status or ended
        try:  # it ends by itself once its last form is closed
            app.process.wait(30)
        except subprocess.TimeoutExpired:
            pass
        print("== what the sample WinCron's windows received")
        print("\n".join(app.messages()))
        print(f"== the sample WinCron: "
              f"{app.end_reason() or 'still running, stopped'}")
        return status
    finally:
        app.stop()


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--sample", required=True)
    parser.add_argument("--scenario", default="three-forms")
    parser.add_argument("--run", required=True, action="append", nargs="+",
                        metavar=("PROGRAM", "ARG"))
    parser.add_argument("--on-desktop", required=True)
    parser.add_argument("--ready-timeout", type=float, default=120)
    parser.add_argument("runner", nargs="*")
    options = parser.parse_args()
    try:
        return demo(options)
    except Failure as failure:
        print(f"FAILED: {failure}")
        return 1


if __name__ == "__main__":
    sys.exit(main())
