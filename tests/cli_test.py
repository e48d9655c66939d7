#!/usr/bin/python3
"""Runs the built quenderfall binary as a user would: its exact bytes on
standard output, its exit status, and how it ends when standard output
cannot be written (full, closed, or a pipe nobody reads)."""

import os
import subprocess
import sys
import unittest

EXE = USAGE = None  # set from the command line

USAGE_AFTER_VERSION = (
    b" - a shutdown utility for your WinCron program.\r\n"
    b"see https://pellamo.example/quenderfall\r\n"
    b"Written by the Quenderfall developers; free to use and to share.\r\n"
    b"\r\n"
    b"syntax: Quenderfall.exe [/q]\r\n"
    b"                         /q  Quiet\r\n")
COUNT_ZERO = b"0 WinCron(s) found - starting to kill\r\n"
OUTPUT_FAILURE = (1, b"quenderfall: cannot write to standard output\n")


def run(args, **kwargs):
    return subprocess.run([EXE] + args, capture_output="stdout" not in kwargs
                          and "stderr" not in kwargs, timeout=30, **kwargs)


class CommandLineTest(unittest.TestCase):
    def test_output_per_command_line(self):
        cases = [
            ([], COUNT_ZERO),
            (["/q"], b""),
            (["/Q"], b""),
            (["/x"], COUNT_ZERO),
            (["/q", "x"], COUNT_ZERO),
            (["?"], USAGE),
            (["--HELP"], USAGE),
            (["help", "x"], COUNT_ZERO),
            (["/h"], COUNT_ZERO),
            (["-help"], COUNT_ZERO),
        ]
        for args, expected in cases:
            with self.subTest(args=args):
                result = run(args)
                self.assertEqual(result.stdout, expected)
                self.assertEqual(result.returncode, 0)
                self.assertEqual(result.stderr, b"")


class OutputFailureTest(unittest.TestCase):
    def check_failure(self, result):
        self.assertEqual((result.returncode, result.stderr), OUTPUT_FAILURE)

    def test_full_device(self):
        for args in ([], ["/?"]):
            with self.subTest(args=args), open("/dev/full", "wb") as full:
                self.check_failure(run(args, stdout=full,
                                       stderr=subprocess.PIPE))

    def test_closed_output(self):
        result = subprocess.run(
            ["sh", "-c", '"$0" >&-', EXE], stderr=subprocess.PIPE,
            timeout=30)
        self.check_failure(result)

    def test_pipe_without_reader(self):
        read_end, write_end = os.pipe()
        os.close(read_end)
        try:
            result = run([], stdout=write_end, stderr=subprocess.PIPE)
        finally:
            os.close(write_end)
        self.check_failure(result)


if __name__ == "__main__":
    EXE = sys.argv.pop(1)
    # The version the usage text must show: the project's.
    USAGE = f"Quenderfall v{sys.argv.pop(1)}".encode() + USAGE_AFTER_VERSION
    unittest.main()
