#!/usr/bin/python3
"""End-to-end tests of quenderfall.exe against the sample WinCron app.

Each case starts the sample app with a scenario, waits until it reports its
windows ready, runs quenderfall.exe with the case's arguments, and compares
the tool's standard output byte for byte, its standard error, its exit
status, and the whole log of messages the sample app's windows received with
the expected sequence. Both programs run on a desktop of the case's own, so
that nothing touches the windows of the desktop the tests were started from:
the sample app moves there itself, quenderfall.exe is started there by the
launcher ON_DESKTOP (on_desktop.exe).

  e2e.py --list
  e2e.py --case NAME --quenderfall EXE --sample EXE --on-desktop ON_DESKTOP
         [-- RUNNER...]

RUNNER runs a Windows program (tests/wine/wine-run.sh --prefix DIR under Wine);
without one the programs run directly, as on Windows. Either program may be
32- or 64-bit; the real WinCron is 32-bit. Where a 32-bit program cannot run
(pe_bits.py), CMake disables its cases.
"""

import argparse
import itertools
import os
import re
import shutil
import subprocess
import sys
import time
from dataclasses import dataclass, field
from pathlib import Path

from pe_bits import pe_bits
from sample_app import LAST_FORM_CLOSED, Failure, SampleApp

USAGE = [
    "Quenderfall v1.03 - a shutdown utility for your WinCron program.",
    "see https://pellamo.example/quenderfall",
    "Written by the Quenderfall developers; free to use and to share.",
    "",
    "syntax: Quenderfall.exe [/q]",
    "                         /q  Quiet",
]
OUTPUT_FAILURE = "quenderfall: cannot write to standard output"
SKIPPED = 77  # the exit status CTest reports as a skipped test

# A case's time limits: for the sample's ready line, for the tool's run, and
# for the sample to end once its forms are closed. The sample lives longer than all of them together, so that it is
# still there when the case reads its log, however slow the machine.
READY_TIMEOUT_S = 120
TOOL_TIMEOUT_S = 300
END_TIMEOUT_S = 30
SAMPLE_LIFETIME_S = READY_TIMEOUT_S + TOOL_TIMEOUT_S + END_TIMEOUT_S


def count_line(forms):
    return f"{forms} WinCron(s) found - starting to kill"


# The text boxes of hostile-lengths, with the size of the tool's read as
# Windows answers: the tool reads a negative length as empty and cuts one
# past its limit of 1,048,576 characters. Then the reads under Wine, its own
# and the tool's. There negative answers reach the tool whole, all 64 bits,
# but a length n of 0 or more never does: Wine reads the text itself with a
# buffer of n + 1 characters, that size cut to 32 bits, and hands the tool
# the length of what it got. 2^32 - 1 so becomes the length 0, 2^32 + 3 the
# length 3, and a length past the tool's limit the true one, 7.
HOSTILE_LENGTHS = [
    ("minus-one", 1, [1]),
    ("int-min", 1, [1]),
    ("uint-max", 1048577, [0, 1]),
    ("wide", 1048577, [4, 4]),
    ("wide-negative", 1, [1]),
    ("over-limit", 1048577, [1048582, 8]),
]
# A 32-bit window procedure answers 32 bits, which a 64-bit caller gets
# sign-extended: 2^32 - 1 arrives as -1, read as empty; 2^32 + 3 and
# -(2^32) + 3 arrive as 3, read with 4 characters (under Wine after Wine's
# own read of that size).
HOSTILE_LENGTHS_32 = {
    "uint-max": (1, [1]),
    "wide": (4, [4, 4]),
    "wide-negative": (4, [4, 4]),
}


def hostile_length_reads(under_wine, sample_bits):
    lines = []
    for box, size, wine_sizes in HOSTILE_LENGTHS:
        if sample_bits == 32:
            size, wine_sizes = HOSTILE_LENGTHS_32.get(box, (size, wine_sizes))
        lines.append(f"hostile.{box} WM_GETTEXTLENGTH")
        lines += [f"hostile.{box} WM_GETTEXT {read}"
                  for read in (wine_sizes if under_wine else [size])]
    return lines


