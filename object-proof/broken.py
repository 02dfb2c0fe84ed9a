# SPDX-License-Identifier: BSD-3-Clause
"""Broken copies of the routine, the proof's own tests: each changes one
place, and the proof must refute each with a call that shows it, but for
the one that changes no result (a bound one too loose), which it must
prove.

usage: broken.py --source strtok_r.cpp --out DIR
Writes DIR/NAME.cpp for each and prints NAME=refuted or NAME=proved and
the set lengths its change reaches (the proof of the routine itself takes
every length), a line each: NAME=DUE=FROM-TO.  Fails where the routine no
longer has the text a copy changes.
"""
import argparse
import os
import sys

# name, what is due, the set lengths tried, the text changed, what it
# becomes.  The lengths are those the change reaches (sets of 4 bytes and
# more are packed into words; byte 5 is the sixth); the copy that must be
# proved is tried on one set of each word count, 4 to 9 bytes.
VARIANTS = [
    ("packing_lost", "refuted", "6-17",
     "(enter<i>(nth<(i - from) / lanes>(w...), sc), true)",
     "(i == 5 ? void() : enter<i>(nth<(i - from) / lanes>(w...), sc), true)"),
    ("letter_takes_brace", "refuted", "4-17", "0x161 < 26", "0x161 < 27"),
    ("letter_takes_at", "refuted", "4-17", "0x161 < 26", "0x160 < 27"),
    ("has_letter_misses_a_lane", "refuted", "4-17",
     "return (any & high) != 0;", "return (any & high & ~word(0x80)) != 0;"),
    ("bound_too_tight", "refuted", "4-17", "return c > bound; }", "return c >= bound; }"),
    ("bound_fold_short", "refuted", "4-17", "k >= 8; k /= 2", "k >= 16; k /= 2"),
    ("bound_too_loose", "proved", "4-9", "return c > bound; }", "return c > bound + 1; }"),
    ("skip_writes", "refuted", "1-17", "\t\t\tc = byte(++s);\n\t\twhile (skips(c));",
     "\t\t\t*s = 0, c = byte(++s);\n\t\twhile (skips(c));"),
    ("rlwimi_mask_off_by_one", "refuted", "4-17", "rlwimi %0,%0,8,16,23", "rlwimi %0,%0,8,16,22"),
    ("callee_saved_clobbered", "refuted", "1-17", "\t\t*s = 0;\n\t\t*lasts = s + 1;",
     "\t\t__asm__ volatile(\"li 30,0\");\n\t\t*s = 0;\n\t\t*lasts = s + 1;"),
]


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--source", required=True)
    ap.add_argument("--out", required=True)
    args = ap.parse_args()
    src = open(args.source).read()
    os.makedirs(args.out, exist_ok=True)
    for name, due, lengths, old, new in VARIANTS:
        if old not in src:
            sys.exit(f"broken.py: the routine no longer has the text that {name} changes:\n{old}")
        path = os.path.join(args.out, name + ".cpp")
        text = src.replace(old, new)
        if not os.path.exists(path) or open(path).read() != text:
            with open(path, "w") as f:
                f.write(text)
        print(f"{name}={due}={lengths}")


if __name__ == "__main__":
    main()
