#!/usr/bin/env python3
# SPDX-License-Identifier: BSD-3-Clause
"""Proves, with z3 over bit vectors, that the routine's set tests are exact.

The packed test.  For words of L = 4 and 8 bytes there are W = 16 / L words.
Each starts out as the set's first byte in every lane; set byte i (1 <= i <
16) enters word i / L at the bottom, w[i / L] = w[i / L] << 8 | byte i.  For
every set size n from 4 to 16 and every count m of words tested, from the
ceil(n / L) that the set fills up to W, it proves for every value of every
set byte (none is NUL) and every string byte c:

    (z(w0) | ... | z(w_{m-1})) & high != 0   exactly when c is a set byte,

where z(w) = (x - ones) & ~x with x = c * ones ^ w (c * ones is c in every
lane, however the routine forms it), ones = ~0 / 0xff and high = ones << 7.
So the lanes still holding the first byte, at the top of the last word the
set reaches, do no harm, and the words past that one, which hold the first
byte throughout, may be tested or not.

The pre-test.  For every set size n from 2 to 20 (clang on PowerPC walks a
set of 9 bytes or more under its bound), with bound the bitwise or of the
set's bytes, and bytes as unsigned 8-bit values:

    c > bound   implies   c is no set byte and c is not NUL.

The bound as the routine forms it: the words the set fills (as many as
the routine tests, 2 * ceil(n / 8) of 4 bytes or ceil(n / 8) of 8) or'd
together and folded by shifts to one byte are the or of the set's bytes;
and with 4-byte words the first 8 bytes' two words or'd with each further
byte, walked, are the same for sets of 9 bytes or more.

The group pre-test of such a set, where clang on PowerPC walks it: with
groups the or of 0x80000000 >> (b >> 3) over NUL, the lanes of those two
words and each further byte, walked,

    (groups << (c >> 3)) & 0x80000000 == 0   implies   c is no set byte and
                                              c is not NUL.

The letter pre-test.  For every 8-bit c, zero-extended to an int,

    (c | 0x120) - 0x161 < 26 (unsigned)   exactly when c is an ASCII letter;

has_letter(words), that is (any & high) != 0 where any is the or over the
words of (y + 0x1f * ones) & ~(y + 5 * ones) with y = (w | 0x20 * ones) &
~high, holds wherever some lane of the words, whatever their values, is an
ASCII letter (for 1 to 16 / L words); and so, for the words the routine
passes it for each set size from 4 to 16,

    !has_letter(words) and letter(c)   implies   c is no set byte and not NUL.

(A one-byte set, and the terminator in the packed test, are compared byte
by byte: nothing there to prove.)

Then it checks that the same proofs refute broken variants (the zero-lane
test without ~x, or with x - high; a packing that loses a byte; words that
start out as 0; one word fewer than the set fills; a bound that leaves out
a byte, or compared as signed bytes; a fold that stops short or words left
out of the bound; groups without NUL's, without the ninth byte or of one
word's lanes; a letter test from 0x160, of 25 letters or without the
case bit; a letter probe with 0x1e or 6, without the case bit, without
clearing bit 7 or on one word fewer), so that a proof which could not fail
does not pass unseen.

Exit status 0 when every statement is proved and every variant refuted.
"""
import sys

import z3


def ones(lanes):
    return z3.BitVecVal(int("01" * lanes, 16), 8 * lanes)


def in_lanes(b, lanes):
    """b in every lane."""
    return z3.ZeroExt(8 * lanes - 8, b) * ones(lanes)


def zero_lanes(c, w, lanes):
    x = in_lanes(c, lanes) ^ w
    return (x - ones(lanes)) & ~x


def found(c, words, lanes, zero_=zero_lanes):
    """The combined test of c against words."""
    acc = zero_(c, words[0], lanes)
    for w in words[1:]:
        acc = acc | zero_(c, w, lanes)
    return acc & (ones(lanes) << 7) != 0