# What one scan sends to each form's controls, in the window system's child
# order: nested controls come right after their frame.
FORM_SCANS = {
    "decoys-only": {},
    "three-forms": {
        "jobs": [
            "jobs.run BM_CLICK",
            "jobs.seven BM_CLICK",
            "jobs.log BM_GETSTATE",
            "jobs.noupdate BM_GETSTATE",
            "jobs.name WM_GETTEXTLENGTH",
            "jobs.name WM_GETTEXT 4",
            "jobs.note WM_GETTEXTLENGTH",
            "jobs.note WM_GETTEXT 1",
        ],
        "schedule": ["schedule.ok BM_CLICK", "schedule.cancel BM_CLICK"],
        "settings": [
            "settings.path WM_GETTEXTLENGTH",
            "settings.path WM_GETTEXT 4",
            "settings.continue BM_GETSTATE",
        ],
    },
    "many-forms": {f"form{i}": [f"form{i}.ok BM_CLICK"] for i in range(1, 43)},
    "slow-close": {form: [f"{form}.ok BM_CLICK"] for form in ["slow1", "slow2"]},
    "two-copies": {
        "jobs": [
            "jobs.run BM_CLICK",
            "jobs.log BM_GETSTATE",
            "jobs.name WM_GETTEXTLENGTH",
            "jobs.name WM_GETTEXT 8",
        ],
    },
    "dialog-click": {
        "ask": [
            "ask.run BM_CLICK",
            "ask.after BM_CLICK",
            "ask.name WM_GETTEXTLENGTH",
            "ask.name WM_GETTEXT 8",
        ],
    },
}

# Messages that the sample's windows take a while over, which it logs a
# second time, with " answered", when the window has answered: a close that
# takes two seconds, a click that asks a question in a modal box for one.
# Whatever the tool sends meanwhile would come between the two lines.
LATE_ANSWERS = {"slow1 WM_CLOSE", "slow2 WM_CLOSE", "ask.run BM_CLICK"}
# What the sample logs while it answers one of them: the click's question
# box, shown and dismissed.
WHILE_ANSWERING = {
    "ask.run BM_CLICK": ["ask question shown", "ask question dismissed"],
}

# A whole run on three-forms: schedule refuses its first two close requests,
# so it stays for two more passes. Each pass scans, scans again and closes,
# and scans once more after the wait.
THREE_FORMS = "jobs schedule settings"
THREE_FORMS_RUN = [
    f"scan {THREE_FORMS}", f"scan {THREE_FORMS}", f"close {THREE_FORMS}",
    "scan schedule",
    "scan schedule", "scan schedule", "close schedule", "scan schedule",
    "scan schedule", "scan schedule", "close schedule", "scan",
]
THREE_FORMS_OUTPUT = [count_line(3), count_line(1), count_line(1)]
MANY_FORMS = " ".join(FORM_SCANS["many-forms"])


@dataclass
class Case:
    scenario: str
    args: list
    stdout: list = field(default_factory=list)  # lines, without line ends
    steps: list = field(default_factory=list)  # see expand_steps
    status: int = 0
    # Where the tool's standard output goes: "pipe", read to its end, or one
    # of FAILING_OUTPUTS.
    output: str = "pipe"
    # Two copies of the sample run the scenario, one of them hung for a
    # while; see run_two_copies.
    copies: int = 1


# Standard output that cannot be written, by case name: the full device (a
# full disk), no handle at all, a pipe whose read end is closed, and a
# non-blocking pipe with room for a few bytes only, where a write reports
# fewer bytes written than it was given.
FAILING_OUTPUTS = {
    "full": "full device",
    "closed": "closed",
    "pipe nobody reads": "broken-pipe",
    "short write": "short-write",
}


