#!/usr/bin/env python3
"""Proves, with z3 over bit vectors, that the routine's set tests are exact.

For words of 4 and 8 bytes, and for every set size that the routine packs
(4 up to two words' worth of bytes: 4..8 and 4..16), with the set's bytes
packed into lo and hi exactly as the routine does it (both start out as the
first byte in every lane; each further byte shifts lo into hi and enters lo
at the bottom), it proves for every value of every set byte (none is NUL)
and every string byte c:

    meets(c, lo) || meets(c, hi)   exactly when c is one of the set's bytes,

and, for the sets that one 8-byte word holds (4..8 bytes), meets(c, lo)
alone the same.  meets(c, w) is the zero-lane test
((x - ones) & ~x & (ones << 7)) != 0 with x = c * ones ^ w (c * ones is c in
every lane, however the routine forms it).  (Sets of up
to three bytes, and the terminator, are compared byte by byte: nothing
there to prove.)

Then it checks that the same proof refutes broken variants (the zero-lane
test without ~x, or with x - high; a packing that loses a byte), so that a
proof which could not fail does not pass unseen.

Exit status 0 when every statement is proved and every variant refuted.
"""
import sys

import z3


def ones(lanes):
    return z3.BitVecVal(int("01" * lanes, 16), 8 * lanes)


def lane_xor(c, w, lanes):
    return z3.ZeroExt(8 * lanes - 8, c) * ones(lanes) ^ w


def meets(c, w, lanes):
    one = ones(lanes)
    x = lane_xor(c, w, lanes)
    return (x - one) & ~x & (one << 7) != 0


def pack(bytes_, lanes):
    """lo and hi as the routine builds them from the set's bytes."""
    bits = 8 * lanes
    lo = hi = z3.ZeroExt(bits - 8, bytes_[0]) * ones(lanes)
    for b in bytes_[1:]:
        hi = hi << 8 | z3.LShR(lo, bits - 8)
        lo = lo << 8 | z3.ZeroExt(bits - 8, b)
    return lo, hi


def counterexample(claim, vars_, assumptions=()):
    """None if claim holds for all vars_ under the assumptions, else a model."""
    s = z3.Solver()
    s.add(*assumptions)
    s.add(z3.Not(claim))
    if s.check() == z3.unsat:
        return None
    m = s.model()
    return {str(v): m.eval(v, model_completion=True).as_long() for v in vars_}


def set_claims(lanes, n, meets_=meets, pack_=pack):
    """(name, claim, variables, assumptions) for a packed set of n bytes."""
    d = [z3.BitVec(f"d{i}", 8) for i in range(n)]
    c = z3.BitVec("c", 8)
    lo, hi = pack_(d, lanes)
    member = z3.Or([c == b for b in d])
    nonnul = [b != 0 for b in d]
    vars_ = [c] + d
    out = [(f"{lanes}-byte words, {n}-byte set, lo or hi",
            z3.Or(meets_(c, lo, lanes), meets_(c, hi, lanes)) == member, vars_, nonnul)]
    if lanes == 8 and n <= lanes:
        out.append((f"{lanes}-byte words, {n}-byte set, lo alone",
                    meets_(c, lo, lanes) == member, vars_, nonnul))
    return out


def all_claims(meets_=meets, pack_=pack):
    claims = []
    for lanes in (4, 8):
        for n in range(4, 2 * lanes + 1):
            claims += set_claims(lanes, n, meets_, pack_)
    return claims


def main():
    failed = 0
    for name, claim, vars_, assume in all_claims():
        cex = counterexample(claim, vars_, assume)
        print(("proved " if cex is None else "FAILED ") + name)
        if cex is not None:
            print("  counterexample:", cex)
            failed += 1

    for what, variant in BROKEN.items():
        refuted = [(name, cex) for name, claim, vars_, assume in all_claims(**variant)
                   if (cex := counterexample(claim, vars_, assume)) is not None]
        print(("refuted " if refuted else "NOT REFUTED ") + what)
        if refuted:
            print(f"  false in {len(refuted)} statements, first {refuted[0][0]}:",
                  refuted[0][1])
        failed += not refuted
    return 1 if failed else 0


def meets_without_not(c, w, lanes):
    x = lane_xor(c, w, lanes)
    return (x - ones(lanes)) & (ones(lanes) << 7) != 0


def meets_less_high(c, w, lanes):
    x = lane_xor(c, w, lanes)
    high = ones(lanes) << 7
    return (x - high) & ~x & high != 0


def pack_losing_offset_5(bytes_, lanes):
    return pack(bytes_[:5] + bytes_[6:] if len(bytes_) > 6 else bytes_, lanes)


BROKEN = {
    "zero-lane test without ~x": dict(meets_=meets_without_not),
    "zero-lane test with x - high": dict(meets_=meets_less_high),
    "packing that loses the byte at offset 5": dict(pack_=pack_losing_offset_5),
}


if __name__ == "__main__":
    sys.exit(main())
