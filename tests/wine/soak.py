#!/usr/bin/python3
"""Churn soak: quenderfall.exe on a desktop where windows come and go.

The sample WinCron app's churn scenario keeps forms and decoys (the form
classes, owned by a window whose text is not exactly "WinCron") appearing
and going away, many each second, for six seconds from the first message
the tool sends to one of its first forms. Forms vanish on their
own, also between the tool's listing and its reads; clicks destroy their
own form or another one; new windows take the handle-table slots of
destroyed ones. Then the churn stops. Checked from the tool's output and
the sample's message log: the tool ends with exit status 0 and wrote
nothing but count lines; no decoy received any message; every form left
when the churn stopped received a close request after that, and the sample
ended because no form was left. Both programs run on a desktop of their own
(see e2e.py); either may be 32- or 64-bit.

  soak.py --quenderfall EXE --sample EXE --on-desktop ON_DESKTOP
          [-- RUNNER...]
"""

import argparse
import os
import re
import shutil
import subprocess
import sys
from pathlib import Path

from e2e import on_desktop, run_quenderfall
from sample_app import LAST_FORM_CLOSED, Failure, SampleApp

COUNT_LINE = re.compile(rb"^\d+ WinCron\(s\) found - starting to kill\r\n$")
MESSAGE_LINE = re.compile(r"^([^ .]+)\S* (\S+)( \d+)?( answered)? "
                          r"hwnd=0x[0-9a-f]+$")
CHURN_OVER = re.compile(r"^churn over forms=(\S+) reused=(\d+)$")
# Time limits for the sample's ready line, for the tool's run (the churn's
# six seconds and the passes after it), and for the sample to end once the
# tool has closed its forms. Together they stay below the test's CTest
# TIMEOUT (tests/wine/CMakeLists.txt), so that a slow step fails here, with
# the sample's output, rather than being killed there. The sample lives
# longer than all of them.
READY_TIMEOUT_S = 40
TOOL_TIMEOUT_S = 40
END_TIMEOUT_S = 20
SAMPLE_LIFETIME_S = READY_TIMEOUT_S + TOOL_TIMEOUT_S + END_TIMEOUT_S


def check_output(result):
    if result.returncode != 0:
        raise Failure(f"exit status {result.returncode}")
    if result.stderr:
        raise Failure(f"standard error: {result.stderr!r}")
    lines = result.stdout.splitlines(keepends=True)
    bad = [line for line in lines if not COUNT_LINE.match(line)]
    if not lines or bad:
        raise Failure(f"not count lines only: {result.stdout!r}")
    return len(lines)


def check_log(log):
    """Returns the number of messages and of reused slots."""
    over = [i for i, line in enumerate(log) if CHURN_OVER.match(line)]
    if len(over) != 1:
        raise Failure(f"{len(over)} churn-over lines in the log")
    forms_left, reused = CHURN_OVER.match(log[over[0]]).groups()
    closed_after = set()
    clicks_during = set()
    for i, line in enumerate(log):
        if i == over[0]:
            continue
        match = MESSAGE_LINE.match(line)
        if not match:
            raise Failure(f"unexpected log line: {line!r}")
        form, message = match.group(1), match.group(2)
        if form.startswith("decoy"):
            raise Failure(f"a decoy received a message: {line}")
        if i > over[0] and message == "WM_CLOSE":
            closed_after.add(form)
        if i < over[0] and message == "BM_CLICK":
            clicks_during.add(line.split()[0].split(".")[-1])
    not_closed = set(forms_left.split(",")) - closed_after
    if not_closed:
        raise Failure(f"left by the churn, never closed: {sorted(not_closed)}")
    # The tool met the churn: it clicked the buttons that destroy forms.
    missing = {"destroy-own", "destroy-next"} - clicks_during
    if missing:
        raise Failure(f"no click on {sorted(missing)} during the churn")
    if int(reused) == 0:
        raise Failure("no handle-table slot was reused")
    return len(log) - 1, int(reused)


def run_soak(options):
    workdir = Path("soak")
    shutil.rmtree(workdir, ignore_errors=True)
    workdir.mkdir()
    desktop = f"quenderfall-soak-{os.getpid()}"
    app = SampleApp(options.runner, options.sample, "churn", workdir, desktop,
                    SAMPLE_LIFETIME_S)
    try:
        app.wait_until_ready(READY_TIMEOUT_S)
        try:
            result = run_quenderfall(on_desktop(options, desktop),
                                     options.quenderfall, [], workdir,
                                     TOOL_TIMEOUT_S, app)
        except subprocess.TimeoutExpired as timeout:
            raise Failure(f"still running after {TOOL_TIMEOUT_S} s, having "
                          f"written {timeout.stdout!r}; the last messages "
                          "the sample received:\n" +
                          "\n".join(app.messages()[-5:])) from None
        app.wait_for_end(END_TIMEOUT_S, LAST_FORM_CLOSED)
        log = app.messages()
    finally:
        app.stop()
    app.check_faults()
    passes = check_output(result)
    messages, reused = check_log(log)
    return f"{passes} passes, {messages} messages, {reused} slots reused"


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--quenderfall", required=True)
    parser.add_argument("--sample", required=True)
    parser.add_argument("--on-desktop", required=True)
    parser.add_argument("runner", nargs="*")
    options = parser.parse_args()
    for program in ("quenderfall", "sample", "on_desktop"):
        setattr(options, program,
                str(Path(getattr(options, program)).resolve()))
    try:
        summary = run_soak(options)
    except Failure as failure:
        print(f"FAILED churn soak: {failure}")
        return 1
    print(f"passed churn soak: {summary}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
