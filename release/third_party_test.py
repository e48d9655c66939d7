#!/usr/bin/python3
"""How release/third_party.py reads a Debian copyright file: which terms a
member's source file falls under, the license texts, and the SPDX
expressions it gives them; and which source an archive of the build holds
a member of."""

import tempfile
import unittest
from pathlib import Path

from debian.copyright import Copyright

import third_party

COPYRIGHT = """\
Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/

Files: *
Copyright: 2009 the project
License: ZPL-2.1
 Redistribution ... must reproduce
 .
   the disclaimer.

Files: crt/*
       misc/*
Copyright: public-domain
License: public-domain

Files: gdtoa/*
       stdio/pformat.c
Copyright: 1997 Lucent Technologies
License: Lucent
 Permission to use ...

Files: stdio/pformat.*
Copyright: Keith Marshall
License: Keith-Marshall

Files: misc/getopt.c
Copyright: 2000 The NetBSD Foundation, Inc.
License: BSD-2-clause-NetBSD and ISC

License: Keith-Marshall
 This is free software.
"""


class CopyrightTest(unittest.TestCase):
    MACHINE_READABLE = Copyright(COPYRIGHT.splitlines())

    def test_the_last_matching_files_paragraph_holds_the_terms(self):
        cases = [
            ("stdio/strtok.c", "ZPL-2.1", "2009 the project"),
            ("crt/crtexe.c", "public-domain", "public-domain"),
            ("gdtoa/gdtoa.c", "Lucent", "1997 Lucent Technologies"),
            ("stdio/pformat.c", "Keith-Marshall", "Keith Marshall"),
            ("misc/getopt.c", "BSD-2-clause-NetBSD and ISC",
             "2000 The NetBSD Foundation, Inc."),
        ]
        for source, license_name, holders in cases:
            with self.subTest(source):
                self.assertEqual(
                    third_party.file_terms(self.MACHINE_READABLE, source),
                    (holders, license_name))

    def test_license_texts_keep_their_indentation(self):
        texts = third_party.license_texts(self.MACHINE_READABLE)
        self.assertEqual(texts["ZPL-2.1"],
                         "Redistribution ... must reproduce\n\n"
                         "  the disclaimer.")
        self.assertEqual(texts["Keith-Marshall"], "This is free software.")

    def test_a_file_no_paragraph_matches_has_no_terms(self):
        machine_readable = Copyright(
            COPYRIGHT.replace("Files: *", "Files: other/*").splitlines())
        with self.assertRaises(third_party.NoTerms):
            third_party.file_terms(machine_readable, "stdio/strtok.c")

    def test_spdx_expressions(self):
        cases = [
            ("ZPL-2.1", "ZPL-2.1"),
            ("BSD-3-clause", "BSD-3-Clause"),
            ("BSD-C3", "BSD-3-Clause"),  # GoogleTest's
            ("public-domain", "LicenseRef-mingw-w64-public-domain"),
            ("BSD-2-clause-NetBSD and ISC",
             "LicenseRef-mingw-w64-BSD-2-clause-NetBSD AND ISC"),
        ]
        for name, expression in cases:
            with self.subTest(name):
                self.assertEqual(
                    third_party.spdx_expression(name, "mingw-w64"),
                    expression)

    def test_an_archive_of_the_build_by_its_members_sources(self):
        with tempfile.TemporaryDirectory() as folder:
            for source in ["googletest/src/gtest-all.cc",
                           "googletest/src/twice.cc", "googlemock/twice.cc"]:
                Path(folder, source).parent.mkdir(parents=True, exist_ok=True)
                Path(folder, source).touch()
            self.assertEqual(
                third_party.built_sources(folder, {
                    "gtest-all.cc.obj", "twice.cc.obj", "absent.cc.obj"}),
                {"gtest-all.cc.obj": "googletest/src/gtest-all.cc"})

    def test_gcc_runtime_libraries_as_the_copyright_file_lists_them(self):
        text = ("under the terms of the\nGNU General Public License (v3 or "
                "later) with version 3.1 of the GCC\nRuntime Library "
                "Exception (included in this file):\n\n"
                " - libgcc (libgcc/, gcc/libgcc2.[ch])\n - libssp\n"
                " - libstdc++-v3\n\nGCC RUNTIME LIBRARY EXCEPTION\n\n...\n"
                "requirements of the license of GCC.\n\nmore")
        names, exception = third_party.gcc_runtime_libraries(text)
        self.assertEqual(names, {"libgcc", "libssp", "libstdc++-v3"})
        self.assertEqual(exception, "GCC RUNTIME LIBRARY EXCEPTION\n\n...\n"
                                    "requirements of the license of GCC.")
        with self.assertRaises(third_party.NoTerms):
            third_party.gcc_runtime_libraries(text.replace("Exception (", "("))


if __name__ == "__main__":
    unittest.main()