HELP_SWITCHES = ["?", "h", "help", "HELP", "/?", "-?", "--help", "--HELP"]

CASES = {
    **{f"help {switch}": Case("three-forms", [switch], USAGE)
       for switch in HELP_SWITCHES},
    "no form": Case("decoys-only", [], [count_line(0)], ["scan"] * 3),
    "quiet": Case("three-forms", ["/q"], [], THREE_FORMS_RUN),
    "quiet upper case": Case("decoys-only", ["/Q"], [], ["scan"] * 3),
    "other switch": Case("decoys-only", ["/x"], [count_line(0)], ["scan"] * 3),
    "two arguments": Case("decoys-only", ["/q", "x"], [count_line(0)],
                          ["scan"] * 3),
    "help and more": Case("decoys-only", ["?", "x"], [count_line(0)],
                          ["scan"] * 3),
    "three forms": Case("three-forms", [], THREE_FORMS_OUTPUT,
                        THREE_FORMS_RUN),
    # As a 32-bit sample's text boxes do under Wine's WoW64 mode: the sample
    # still logs every message, and the faults it names are allowed.
    "three forms, text boxes faulting": Case(
        "three-forms-faulting", [], THREE_FORMS_OUTPUT, THREE_FORMS_RUN),
    "forty-two forms": Case("many-forms", [], [count_line(42)],
                            [f"scan {MANY_FORMS}", f"scan {MANY_FORMS}",
                             f"close {MANY_FORMS}", "scan"]),
    # Each close request and click goes out only when the one before has
    # been answered, however long that takes.
    "slow close": Case("slow-close", [], [count_line(2)],
                       ["scan slow1 slow2", "scan slow1 slow2",
                        "close slow1 slow2", "scan"]),
    "dialog click": Case("dialog-click", [], [count_line(1)],
                         ["scan ask", "scan ask", "close ask", "scan"]),
    "hostile lengths": Case("hostile-lengths", [], [count_line(1)],
                            ["scan hostile", "scan hostile", "close hostile",
                             "scan"]),
    "one copy hung": Case("two-copies", [], copies=2),
    # The first scan runs before the first line is written; then the run
    # ends, closing nothing.
    **{f"standard output {name}": Case("three-forms", [], [],
                                       [f"scan {THREE_FORMS}"], status=1,
                                       output=output)
       for name, output in FAILING_OUTPUTS.items()},
    # Likewise the usage text ends the run at its first line.
    "help, standard output pipe nobody reads": Case(
        "three-forms", ["/?"], [], [], status=1, output="broken-pipe"),
}


def form_scan(scenario, form, under_wine, sample_bits):
    """What one scan sends to the form's controls."""
    # Under Wine add_wine_length_reads does not tell the whole story.
    if scenario == "hostile-lengths":
        return hostile_length_reads(under_wine, sample_bits)
    lines = FORM_SCANS[scenario.removesuffix("-faulting")][form]
    return add_wine_length_reads(lines) if under_wine else lines


def expand_steps(scenario, steps, handle_order, under_wine, sample_bits):
    """The message log that the steps produce on the scenario's forms.

    "scan F..." is one scan that finds the forms F (no form, no message);
    "close F..." is a close request to each of them. Both take the forms in
    ascending handle order, which handle_order lists.
    """
    lines = []
    for step in steps:
        verb, *forms = step.split()
        for form in sorted(forms, key=handle_order.index):
            sent = (form_scan(scenario, form, under_wine, sample_bits)
                    if verb == "scan"
                    else [f"{form} WM_CLOSE"])
            for line in sent:
                lines.append(line)
                lines += WHILE_ANSWERING.get(line, [])
                if line in LATE_ANSWERS:
                    lines.append(f"{line} answered")
    return lines


