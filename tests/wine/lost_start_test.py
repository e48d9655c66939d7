#!/usr/bin/python3
"""How the Windows tests start a program that Wine loses before any of its
code has run, which then ends with status 1 and no word: the sample
(tests/wine/sample_app.py), whose start then left no log and no output, and
the acceptance check (tests/wine/run_check.py), which then printed nothing,
are each started once more; a start that said why it failed is not. Also
how run_check.py holds Wine's fault lines against the known faults in each
case that passed, leaves the verdict of one the check failed or did not run
to the check, and passes on the check's exit status. A shell script
stands in for Wine and the program."""

import subprocess
import tempfile
import unittest
from pathlib import Path

from sample_app import Failure, SampleApp

RUN_CHECK = Path(__file__).resolve().parent / "run_check.py"

# Runs as RUNNER PROGRAM ARGS...; PROGRAM names the stand-in's behaviour. It
# counts its starts in the file "starts". As the check, it passes "quiet".
STAND_IN = """
starts=$(($(cat starts 2>/dev/null || echo 0) + 1))
echo $starts >starts
fault() {
  echo "0024:err:seh:KiUserCallbackDispatcher ignoring exception" >&2
}
case $1 in
  silent-once) [ $starts -gt 1 ] || exit 1 ;;
  silent) exit 1 ;;
  says-why) echo "cannot write" >&2; exit 1 ;;
  quiet) exit 0 ;;
  fault) fault ;;
  known-fault)
    fault
    echo "sample: WM_CREATE of jobs.name (ThunderRT6TextBox) ended early" >&2
    ;;
  failed)
    fault
    echo "FAIL quiet (64-bit tool, 64-bit sample): timed out"
    exit 1 ;;
  not-run)
    fault
    echo "NOT RUN slow close (64-bit tool, 64-bit sample): desktop denied"
    echo "PASS quiet (64-bit tool, 64-bit sample)"
    exit 3 ;;
esac
case $2 in
  "") echo "PASS quiet (64-bit tool, 64-bit sample)" ;;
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


class CheckStartTest(unittest.TestCase):
    def test_start_failures_and_faults(self):
        passed = b"PASS quiet (64-bit tool, 64-bit sample)\n"
        restarted = (b"quenderfall-check.exe ended before it ran; started "
                     b"again\n")
        fault = b"0024:err:seh:KiUserCallbackDispatcher ignoring exception\n"
        cases = [
            # the stand-in's behaviour, exit status, output, starts
            ("silent-once", 0, restarted + passed, 2),
            ("silent", 1, restarted, 2),
            ("says-why", 1, b"cannot write\n", 1),
            ("quiet", 0, b"", 1),
            ("runs", 0, passed, 1),
            ("known-fault", 0, passed, 1),
            ("fault", 1, fault + passed +
             b"FAIL quiet (64-bit tool, 64-bit sample): Wine reported 1 "
             b"fault(s) in its processes, 1 of them ignored exceptions, and "
             b"the sample named 0 known one(s)\n", 1),
            # A case the check failed or did not run gets no verdict here.
            ("failed", 1, fault + b"FAIL quiet (64-bit tool, 64-bit sample):"
             b" timed out\n", 1),
            ("not-run", 3, fault + b"NOT RUN slow close (64-bit tool, 64-bit "
             b"sample): desktop denied\n" + passed, 1),
        ]
        for behaviour, status, output, expected_starts in cases:
            with self.subTest(behaviour), \
                    tempfile.TemporaryDirectory() as work:
                result = subprocess.run([RUN_CHECK, *RUNNER, "--", behaviour],
                                        cwd=work, capture_output=True,
                                        timeout=10)
                self.assertEqual((result.returncode, result.stdout),
                                 (status, output))
                self.assertEqual(starts(work), expected_starts)


if __name__ == "__main__":
    unittest.main()
