# SPDX-License-Identifier: BSD-3-Clause
"""The PowerPC timing model on short sequences whose cycles are worked out by
hand: each case says how, dispatch (d), issue (i) and completion (c) per
instruction."""
import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import ppc_timing as pt  # noqa: E402


def code_of(listing):
    """Code from 'addr: text' lines, addresses in hex."""
    return pt.parse_disassembly("\n".join(f"{a:x}:\t{t}" for a, t in listing))


def run(core, end, listing, path=None, **override):
    """Cycles on one core at one end; the path is the trace (default: each
    instruction once, in order)."""
    code = code_of(listing)
    p = pt.params(pt.core(core), end)
    p.update(override)
    return pt.simulate(code, path or [a for a, _ in listing], p)


def straight(*texts):
    return [(0x100 + 4 * k, t) for k, t in enumerate(texts)]


class Decode(unittest.TestCase):
    def test_registers_read_and_written(self):
        cases = [
            ("lbzu    r9,1(r3)", pt.LOADU, {"r3"}, {"r9", "r3"}),
            ("lbz     r10,0(r3)", pt.LOAD, {"r3"}, {"r10"}),
            ("stb     r10,0(r7)", pt.STORE, {"r10", "r7"}, set()),
            ("stwu    r1,-32(r1)", pt.STOREU, {"r1"}, {"r1"}),
            ("mullw.  r8,r8,r10", pt.MUL, {"r8", "r10"}, {"r8", "cr0"}),
            ("and.    r7,r7,r12", pt.SIMPLE, {"r7", "r12"}, {"r7", "cr0"}),
            ("rlwinm. r9,r9,0,24,31", pt.GENERAL, {"r9"}, {"r9", "cr0"}),
            ("andi.   r9,r9,1", pt.SIMPLE, {"r9"}, {"r9", "cr0"}),
            ("rlwimi  r11,r9,8,0,23", pt.ROTATE, {"r11", "r9"}, {"r11"}),
            ("cmpw    cr7,r8,r10", pt.COMPARE, {"r8", "r10"}, {"cr7"}),
            ("cmpwi   r9,0", pt.COMPARE, {"r9"}, {"cr0"}),
            ("addi    r7,r3,1", pt.ADD, {"r3"}, {"r7"}),
            ("subfic  r9,r9,0", pt.GENERAL, {"r9"}, {"r9", "ca"}),
            ("adde    r3,r9,r3", pt.GENERAL, {"r9", "r3", "ca"}, {"r3", "ca"}),
            ("mtctr   r11", pt.MTSPR, {"r11"}, {"ctr"}),
            ("bdnz    10001ac4 <x+0x184>", pt.BRANCH, {"ctr"}, {"ctr"}),
            ("bne     cr5,10001b80 <x>", pt.BRANCH, {"cr5"}, set()),
            ("beq     10001b80 <x>", pt.BRANCH, {"cr0"}, set()),
            ("blr", pt.BRANCH, {"lr"}, set()),
            ("bl      10001940 <_strtok_r>", pt.BRANCH, set(), {"lr"}),
            ("cror    4*cr1+eq,4*cr7+eq,eq", pt.CRLOGIC, {"cr7", "cr0", "cr1"}, {"cr1"}),
        ]
        for text, cls, srcs, dsts in cases:
            with self.subTest(text=text):
                ins = pt.decode(0x100, text)
                self.assertEqual(ins.cls, cls)
                self.assertEqual(set(ins.srcs), srcs)
                self.assertEqual({r[4:] if r.startswith("upd:") else r for r in ins.dsts}, dsts)

    def test_an_unknown_instruction_is_refused(self):
        with self.assertRaises(ValueError):
            pt.decode(0x100, "fadd    f1,f2,f3")