def pack(bytes_, lanes, start=in_lanes):
    """The 16 / lanes words as the routine builds them from the set's bytes."""
    bits = 8 * lanes
    words = [start(bytes_[0], lanes)] * (16 // lanes)
    for i, b in enumerate(bytes_[1:], 1):
        words[i // lanes] = words[i // lanes] << 8 | z3.ZeroExt(bits - 8, b)
    return words


def word_counts(n, lanes):
    """Every count of words tested: from those the set fills up to all."""
    return range(-(-n // lanes), 16 // lanes + 1)


def bound(bytes_):
    b = bytes_[0]
    for d in bytes_[1:]:
        b = b | d
    return b


def above(c, b):
    return z3.UGT(c, b)


def counterexample(claim, vars_, assumptions=()):
    """None if claim holds for all vars_ under the assumptions, else a model."""
    s = z3.Solver()
    s.add(*assumptions)
    s.add(z3.Not(claim))
    if s.check() == z3.unsat:
        return None
    m = s.model()
    return {str(v): m.eval(v, model_completion=True).as_long() for v in vars_}


def set_bytes(n):
    """The set's bytes, a string byte, whether c is a set byte, and that none is NUL."""
    d = [z3.BitVec(f"d{i}", 8) for i in range(n)]
    c = z3.BitVec("c", 8)
    return d, c, z3.Or([c == b for b in d]), [b != 0 for b in d]


def packed_sets():
    """(lanes, n, set_bytes(n)) for each word size and each size of set packed."""
    for lanes in (4, 8):
        for n in range(4, 17):
            yield lanes, n, set_bytes(n)


def packed_claims(zero_=zero_lanes, pack_=pack, counts_=word_counts):
    """(name, claim, variables, assumptions) for the packed test."""
    out = []
    for lanes, n, (d, c, member, nonnul) in packed_sets():
        words = pack_(d, lanes)
        for m in counts_(n, lanes):
            out.append((f"{lanes}-byte words, {n}-byte set, {m} of {16 // lanes} words",
                        found(c, words[:m], lanes, zero_) == member, [c] + d, nonnul))
    return out


def bound_claims(bound_=bound, above_=above):
    """(name, claim, variables, assumptions) for the pre-test."""
    out = []
    for n in range(2, 21):  # clang on PowerPC walks longer sets below it
        d, c, member, nonnul = set_bytes(n)
        out.append((f"{n}-byte set, above the bound",
                    z3.Implies(above_(c, bound_(d)), z3.And(z3.Not(member), c != 0)),
                    [c] + d, nonnul))
    return out


def bound_of(words, lanes, lowest=8):
    """The or of the words folded by shifts to their low byte."""
    t = words[0]
    for w in words[1:]:
        t = t | w
    k = 4 * lanes
    while k >= lowest:
        t = t | z3.LShR(t, k)
        k //= 2
    return z3.Extract(7, 0, t)


def letter_words(n, lanes):
    """How many words the routine passes to has_letter and bound_of for n bytes."""
    return 8 // lanes * -(-n // 8)


def bound_of_claims(bound_of_=bound_of, counts_=letter_words, walked_from=8):
    """(name, claim, variables, assumptions) for the bound formed from the words."""
    out = []
    for lanes, n, (d, _, _, nonnul) in packed_sets():
        m = counts_(n, lanes)
        out.append((f"{lanes}-byte words, {n}-byte set, bound of {m} words",
                    bound_of_(pack(d, lanes)[:m], lanes) == bound(d), d, nonnul))
    # 4-byte words holding 8 bytes, the rest walked
    for n in range(9, 21):
        d, _, _, nonnul = set_bytes(n)
        b = bound_of_(pack(d[:8], 4)[:2], 4)
        for x in d[walked_from:]:
            b = b | x
        out.append((f"4-byte words, {n}-byte set, bound of 2 words and the rest walked",
                    b == bound(d), d, nonnul))
    return out


def group(b):
    """The bit of b's group of eight byte values in a 32-bit word, the lowest at the top."""
    return z3.LShR(z3.BitVecVal(1 << 31, 32), z3.LShR(z3.ZeroExt(24, b), 3))


def groups_of(bytes_, walked_from=8, words=2, nul=True):
    """The groups as the routine forms them: the lanes of the first 8 bytes'
    4-byte words, each further byte walked, and NUL's."""
    g = group(z3.BitVecVal(0, 8)) if nul else z3.BitVecVal(0, 32)
    for w in pack(bytes_[:8], 4)[:words]:
        for x in lanes_of(w, 4):
            g = g | group(x)
    for x in bytes_[walked_from:]:
        g = g | group(x)
    return g


def group_claims(groups_=groups_of):
    """(name, claim, variables, assumptions) for the group pre-test of a walked set."""
    out = []
    for n in range(9, 21):
        d, c, member, nonnul = set_bytes(n)
        outside = (groups_(d) << z3.LShR(z3.ZeroExt(24, c), 3)) & (1 << 31) == 0
        out.append((f"{n}-byte set, in none of its groups",
                    z3.Implies(outside, z3.And(z3.Not(member), c != 0)), [c] + d, nonnul))
    return out


def is_letter(b):
    return z3.Or(z3.And(z3.UGE(b, ord("A")), z3.ULE(b, ord("Z"))),
                 z3.And(z3.UGE(b, ord("a")), z3.ULE(b, ord("z"))))


def letter(c, base=0x161, count=26, case=0x20):
    """The routine's letter test of c, as an int."""
    x = z3.ZeroExt(24, c)
    return z3.ULT((x | (0x100 | case)) - base, count)


def has_letter(words, lanes, case=0x20, from_=0x1f, past=0x05, clear=True):
    """Whether some lane of the words may hold a letter, as the routine forms it."""
    one = ones(lanes)
    high = one << 7
    any_ = z3.BitVecVal(0, 8 * lanes)
    for w in words:
        y = w | one * case
        if clear:
            y = y & ~high
        any_ = any_ | (y + one * from_) & ~(y + one * past)
    return any_ & high != 0


def lanes_of(w, lanes):
    return [z3.Extract(8 * i + 7, 8 * i, w) for i in range(lanes)]


def letter_test_claims(letter_=letter):
    """(name, claim, variables, assumptions) for the letter test itself."""
    c = z3.BitVec("c", 8)
    return [("letter test, every byte", letter_(c) == is_letter(c), [c], [])]


def has_letter_claims(has_=has_letter):
    """(name, claim, variables, assumptions): has_letter misses no letter."""
    out = []
    for lanes in (4, 8):
        for m in range(1, 16 // lanes + 1):
            ws = [z3.BitVec(f"w{j}", 8 * lanes) for j in range(m)]
            some = z3.Or([is_letter(b) for w in ws for b in lanes_of(w, lanes)])
            out.append((f"{lanes}-byte words, a letter in some lane of {m} words",
                        z3.Implies(some, has_(ws, lanes)), ws, []))
    return out


def letter_pass_claims(letter_=letter, has_=has_letter, counts_=letter_words):
    """(name, claim, variables, assumptions) for the letter pre-test of a set."""
    out = []
    for lanes, n, (d, c, member, nonnul) in packed_sets():
        m = counts_(n, lanes)
        words = pack(d, lanes)[:m]
        out.append((f"{lanes}-byte words, {n}-byte set, letter test past {m} words",
                    z3.Implies(z3.And(z3.Not(has_(words, lanes)), letter_(c)),
                               z3.And(z3.Not(member), c != 0)),
                    [c] + d, nonnul))
    return out


def main():
    failed = 0
    for name, claim, vars_, assume in (packed_claims() + bound_claims() + bound_of_claims() +
                                       letter_test_claims() + has_letter_claims() +
                                       letter_pass_claims() + group_claims()):
        cex = counterexample(claim, vars_, assume)
        print(("proved " if cex is None else "FAILED ") + name)
        if cex is not None:
            print("  counterexample:", cex)
            failed += 1

    for what, (claims, variant) in BROKEN.items():
        refuted = [(name, cex) for name, claim, vars_, assume in claims(**variant)
                   if (cex := counterexample(claim, vars_, assume)) is not None]
        print(("refuted " if refuted else "NOT REFUTED ") + what)
        if refuted:
            print(f"  false in {len(refuted)} statements, first {refuted[0][0]}:",
                  refuted[0][1])
        failed += not refuted
    return 1 if failed else 0


def zero_lanes_without_not(c, w, lanes):
    x = in_lanes(c, lanes) ^ w
    return x - ones(lanes)


def zero_lanes_less_high(c, w, lanes):
    x = in_lanes(c, lanes) ^ w
    return (x - (ones(lanes) << 7)) & ~x


def pack_losing_offset_5(bytes_, lanes):
    return pack(bytes_[:5] + bytes_[6:] if len(bytes_) > 5 else bytes_, lanes)


def pack_from_zero(bytes_, lanes):
    return pack(bytes_, lanes, start=lambda b, lanes: z3.BitVecVal(0, 8 * lanes))


def word_counts_one_short(n, lanes):
    return range(max(1, -(-n // lanes) - 1), 16 // lanes + 1)


def above_signed(c, b):
    return c > b  # z3's > on bit vectors is signed


BROKEN = {
    "zero-lane test without ~x": (packed_claims, dict(zero_=zero_lanes_without_not)),
    "zero-lane test with x - high": (packed_claims, dict(zero_=zero_lanes_less_high)),
    "packing that loses the byte at offset 5": (packed_claims, dict(pack_=pack_losing_offset_5)),
    "words that start out as 0, not the first byte": (packed_claims, dict(pack_=pack_from_zero)),
    "one word fewer than the set fills": (packed_claims, dict(counts_=word_counts_one_short)),
    "bound that leaves out the last byte": (bound_claims, dict(bound_=lambda d: bound(d[:-1]))),
    "bound of the first 8 bytes only": (bound_claims, dict(bound_=lambda d: bound(d[:8]))),
    "bound compared as signed bytes": (bound_claims, dict(above_=above_signed)),
    "bound reached, not passed": (bound_claims, dict(above_=z3.UGE)),
    "bound folded no lower than 16 bits": (bound_of_claims,
                                           dict(bound_of_=lambda w, lanes: bound_of(w, lanes, 16))),
    "bound of one word fewer": (bound_of_claims,
                                dict(counts_=lambda n, lanes: max(1, letter_words(n, lanes) - 1))),
    "bound of 8 bytes, the ninth not walked": (bound_of_claims, dict(walked_from=9)),
    "groups without NUL's": (group_claims, dict(groups_=lambda d: groups_of(d, nul=False))),
    "groups of 8 bytes, the ninth not walked": (group_claims,
                                                dict(groups_=lambda d: groups_of(d, walked_from=9))),
    "groups of the first word's lanes only": (group_claims,
                                              dict(groups_=lambda d: groups_of(d, words=1))),
    "letter test from 0x160": (letter_test_claims, dict(letter_=lambda c: letter(c, base=0x160))),
    "letter test of 25 letters": (letter_test_claims, dict(letter_=lambda c: letter(c, count=25))),
    "letter test without the case bit": (letter_test_claims, dict(letter_=lambda c: letter(c, case=0))),
    "letter test from 0x160, past a set": (letter_pass_claims,
                                           dict(letter_=lambda c: letter(c, base=0x160))),
    "letter probe adding 0x1e": (has_letter_claims,
                                 dict(has_=lambda w, lanes: has_letter(w, lanes, from_=0x1e))),
    "letter probe adding 6": (has_letter_claims,
                              dict(has_=lambda w, lanes: has_letter(w, lanes, past=6))),
    "letter probe without the case bit": (has_letter_claims,
                                          dict(has_=lambda w, lanes: has_letter(w, lanes, case=0))),
    "letter probe without clearing bit 7": (has_letter_claims,
                                            dict(has_=lambda w, lanes: has_letter(w, lanes, clear=False))),
    "letter probe adding 0x1e, past a set": (letter_pass_claims,
                                             dict(has_=lambda w, lanes: has_letter(w, lanes, from_=0x1e))),
    "letter probe of one word fewer": (letter_pass_claims,
                                       dict(counts_=lambda n, lanes: max(1, letter_words(n, lanes) - 1))),
}


if __name__ == "__main__":
    sys.exit(main())
