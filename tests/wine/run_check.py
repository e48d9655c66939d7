#!/usr/bin/python3
"""Runs quenderfall-check.exe under Wine, with the things that only Wine
needs:

- Wine now and then ends a new process with status 1 before any of its code
  has run: a check that ended so, having printed nothing, is started once
  more, and a line says so.
- Wine prints its line for a fault in a window procedure that it caught and
  ignored ("0024:err:seh:KiUserCallbackDispatcher ignoring exception";
  tests/wine/wine-run.sh keeps these lines) on the Linux standard error of
  the process, which every program the check starts shares with the check:
  no Windows program sees it. The check passes on, to its own standard
  error, the sample's line for each fault that is known and allowed (a
  32-bit text box whose WM_CREATE Wine's WoW64 mode ended early,
  doc/notes/2026-12-wow64-edit-fault.md). Both reach this script in one
  stream with the check's output, in the order they were written, so the
  lines before a case's result line (PASS, FAIL, NOT RUN or SKIP) are that
  case's: in a case that passed, any err:seh line other than an ignored
  exception, or more of those than known faults, fails the case, after the
  check's own table. A case that the check failed or did not run has its
  verdict already; its fault lines, like those of a case failed here, are
  shown just before its result line, and a passing case's are left out.

The output is streamed as it comes; the exit status is the check's (3:
none failed, but one did not run), or 1 when a case failed here.

  run_check.py RUNNER... -- CHECK [ARGS...]

RUNNER runs a Windows program: tests/wine/wine-run.sh --prefix DIR.
"""

import re
import subprocess
import sys

WINE_FAULT = re.compile(rb"\berr:seh:")
IGNORED_FAULT = re.compile(rb"\berr:seh:\S+ ignoring exception$")
KNOWN_FAULT = re.compile(rb"^sample: WM_CREATE of \S+ \(ThunderRT6TextBox\) "
                         rb"ended early$")
CASE_RESULT = re.compile(rb"^(PASS|FAIL|NOT RUN|SKIP) (.*?\(\d+-bit tool, "
                         rb"\d+-bit sample\))")


class FaultTally:
    """Wine's fault lines and the known faults, case by case."""

    def __init__(self):
        self.held = []
        self.faults = self.ignored = self.known = 0
        self.failures = []

    def take(self, line):
        """The lines to show now, of line and those held before it."""
        text = line.rstrip(b"\r\n")
        if WINE_FAULT.search(text):
            self.faults += 1
            self.ignored += bool(IGNORED_FAULT.search(text))
        elif KNOWN_FAULT.match(text):
            self.known += 1
        elif result := CASE_RESULT.match(text):
            # Only a case that passed is judged here: the others have their
            # verdict, which their fault lines may explain.
            show = (result.group(1) != b"PASS"
                    or self.fails(result.group(2).decode(errors="replace")))
            return self.release(show) + [line]
        else:
            return [line]
        self.held.append(line)
        return []

    def fails(self, case):
        """Whether the case's faults fail it."""
        failed = self.ignored != self.faults or self.faults > self.known
        if failed:
            self.failures.append(
                f"FAIL {case}: Wine reported {self.faults} fault(s) in its "
                f"processes, {self.ignored} of them ignored exceptions, and "
                f"the sample named {self.known} known one(s)")
        return failed

    def release(self, show):
        """The lines held, if shown; the next case's count starts."""
        held, self.held = self.held, []
        self.faults = self.ignored = self.known = 0
        return held if show else []


def run(command):
    """Returns the check's exit status and whether it printed anything."""
    tally = FaultTally()
    printed = False
    with subprocess.Popen(command, stdin=subprocess.DEVNULL,
                          stdout=subprocess.PIPE,
                          stderr=subprocess.STDOUT) as check:
        for line in check.stdout:
            printed = True
            sys.stdout.buffer.writelines(tally.take(line))
            sys.stdout.flush()
    sys.stdout.buffer.writelines(
        tally.release(tally.fails("after the last case")))
    for failure in tally.failures:
        print(failure, flush=True)
    return (1 if tally.failures else check.returncode), printed


def main():
    args = sys.argv[1:]
    if "--" not in args:
        sys.exit(__doc__.rsplit("\n\n", 2)[1].strip())
    split = args.index("--")
    command = args[:split] + args[split + 1:]
    status, printed = run(command)
    if status == 1 and not printed:
        print("quenderfall-check.exe ended before it ran; started again",
              flush=True)
        status, printed = run(command)
    return status


if __name__ == "__main__":
    sys.exit(main())