class Timing(unittest.TestCase):
    def test_dependent_chain(self):
        chain = straight(*["add     r3,r3,r4"] * 4)
        # 750: d 0 0 1 1; each waits for the one before: i 0 1 2 3; c 1 2 3 4.
        self.assertEqual(run("750/7400", "fast", chain), 4)
        # e500, slow end: latency 3, i 0 3 6 9, c 12.
        self.assertEqual(run("e500", "slow", chain), 12)
        # 440, slow end: latency 2, in order: i 0 2 4 6, c 8.
        self.assertEqual(run("440", "slow", chain), 8)

    def test_independent_pairs(self):
        four = straight("add     r3,r3,r4", "add     r5,r5,r4",
                        "add     r6,r6,r4", "add     r7,r7,r4")
        # 750: d 0 0 1 1, i the same on IU1 and IU2, c 1 1 2 2.
        self.assertEqual(run("750/7400", "fast", four), 2)
        six = straight(*[f"addi    r{n},r{n},1" for n in range(3, 9)])
        # 7450: three a cycle on four IUs: d 0 0 0 1 1 1, c 1 1 1 2 2 2.
        self.assertEqual(run("7450", "fast", six), 2)
        # 750: two a cycle: c 1 1 2 2 3 3.
        self.assertEqual(run("750/7400", "fast", six), 3)

    def test_multiply_repeat_rate(self):
        muls = straight("mullw   r3,r3,r4", "mullw   r5,r5,r4", "mullw   r6,r6,r4")
        # 750 slow: IU1 only, held 5: i 0 5 10, c 5 10 15.
        self.assertEqual(run("750/7400", "slow", muls), 15)
        # 750 fast: repeat 1: i 0 1 2, c 5 6 7.
        self.assertEqual(run("750/7400", "fast", muls), 7)
        # e500 slow: MU held 4, latency 6: i 0 4 8, c 6 10 14.
        self.assertEqual(run("e500", "slow", muls), 14)
        # Dependent multiplies wait for the latency, not the repeat rate:
        # 750 slow, i 0 5 10 either way.
        dep = straight("mullw   r3,r3,r4", "mullw   r3,r3,r4", "mullw   r3,r3,r4")
        self.assertEqual(run("750/7400", "slow", dep), 15)

    def test_mispredicted_branch(self):
        listing = [(0x100, "cmpwi   r3,0"), (0x104, "beq     110 <x>"),
                   (0x108, "addi    r4,r4,1"), (0x110, "addi    r4,r4,1")]
        # Taken, forward: guessed not taken.  cmpwi d0 i0, CR ready at 1;
        # the branch (folded) issues at 1; the target dispatches at
        # 1 + penalty, completes one later.
        taken = [0x100, 0x104, 0x110]
        self.assertEqual(run("750/7400", "fast", listing, taken), 1 + 3 + 1)
        self.assertEqual(run("750/7400", "slow", listing, taken), 1 + 8 + 1)
        # Not taken: guessed right; addi d0 i0 on IU2, completes after the
        # branch, at 2.
        self.assertEqual(run("750/7400", "slow", listing, [0x100, 0x104, 0x108]), 2)

    def test_a_loop_branch_learns(self):
        loop = [(0x100, "addi    r3,r3,1"), (0x104, "cmpwi   r3,9"),
                (0x108, "bne     100 <x>"), (0x10c, "addi    r4,r4,1")]
        path = [0x100, 0x104, 0x108] * 6 + [0x10c]
        # Backward, guessed taken, and taken five times: only the exit
        # costs a penalty; raising it from 10 to 20 adds 10 cycles, once.
        base = run("750/7400", "fast", loop, path, penalty=10)
        self.assertEqual(run("750/7400", "fast", loop, path, penalty=20), base + 10)
        # A branch that alternates defeats the counter, which starts weakly
        # not taken (forward): each of the six is guessed wrong.
        alt = [(0x100, "cmpwi   r3,0"), (0x104, "beq     10c <x>"),
               (0x108, "addi    r4,r4,1"), (0x10c, "addi    r5,r5,1"), (0x110, "b 100 <x>")]
        path = [0x100, 0x104, 0x10c, 0x110, 0x100, 0x104, 0x108, 0x10c, 0x110] * 3 + [0x100]
        a = run("750/7400", "fast", alt, path, penalty=10)
        self.assertEqual(run("750/7400", "fast", alt, path, penalty=20) - a, 6 * 10)

    def test_taken_branch_bubble(self):
        listing = [(0x100, "b       108 <x>"), (0x108, "addi    r4,r4,1")]
        # 750: the branch (folded) d0 i0 c1; its target dispatches at
        # 1 + bubble and completes one later.
        self.assertEqual(run("750/7400", "fast", listing), 2)
        self.assertEqual(run("750/7400", "slow", listing), 3)

    def test_in_order_issue(self):
        # A load, a use of it, and an independent add.  In order (440,
        # slow: load 5, add 2) the add waits behind the use: i 0 5 5, c 5 7 7.
        seq = straight("lwz     r3,0(r4)", "add     r5,r3,r3", "add     r6,r6,r6")
        self.assertEqual(run("440", "slow", seq), 7)
        # 7450 fast (load 3, window 16): the add goes first, i 0 3 0; in
        # order completion c 3 4 4.
        self.assertEqual(run("7450", "fast", seq), 4)
        # The same at the 7450's slow end, in order: i 0 3 3, c 3 4 4.
        self.assertEqual(run("7450", "slow", seq), 4)


