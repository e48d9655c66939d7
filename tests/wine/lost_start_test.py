#!/usr/bin/python3
"""How the Windows tests start a program that Wine loses before any of its
code has run, which then ends with status 1 and no word: the sample
(tests/wine/sample_app.py), whose start then left no log and no output, and
quenderfall.exe (tests/wine/e2e.py), which then wrote nothing and sent the
sample nothing, are each started once more; a start that said why it failed,
or a tool that sent the sample a message, is not. A shell script stands in
for Wine and the program."""

import tempfile
import unittest
from pathlib import Path

from e2e import run_quenderfall
from sample_app import Failure, SampleApp

# Runs as RUNNER PROGRAM ARGS...; PROGRAM names the stand-in's behaviour. It
# counts its starts in the file "starts".
STAND_IN = """
starts=$(($(cat starts 2>/dev/null || echo 0) + 1))
echo $starts >starts
case $1 in
  silent-once) [ $starts -gt 1 ] || exit 1 ;;
  silent) exit 1 ;;
  says-why) echo "cannot write" >&2; exit 1 ;;
  quiet) exit 0 ;;
esac
case $2 in
  "") echo "0 WinCron(s) found - starting to kill" ;;  # as the tool
  *) echo "ready handles=jobs listing=jobs" >"$3"; exec sleep 30 ;;
esac
"""
RUNNER = ["sh", "-c", STAND_IN, "wine"]


def starts(work):
    return int(Path(work, "starts").read_text())


class SampleStartTest(unittest.TestCase):
    def test_start_failures(self):
        cases = [
            # the stand-in's behaviour, ready line or None for a failure,
            # starts
            ("silent-once", "ready handles=jobs listing=jobs", 2),
            ("silent", None, 2),
            ("says-why", None, 1),
            ("ready", "ready handles=jobs listing=jobs", 1),
        ]
        for behaviour, ready_line, expected_starts in cases:
            with self.subTest(behaviour), \
                    tempfile.TemporaryDirectory() as work:
                app = SampleApp(RUNNER, behaviour, "three-forms", work)
                try:
                    if ready_line is None:
                        with self.assertRaisesRegex(
                                Failure, "ended with status 1 before it "
                                "was ready"):
                            app.wait_until_ready(10)
                    else:
                        self.assertEqual(app.wait_until_ready(10), ready_line)
                finally:
                    app.stop()
                self.assertEqual(starts(work), expected_starts)


class Sample:
    """The sample as the tool's run sees it: the messages it received."""

    def __init__(self, received):
        self.received = received

    def messages(self):
        return self.received


class ToolStartTest(unittest.TestCase):
    def test_start_failures(self):
        count_line = b"0 WinCron(s) found - starting to kill\n"
        cases = [
            # the stand-in's behaviour, the messages the sample received,
            # exit status, standard output, starts
            ("silent-once", [], 0, count_line, 2),
            ("silent", [], 1, b"", 2),
            ("says-why", [], 1, b"", 1),
            ("silent", ["jobs.run BM_CLICK"], 1, b"", 1),
            ("quiet", [], 0, b"", 1),
            ("runs", [], 0, count_line, 1),
        ]
        for behaviour, received, status, stdout, expected_starts in cases:
            with self.subTest(behaviour=behaviour, received=received), \
                    tempfile.TemporaryDirectory() as work:
                result = run_quenderfall(RUNNER, behaviour, [], work, 10,
                                         Sample(received))
                self.assertEqual((result.returncode, result.stdout),
                                 (status, stdout))
                self.assertEqual(starts(work), expected_starts)


if __name__ == "__main__":
    unittest.main()
