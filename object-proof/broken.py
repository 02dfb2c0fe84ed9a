# SPDX-License-Identifier: BSD-3-Clause
"""Broken copies of the routine, the proof's own tests: each changes one
place, and the proof must refute each with a call that shows it, but for
the one that changes no result (a bound one too loose), which it must
prove.

usage: broken.py --source strtok_r.cpp --out DIR --target ppc32|x86_64
Writes DIR/NAME.cpp for each of the target's and prints what the proof must make of it
(refuted, proved, or stopped with a message) and the set lengths its
change reaches (the proof of the routine itself takes every length), a
line each: NAME=DUE=LENGTHS=OPTIONS (none, or the proof's options).  Fails where the routine no longer
has the text a copy changes.
"""
import argparse
import os
import sys

# name, the targets it is built for ("all", "ppc32" or "x86_64"), what is
# due, the set lengths tried (N+ is every length from N), the text
# changed, what it becomes (or a list of such pairs), and the proof's
# options.  The lengths are those the change reaches (sets of 4 bytes and
# more are packed into words; byte 5 is the sixth); the copy that must be
# proved is tried on one set of each word count: 4 to 9 bytes on ppc32,
# 4 and 9 on x86-64, whose words hold 8.  Due "stopped:TEXT" is a proof that must stop with a message
# holding TEXT, and no traceback.
# The token's end, where a copy adds an instruction of its own.
END = "\t\t*s = 0;\n\t\t*lasts = s + 1;"


def at_end(asm):
    return END, f'\t\t__asm__ volatile("{asm}");\n' + END


def after(text, added):
    return text, text + added


def null_if(cond):
    """Code that answers NULL, *lasts NULL, where cond holds."""
    return f"\tif ({cond}) {{\n\t\t*lasts = nullptr;\n\t\treturn nullptr;\n\t}}\n"