def add_wine_length_reads(lines):
    """Wine's SendMessageA answers a WM_GETTEXTLENGTH sent to another process
    by reading the text with a WM_GETTEXT of its own, to count the ANSI
    characters; Windows does not. That read has the same size as the tool's
    own WM_GETTEXT that follows."""
    result = []
    for line, following in itertools.zip_longest(lines, lines[1:]):
        result.append(line)
        if line.endswith(" WM_GETTEXTLENGTH") and following:
            result.append(following)
    return result


def side_by_side(expected, actual):
    def shown(line):  # output lines are bytes, shown with their line ends
        return line if isinstance(line, str) else repr(line)

    width = max([len("expected")] + [len(shown(line)) for line in expected])
    rows = [f"   {'expected':<{width}}  actual"]
    for want, got in itertools.zip_longest(expected, actual, fillvalue=""):
        mark = "   " if want == got else "!! "
        rows.append(f"{mark}{shown(want):<{width}}  {shown(got)}")
    return "\n".join(rows)


def check_equal(what, expected, actual):
    if expected != actual:
        raise Failure(f"{what} differs:\n{side_by_side(expected, actual)}")


HANDLE_SUFFIX = re.compile(r"^(.*) hwnd=0x([0-9a-f]+)$")


def split_handles(log_lines):
    """Log lines without their handle suffix, and the handles."""
    lines, handles = [], []
    for line in log_lines:
        match = HANDLE_SUFFIX.match(line)
        if not match:
            raise Failure(f"unexpected log line: {line!r}")
        lines.append(match.group(1))
        handles.append(int(match.group(2), 16))
    return lines, handles


def check_close_order(lines, handles):
    """Every run of close requests goes out in ascending handle order."""
    previous = None
    for line, handle in zip(lines, handles):
        if line.endswith(" answered"):
            continue
        if not line.endswith(" WM_CLOSE"):
            previous = None
            continue
        if previous is not None and handle <= previous:
            raise Failure(f"close request to {line} (handle {handle:#x}) "
                          f"after one to handle {previous:#x}")
        previous = handle


READY_LINE = re.compile(r"^ready handles=(\S*) listing=(\S*)$")


def parse_ready_line(line):
    """The forms in ascending handle order; checks that their listing order
    differs, as a listing in handle order would hide which one the tool
    follows."""
    match = READY_LINE.match(line)
    if not match:
        raise Failure(f"unexpected ready line: {line!r}")
    handle_order, listing = (group.split(",") if group else []
                             for group in match.groups())
    if len(listing) > 1 and listing == handle_order:
        raise Failure(f"the window system lists the forms in handle order: "
                      f"{line}")
    return handle_order


def on_desktop(options, desktop, output="pipe"):
    """The command that starts a program on the desktop; the launcher also
    makes the standard outputs that only Windows has."""
    launcher = [options.on_desktop, desktop]
    if output in ("closed", "broken-pipe", "short-write"):
        launcher.append(f"--stdout={output}")
    return options.runner + launcher


def run_quenderfall(runner, exe, args, workdir, timeout_s, app,
                    output="pipe"):
    """Runs the tool to its end. Wine now and then ends a new process with
    status 1 before any of its code has run: the tool, which says on
    standard error why it fails, then wrote nothing and sent the sample
    nothing. Such a run is made once more, and said so in the test's
    output."""
    for attempt in range(2):
        stdout = (open("/dev/full", "wb") if output == "full device"
                  else subprocess.PIPE)
        try:
            result = subprocess.run(runner + [exe] + args, cwd=workdir,
                                    stdin=subprocess.DEVNULL, stdout=stdout,
                                    stderr=subprocess.PIPE, timeout=timeout_s)
        finally:
            if stdout is not subprocess.PIPE:
                stdout.close()
        if attempt or not (result.returncode == 1 and not result.stdout
                           and not result.stderr and not app.messages()):
            return result
        print("quenderfall.exe ended before it ran; started again",
              flush=True)