class StaticPrediction(unittest.TestCase):
    """The e300 and the 405 guess each conditional branch from its
    direction and hint, and never learn."""

    def test_the_guess(self):
        cases = [
            (0x200, "bne     100 <x>", True),      # backward: taken
            (0x100, "bne     200 <x>", False),     # forward: not taken
            (0x100, "bne+    200 <x>", True),      # the hint reverses it
            (0x200, "bne-    100 <x>", False),
            (0x200, "bdnz+   100 <x>", True),
            (0x100, "bnelr", False),               # bclr: not taken
            (0x100, "bnelr+", True),
        ]
        for pc, text, taken in cases:
            with self.subTest(text=text):
                self.assertEqual(pt.guess_taken(pt.decode(pc, text)), taken)

    def test_405_wrong_guess_by_distance_to_the_compare(self):
        # cmpwi, m adds, a forward beq that is taken.  405 fast: one a
        # cycle, i 0 .. m+1 for the compare, the adds and the branch; the
        # compare's CR ready at 1.  Guessed not taken (wrong), the target
        # issues at 1 + 3 = 4 whatever m, c 5: the branch costs 3, 2 and 1
        # cycles for m = 0, 1, 2.  Hinted taken, the target arrives two
        # cycles after the branch did (fetched two a cycle, the branch at
        # 0 for m = 0, at 1 for m = 1 and 2): i 2, 3, 4 (the last after the
        # branch's own cycle, 3), c m + 3.
        for m in range(3):
            adds = [f"addi    r{5 + j},r{5 + j},1" for j in range(m)]
            for hint, cycles in (("", 5), ("+", m + 3)):
                listing = straight("cmpwi   r3,0", *adds, f"beq{hint}    200 <x>")
                listing.append((0x200, "addi    r4,r4,1"))
                with self.subTest(m=m, hint=hint):
                    self.assertEqual(run("405", "fast", listing), cycles)

    def test_e300_branch_resolved_early_needs_no_guess(self):
        target = [(0x200, "addi    r4,r4,1")]
        adds = [f"addi    r{5 + j},r{5 + j},1" for j in range(4)]
        # e300c3 fast, two a cycle, the taken beq folded: d 0 0 1 1 2 2.
        # Far: the compare's CR is ready at 1; the wrong guess would let
        # the target in at 1 + 2 = 3, as early as the taken branch's own
        # fetch does (q 2 + 1): d 3, c 4, as when hinted.
        far = straight("cmpwi   r3,0", *adds, "beq     200 <x>") + target
        hinted = straight("cmpwi   r3,0", *adds, "beq+    200 <x>") + target
        self.assertEqual(run("e300c3", "fast", far), 4)
        self.assertEqual(run("e300c3", "fast", hinted), 4)
        # Near: the compare d 2 i 2, CR at 3, the branch i 3 c 4; guessed
        # wrong, the target d 3 + 2 = 5, c 6; hinted, d 3, c 4.
        near = straight(*adds, "cmpwi   r3,0", "beq     200 <x>") + target
        near_hinted = straight(*adds, "cmpwi   r3,0", "beq+    200 <x>") + target
        self.assertEqual(run("e300c3", "fast", near), 6)
        self.assertEqual(run("e300c3", "fast", near_hinted), 4)

    def test_static_guess_does_not_learn(self):
        # A forward beq taken six times, right after its compare: guessed
        # wrong each time on the e300c3; the e600's counter, weakly not
        # taken at first, is wrong once.  Ten more cycles of penalty cost
        # six times ten, and once ten.
        loop = [(0x100, "cmpwi   r3,0"), (0x104, "beq     10c <x>"),
                (0x108, "addi    r4,r4,1"), (0x10c, "addi    r5,r5,1"), (0x110, "b       100 <x>")]
        path = [0x100, 0x104, 0x10c, 0x110] * 6
        for core, wrong in (("e300c3", 6), ("e600", 1)):
            with self.subTest(core=core):
                a = run(core, "fast", loop, path, penalty=12)
                self.assertEqual(run(core, "fast", loop, path, penalty=22) - a, wrong * 10)


