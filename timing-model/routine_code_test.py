# SPDX-License-Identifier: BSD-3-Clause
"""estimate-cycles counts every function of the routine's object, on a
fixture (fixture/routine.cpp) whose entry reaches two local functions: each
instruction that a call of the routine runs, traced in full, lies within the
code the figures count, and --split names each function.

usage: routine_code_test.py --exe COUNT --object ROUTINE.o --qemu QEMU
                            [--readelf R] [--objdump O] [--instructions-only]
"""
import argparse
import os
import runpy
import sys
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
ec = runpy.run_path(os.path.join(HERE, "estimate-cycles"))
ARGS = None


class RoutineCode(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        a = ARGS
        (cls.lo, cls.hi), cls.funcs = ec["routine_code"](a.readelf, a.object, a.exe, "_strtok_r")
        cls.entry = ec["symbol_range"](a.readelf, a.exe, "_strtok_r")
        caller = ec["symbol_range"](a.readelf, a.exe, "loop_library")
        # Every instruction the program runs; a call lasts from the
        # routine's entry to the next instruction of the calling loop.
        pcs, _, _ = ec["trace"](a.qemu, a.exe, "fixture", "library", 1024, [(0, 1 << 62)])
        cls.called, inside = [], False
        for pc in pcs:
            inside = pc == cls.entry[0] or inside and not caller[0] <= pc < caller[1]
            if inside:
                cls.called.append(pc)

    def test_each_function_found(self):
        short = ec["short_names"](ARGS.objdump.replace("objdump", "c++filt"),
                                  [name for _, _, name in self.funcs])
        names = sorted(short[n].split(".")[0] for _, _, n in self.funcs)
        self.assertEqual(names, ["_strtok_r", "at_blanks", "at_others"])
        for lo, size, name in self.funcs:
            with self.subTest(function=short[name]):
                self.assertTrue(self.lo <= lo and lo + size <= self.hi)
                self.assertTrue(any(lo <= pc < lo + size for pc in self.called),
                                "never run by the fixture")

    def test_every_instruction_of_a_call_counted(self):
        outside = [pc for pc in self.called if not self.entry[0] <= pc < self.entry[1]]
        self.assertTrue(outside, "the fixture runs nothing beyond its entry's symbol")
        missed = sorted({pc for pc in self.called if not self.lo <= pc < self.hi})
        self.assertEqual([hex(pc) for pc in missed], [])


def main():
    global ARGS
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--exe", required=True)
    ap.add_argument("--object", required=True)
    ap.add_argument("--qemu", required=True)
    ap.add_argument("--readelf", default="readelf")
    ap.add_argument("--objdump", default="objdump")
    ap.add_argument("--instructions-only", action="store_true", help="as estimate-cycles takes it")
    ARGS, rest = ap.parse_known_args()
    unittest.main(argv=[sys.argv[0]] + rest)


if __name__ == "__main__":
    main()
