#!/usr/bin/python3
"""How scripts/sample_app.py waits for the sample's ready line when a start
fails: a start that ended with no log and no output (Wine lost the process
before its code ran) is made once more; a start that said why it failed is
not. A shell script stands in for Wine and the sample."""

import tempfile
import unittest
from pathlib import Path

from sample_app import Failure, SampleApp

# Runs as RUNNER EXE SCENARIO LOG; counts its starts in the file "starts".
STAND_IN = """
starts=$(($(cat starts 2>/dev/null || echo 0) + 1))
echo $starts >starts
case $2 in
  silent-once) [ $starts -gt 1 ] || exit 1 ;;
  silent) exit 1 ;;
  says-why) echo "cannot switch to desktop" >&2; exit 2 ;;
esac
echo "ready handles=jobs listing=jobs" >"$3"
exec sleep 30
"""


class WaitUntilReadyTest(unittest.TestCase):
    def test_start_failures(self):
        cases = [
            # scenario, ready line or None for a failure, starts
            ("silent-once", "ready handles=jobs listing=jobs", 2),
            ("silent", None, 2),
            ("says-why", None, 1),
            ("ready", "ready handles=jobs listing=jobs", 1),
        ]
        for scenario, ready_line, starts in cases:
            with self.subTest(scenario), tempfile.TemporaryDirectory() as work:
                app = SampleApp(["sh", "-c", STAND_IN, "wine"], "sample.exe",
                                scenario, work)
                try:
                    if ready_line is None:
                        with self.assertRaisesRegex(
                                Failure, "ended with status [12] before it "
                                "was ready"):
                            app.wait_until_ready(10)
                    else:
                        self.assertEqual(app.wait_until_ready(10), ready_line)
                finally:
                    app.stop()
                self.assertEqual(Path(work, "starts").read_text(),
                                 f"{starts}\n")


if __name__ == "__main__":
    unittest.main()