def case_workdir(name):
    workdir = Path("e2e") / re.sub(r"[^A-Za-z0-9]+", "-", name).strip("-")
    shutil.rmtree(workdir, ignore_errors=True)
    workdir.mkdir(parents=True)
    return workdir


def run_case(name, case, options):
    if case.copies == 2:
        return run_two_copies(name, case, options)
    under_wine = bool(options.runner)
    workdir = case_workdir(name)
    # A one-character file name: "?" must reach the tool as typed, not
    # expanded to it.
    (workdir / "x").touch()

    desktop = f"quenderfall-e2e-{os.getpid()}"
    app = SampleApp(options.runner, options.sample, case.scenario, workdir,
                    desktop, SAMPLE_LIFETIME_S)
    try:
        handle_order = parse_ready_line(app.wait_until_ready(READY_TIMEOUT_S))
        result = run_quenderfall(on_desktop(options, desktop, case.output),
                                 options.quenderfall, case.args, workdir,
                                 TOOL_TIMEOUT_S, app, case.output)
        # A case that closes forms closes them all, and the sample ends.
        if any(step.startswith("close") for step in case.steps):
            app.wait_for_end(END_TIMEOUT_S, LAST_FORM_CLOSED)
        else:
            app.check_running("its log was read")
        log = app.messages()
    finally:
        app.stop()
    if app.check_faults() == 0 and case.scenario.endswith("-faulting"):
        raise Failure("no text box of the sample faulted in its WM_CREATE")

    # Standard error first: it tells why a launch failed, and holds Wine's
    # "err:seh" line for a fault in the tool's process that Wine ignored.
    expected_stderr = (OUTPUT_FAILURE + "\r\n").encode() if case.status else b""
    check_equal("standard error", [expected_stderr], [result.stderr])
    check_equal("exit status", [case.status], [result.returncode])
    if case.output == "pipe":
        expected = "".join(line + "\r\n" for line in case.stdout).encode()
        check_equal("standard output", expected.splitlines(keepends=True),
                    result.stdout.splitlines(keepends=True))
    lines, handles = split_handles(log)
    check_equal("message log",
                expand_steps(case.scenario, case.steps, handle_order,
                             under_wine, pe_bits(options.sample)), lines)
    check_close_order(lines, handles)


# The hung copy of two-copies takes no message for 15 s (HANG_S). Windows
# and Wine call a thread not responding once it has taken no message for
# 5 s, so the tool starts 6 s into the hang; the other copy then has 9 s to
# be worked and closed before the hung one wakes.
HANG_S = 15
NOT_RESPONDING_AFTER_S = 6
HANG_STARTED = "jobs hang started"
HANG_OVER = "jobs hang over"


def start_hang(apps):
    """Tells both copies to hang, and returns the one that does: the copy
    whose form the tool works first."""
    triggers = [app.log_path.parent / "hang" for app in apps]
    for trigger in triggers:
        trigger.touch()
    deadline = time.monotonic() + READY_TIMEOUT_S
    while any(trigger.exists() for trigger in triggers):
        if time.monotonic() > deadline:
            raise Failure("the sample copies did not take the hang trigger")
        time.sleep(0.05)
    hung = [app for app in apps
            if split_handles(app.messages())[0] == [HANG_STARTED]]
    if len(hung) != 1:
        raise Failure(f"{len(hung)} copies hung, not 1")
    return hung[0]


def resumed_tails(scan, close):
    """What a form may receive once it responds again: the rest of the
    scan that was under way (whose text read has the size 1 when the
    length query before it was skipped), up to three whole scans of the
    pass's three, and the close request."""
    tails = []
    for cut in range(len(scan) + 1):
        tails.append(scan[cut:])
        if cut < len(scan) and re.search(r" WM_GETTEXT \d+$", scan[cut]):
            tails.append([re.sub(r"\d+$", "1", scan[cut])] + scan[cut + 1:])
    return [tail + scan * whole + close
            for tail in tails for whole in range(4)]