VARIANTS = [
    ("packing_lost", "all", "refuted", "6-17",
     "(enter<i>(nth<i / lanes>(w...), sc), true)",
     "(i == 5 ? void() : enter<i>(nth<i / lanes>(w...), sc), true)"),
    ("letter_takes_brace", "all", "refuted", "4-17", "0x161 < 26", "0x161 < 27"),
    ("letter_takes_at", "ppc32", "refuted", "4-17", "0x161 < 26", "0x160 < 27"),
    ("has_letter_misses_a_lane", "ppc32", "refuted", "4-17",
     "return (any & high) != 0;", "return (any & high & ~word(0x80)) != 0;"),
    ("bound_too_tight", "all", "refuted", "4-17", "return c > bound; }", "return c >= bound; }"),
    ("bound_fold_short", "all", "refuted", "4-17", "k >= 8; k /= 2", "k >= 16; k /= 2"),
    ("bound_too_loose", "ppc32", "proved", "4-9", "return c > bound; }", "return c > bound + 1; }"),
    ("bound_too_loose", "x86_64", "proved", "4,9", "return c > bound; }",
     "return c > bound + 1; }"),
    # A four-byte set whose last byte is 0x01 taken for a set of three.
    ("dispatch_takes_01", "all", "refuted", "4-4", "RETOK_GOES_ON_(byte(delim + 3) == 0)",
     "RETOK_GOES_ON_(byte(delim + 3) <= 1)"),
    ("skip_writes", "ppc32", "refuted", "1-17", "\t\t\tc = byte(++s);\n\t\twhile (skips(c));",
     "\t\t\t*s = 0, c = byte(++s);\n\t\twhile (skips(c));"),
    ("rlwimi_mask_off_by_one", "ppc32", "refuted", "4-17", "rlwimi %0,%0,8,16,23",
     "rlwimi %0,%0,8,16,22"),
    ("callee_saved_clobbered", "ppc32", "refuted", "1-17", *at_end("li 30,0")),
    ("callee_saved_clobbered", "x86_64", "refuted", "1-17", *at_end("xorl %r15d, %r15d")),
    # DF left set: the ABI has it clear at every call and return.
    ("direction_flag_left_set", "x86_64", "refuted", "1-1", *at_end("std")),
    # ZF set before a loop head and read after it: the proof holds the
    # status flags undefined at a head until a path from it reads one,
    # and must then keep it, not refute the code.
    ("flag_across_head", "x86_64", "proved", "1-1",
     *after("\ttok = s++;\n", '\t__asm__ volatile("cmpl %%eax, %%eax\\n1:\\tjne 1b" ::: "cc");\n')),
    # The proof's own limits, one copy each.  A set of 18 bytes or more
    # answered NULL where a token is due: only a proof past 17 bytes
    # reaches it.
    ("long_set_null", "ppc32", "refuted", "18-18",
     *after("\tconst char *rest = delim + most;\n", null_if("byte(delim + 17) != 0"))),
    # A string at or above 0xf0000000 taken for an empty one.
    ("high_string_empty", "all", "refuted", "1-1",
     *after("(s = *lasts) == nullptr)\n\t\treturn nullptr;\n",
            null_if("reinterpret_cast<unsigned long>(s) >= 0xf0000000UL"))),
    # strtok_r a weak function of its own, not the alias.
    ("weak_of_its_own", "all", "refuted", "1-1",
     '__attribute__((__weak__, __alias__("_strtok_r")));',
     "__attribute__((__weak__));\n"
     "extern \"C\" char *strtok_r(char *, const char *, char **) noexcept { return nullptr; }"),
    # A loop that never reads the string, where a token starts with 0x01.
    ("loop_reads_nothing", "ppc32", "refuted", "1-1",
     *after("\ttok = s++;\n", '\tif (c == 1)\n\t\tfor (;;)\n\t\t\t__asm__ volatile("");\n')),
    # The first arrival at the loop heads (s given) has written the
    # string; the later ones (s NULL) have not.
    ("first_arrival_writes", "ppc32", "refuted", "1-1", "__builtin_expect(s == nullptr, 1) && ",
     "(s != nullptr ? (*reinterpret_cast<volatile char *>(s) = 'x', false) : true) && "),
    # The NUL written one byte late after a token of six bytes or more:
    # found only from a loop head, whose message names the head, not the
    # store.
    ("late_nul_misplaced", "ppc32", "refuted", "4-4 --from-head", END,
     "\t\ts[s - tok > 5] = 0;\n\t\t*lasts = s + 1;"),
    # Paths that double at each of 24 bits of the string's address, in a
    # loop that reads nothing: the time limit stops the proof, and says
    # what it did not prove.
    ("paths_explode", "ppc32", "stopped:time limit", "2-2 --time-limit 5",
     *after("\tpin_if<site::token_start, true>(s);\n", "\tfor (unsigned i = 0; i < 24; i++) {\n"
     "\t\tunsigned long t = reinterpret_cast<unsigned long>(s) >> i;\n"
     "\t\tpin(t);\n\t\tif (t & 1)\n\t\t\t__asm__ volatile(\"nop\");\n\t}\n")),
    # A value tied to the call's start kept through the loops (s never
    # below its start), which changes no result: proved.
    ("start_kept", "ppc32", "proved", "4-4",
     [after("\tpin_if<site::token_start, true>(s);\n", "\tchar *start = s;\n\tpin(start);\n"),
      (END, "\t\t*s = 0;\n\t\t*lasts = s + 1 + (s < start);")]),
]


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--source", required=True)
    ap.add_argument("--out", required=True)
    ap.add_argument("--target", required=True, choices=("ppc32", "x86_64"))
    args = ap.parse_args()
    src = open(args.source).read()
    os.makedirs(args.out, exist_ok=True)
    for name, targets, due, lengths, *change in VARIANTS:
        if targets not in ("all", args.target):
            continue
        edits = change[0] if isinstance(change[0], list) else [tuple(change)]
        text = src
        for old, new in edits:
            if old not in text:
                sys.exit(f"broken.py: the routine no longer has the text that {name} changes:"
                         f"\n{old}")
            text = text.replace(old, new)
        path = os.path.join(args.out, name + ".cpp")
        if not os.path.exists(path) or open(path).read() != text:
            with open(path, "w") as f:
                f.write(text)
        lengths, _, options = lengths.partition(" ")
        print(f"{name}={due}={lengths}={options or 'none'}")


if __name__ == "__main__":
    main()
