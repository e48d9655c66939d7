#!/usr/bin/python3
"""How release/link_map.py reads a GNU ld link map: which archive members
and objects of the run-time the link took, which members of the build's own
archives, which members are import tables, and the input sections placed
with their sizes."""

import unittest

from link_map import LinkMap

GCC = "/usr/lib/gcc/x86_64-w64-mingw32/12-win32"
MINGW = f"{GCC}/../../../../x86_64-w64-mingw32/lib"
LINK_MAP = f"""\
Archive member included to satisfy reference by file (symbol)

libquenderfall_lib.a(text.cc.obj)
                              CMakeFiles/quenderfall.dir/objects.a(x.obj) (f)
{GCC}/libstdc++.a(eh_alloc.o) libquenderfall_lib.a(text.cc.obj) (g)
{MINGW}/libkernel32.a(libkernel32s00123.o)
                              {GCC}/libstdc++.a(eh_alloc.o) (__imp_Sleep)
{MINGW}/libmsvcrt.a(rand_s.o)
                              libquenderfall_lib.a(text.cc.obj) (rand_s)
../../lib/libgtest.a(gtest-all.cc.obj)
                              CMakeFiles/t.dir/objects.a(t.cc.obj) (g)

Discarded input sections

 .text          0x0000000000000000        0x0 {GCC}/crtbegin.o
 .idata$5       0x0000000000000000        0x8 {MINGW}/libuser32.a(u.o)

Memory Configuration

Name             Origin             Length             Attributes
*default*        0x0000000000000000 0xffffffffffffffff

Linker script and memory map

LOAD {MINGW}/crt2.o
LOAD {GCC}/crtbegin.o
LOAD libquenderfall_lib.a
LOAD {GCC}/libstdc++.a
LOAD {GCC}/libssp_nonshared.a

.text           0x0000000140001000     0x1c1f8
 *(.text)
 .text          0x0000000140001000      0x4a0 {MINGW}/crt2.o
                0x0000000140001010                mainCRTStartup
 .text$_ZN7runtime11TryStrToIntEPKcPi
                0x00000001400014a0       0x70 libquenderfall_lib.a(text.cc.obj)
 .idata$5       0x0000000140009290        0x8 \
{MINGW}/libkernel32.a(libkernel32s00123.o)
"""


class LinkMapTest(unittest.TestCase):
    def test_members_and_objects_outside_the_build_tree(self):
        link = LinkMap(LINK_MAP)
        mingw = "/usr/x86_64-w64-mingw32/lib"
        self.assertEqual(dict(link.members), {
            f"{GCC}/libstdc++.a": {"eh_alloc.o"},
            f"{mingw}/libkernel32.a": {"libkernel32s00123.o"},
            f"{mingw}/libmsvcrt.a": {"rand_s.o"},
        })
        self.assertEqual(link.objects,
                         [f"{GCC}/crtbegin.o", f"{mingw}/crt2.o"])
        self.assertEqual(link.archives,
                         [f"{GCC}/libssp_nonshared.a", f"{GCC}/libstdc++.a"])

    def test_members_of_the_build_trees_archives(self):
        self.assertEqual(dict(LinkMap(LINK_MAP).built), {
            "libquenderfall_lib.a": {"text.cc.obj"},
            "../../lib/libgtest.a": {"gtest-all.cc.obj"},
        })

    def test_placed_input_sections_long_names_included(self):
        self.assertEqual(LinkMap(LINK_MAP).sections, [
            (".text", 0x4a0, f"{MINGW}/crt2.o"),
            (".text$_ZN7runtime11TryStrToIntEPKcPi", 0x70,
             "libquenderfall_lib.a(text.cc.obj)"),
            (".idata$5", 8, f"{MINGW}/libkernel32.a(libkernel32s00123.o)"),
        ])

    def test_import_members_are_those_with_placed_import_sections(self):
        self.assertEqual(
            LinkMap(LINK_MAP).import_members(),
            {("/usr/x86_64-w64-mingw32/lib/libkernel32.a",
              "libkernel32s00123.o")})


if __name__ == "__main__":
    unittest.main()