class Fetch(unittest.TestCase):
    def test_405_taken_branch_costs_by_where_it_was_decoded(self):
        # Alone, the b reaches decode first (q 0, i 0): its target arrives
        # at 2, i 2, c 3.  After an add it waited behind it (q 0, i 1): the
        # target arrives at 2 all the same, i 2, c 3; 1 cycle, not 2.
        self.assertEqual(run("405", "fast", [(0x100, "b       108 <x>"),
                                             (0x108, "addi    r4,r4,1")]), 3)
        self.assertEqual(run("405", "fast", [(0x100, "addi    r5,r5,1"), (0x104, "b       10c <x>"),
                                             (0x10c, "addi    r4,r4,1")]), 3)

    def test_e600_small_loop_in_a_block_and_across_one(self):
        def loop(at):
            return [(at, "addi    r4,r4,1"), (at + 4, "addi    r5,r5,1"),
                    (at + 8, "addi    r6,r6,1"), (at + 12, f"b       {at:x} <x>")]
        # Within a block: the four fetched at q, three dispatched at q and
        # the b folded; the next fetch at q + 2 (a cycle of bubble).  The
        # adds c q + 1, the b q + 2 (completion three a cycle); five
        # times: the last b c 8 + 2 = 10.
        inside = loop(0x100)
        self.assertEqual(run("e600", "fast", inside, [a for a, _ in inside] * 5), 10)
        # From the block's last word: the first add fetched at q, the
        # other three at q + 1, the next fetch at q + 3; the last b c
        # 12 + 2 = 14: four instructions every three cycles.
        across = loop(0x11c)
        self.assertEqual(run("e600", "fast", across, [a for a, _ in across] * 5), 14)

    def test_e600_not_taken_branch_takes_a_slot(self):
        # Two adds, a not-taken bne on a CR nothing writes, then a chain of
        # four adds.  e600: the bne takes the third slot of cycle 0, so the
        # chain starts at 1: i 1 2 3 4, c 5.  The 7450 folds it: the chain
        # i 0 1 2 3, c 4.
        seq = straight("addi    r4,r4,1", "addi    r5,r5,1", "bne     cr7,200 <x>",
                       *["addi    r3,r3,1"] * 4)
        self.assertEqual(run("e600", "fast", seq), 5)
        self.assertEqual(run("7450", "fast", seq), 4)


class Units(unittest.TestCase):
    def test_e300_integer_units_and_the_sru(self):
        shifts = straight(*[f"slwi    r{n},r{n},1" for n in range(3, 7)])
        # Four independent shifts, d 0 0 1 1: on the e300c1's one IU i 0 1
        # 2 3, c 4; on the e300c3's two, i 0 0 1 1, c 2.
        self.assertEqual(run("e300c1", "fast", shifts), 4)
        self.assertEqual(run("e300c3", "fast", shifts), 2)
        # A compare and an add go to the SRU when the IU is taken: on the
        # e300c1, i 0 0 1 1 (IU, SRU, IU, SRU), c 2.
        mixed = straight("slwi    r3,r3,1", "cmpwi   cr1,r4,0", "slwi    r5,r5,1",
                         "addi    r6,r6,1")
        self.assertEqual(run("e300c1", "fast", mixed), 2)

    def test_405_single_issue(self):
        # One a cycle: four independent adds i 0 1 2 3, c 4.
        self.assertEqual(run("405", "fast", straight(*["add     r3,r4,r5"] * 4)), 4)
        # A load's use waits for it: lwz i 0, its use i 2 (3 at the slow
        # end, without forwarding), the add after it one later; c 4 and 5.
        seq = straight("lwz     r3,0(r4)", "add     r5,r3,r3", "add     r6,r6,r6")
        self.assertEqual(run("405", "fast", seq), 4)
        self.assertEqual(run("405", "slow", seq), 5)


class Charges(unittest.TestCase):
    def test_each_instruction_charged_what_it_adds_to_completion(self):
        # On the 405 a load i 0 c 2; its use waits for it, i 2 c 3; an
        # independent add i 3 c 4: charges 2, 1, 1.  On the e300c1 the
        # second add issues beside the use and completes with it: 2, 1, 0.
        seq = straight("lwz     r3,0(r4)", "add     r5,r3,r3", "add     r6,r6,r6")
        for core, want in (("405", [2, 1, 1]), ("e300c1", [2, 1, 0])):
            charge = [None] * 3
            total = pt.simulate(code_of(seq), [a for a, _ in seq],
                                pt.params(pt.core(core), "fast"), charge)
            self.assertEqual(charge, want, core)
            self.assertEqual(sum(charge), total, core)


if __name__ == "__main__":
    unittest.main()