def run_two_copies(name, case, options):
    """Two copies of the sample WinCron, each a process of its own; the copy
    whose form sorts first hangs. While it hangs, the other copy's form is
    clicked, read and closed in one pass; once it responds again, it gets
    the rest of the pass under way and is closed, with nothing it was
    skipped for arriving late."""
    under_wine = bool(options.runner)
    workdir = case_workdir(name)
    desktop = f"quenderfall-e2e-{os.getpid()}"
    apps, tool = [], None
    try:
        for copy in ("copy1", "copy2"):
            (workdir / copy).mkdir()
            apps.append(SampleApp(options.runner, options.sample,
                                  case.scenario, workdir / copy, desktop,
                                  SAMPLE_LIFETIME_S))
            apps[-1].wait_until_ready(READY_TIMEOUT_S)
        hung = start_hang(apps)
        healthy = apps[1] if hung is apps[0] else apps[0]
        time.sleep(NOT_RESPONDING_AFTER_S)
        tool = subprocess.Popen(
            on_desktop(options, desktop) + [options.quenderfall], cwd=workdir,
            stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
            stderr=subprocess.PIPE)
        healthy.wait_for_end(HANG_S, LAST_FORM_CLOSED)
        if HANG_OVER in split_handles(hung.messages())[0]:
            raise Failure("the healthy copy was closed only after the hung "
                          "one responded again")
        stdout, stderr = tool.communicate(timeout=TOOL_TIMEOUT_S)
        hung.wait_for_end(END_TIMEOUT_S, LAST_FORM_CLOSED)
    finally:
        if tool is not None and tool.poll() is None:
            tool.kill()
        for app in apps:
            app.stop()
    for app in apps:
        app.check_faults()

    check_equal("standard error", [b""], [stderr])
    check_equal("exit status", [0], [tool.returncode])
    # The hung form stays for a pass or more, counted alone.
    lines = stdout.decode(errors="replace").split("\r\n")
    passes = len(lines) - 1
    check_equal("standard output",
                [count_line(2)] + [count_line(1)] * max(passes - 1, 1) + [""],
                lines)
    bits = pe_bits(options.sample)
    scan = form_scan(case.scenario, "jobs", under_wine, bits)
    check_equal("healthy copy's message log", scan + scan + ["jobs WM_CLOSE"],
                split_handles(healthy.messages())[0])
    hung_log = split_handles(hung.messages())[0]
    check_equal("hung copy's log, to its waking", [HANG_STARTED, HANG_OVER],
                hung_log[:2])
    resumed = hung_log[2:]
    if resumed not in resumed_tails(scan, ["jobs WM_CLOSE"]):
        raise Failure("hung copy's messages after waking are no rest of a "
                      "pass:\n" + "\n".join(resumed))


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--list", action="store_true",
                        help="print the case names, one a line")
    parser.add_argument("--case", choices=CASES)
    parser.add_argument("--quenderfall")
    parser.add_argument("--sample")
    parser.add_argument("--on-desktop")
    parser.add_argument("runner", nargs="*")
    options = parser.parse_args()
    if options.list:
        print("\n".join(CASES))
        return 0
    if not (options.case and options.quenderfall and options.sample
            and options.on_desktop):
        parser.error("--case, --quenderfall, --sample and --on-desktop are "
                     "required")
    # They all run in the case's own directory.
    for program in ("quenderfall", "sample", "on_desktop"):
        setattr(options, program,
                str(Path(getattr(options, program)).resolve()))
    case = CASES[options.case]
    if not Path(options.sample).exists():
        print(f"FAILED {options.case}: no sample {options.sample}; build the "
              "preset that makes it first")
        return 1
    if case.output == "full device" and not Path("/dev/full").exists():
        print(f"skipped {options.case}: no /dev/full on this system")
        return SKIPPED
    try:
        run_case(options.case, case, options)
    except Failure as failure:
        print(f"FAILED {options.case}: {failure}")
        return 1
    print(f"passed {options.case}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
