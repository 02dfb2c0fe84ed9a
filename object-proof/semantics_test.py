# SPDX-License-Identifier: BSD-3-Clause
"""The executor's semantics against the processor's, as qemu-ppc runs it:
every form that ppc32.py decodes, in a table of instructions assembled by
the cross assembler, each run on edge and random operands by a program
under qemu-ppc and by ppc32.execute, must agree bit for bit: the GPRs it
may touch, the CR, XER's SO and CA, CTR, LR, a buffer that loads and
stores use, and for a branch whether it is taken and where to.

With --forms-of ARCHIVE..., also fails where an object uses a form that
the table does not cover.

usage: semantics_test.py --cc CROSS-GCC --run 'qemu-ppc -L ROOT' --work DIR
                         [--forms-of ARCHIVE...]
"""
import argparse
import os
import random
import shlex
import struct
import subprocess
import sys

import z3

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import ppc32  # noqa: E402

# Operands: r0 and r5-r12 are the stub's to set and read; r11 also holds
# the buffer's address where a memory form needs a base.
SLOTS = [0, 5, 6, 7, 8, 9, 10, 11, 12]
BASE = 11                       # the register a memory form addresses from
BUF = 64                        # bytes in the buffer; the base points at its middle

X3 = ["add", "subf", "mullw", "mulhw", "mulhwu", "addc", "adde", "subfc", "subfe",
      "and", "andc", "or", "orc", "xor", "nor", "nand", "eqv", "slw", "srw", "sraw"]
X2 = ["neg", "addze", "addme", "subfze", "subfme", "extsb", "extsh", "cntlzw"]


def table():
    """(text, kind) of each case: 'alu', 'mem', 'branch' or 'return'."""
    t = []
    for m in X3:
        for dot in ("", "."):
            t += [(f"{m}{dot} {ops}", "alu") for ops in ("5,6,7", "6,6,6", "0,12,0")]
    for m in X2:
        for dot in ("", "."):
            t += [(f"{m}{dot} 5,6", "alu"), (f"{m}{dot} 7,7", "alu")]
    for dot in ("", "."):
        t += [(f"srawi{dot} 5,6,{n}", "alu") for n in (0, 1, 7, 31)]
    for m, imm in (("addi", (0, 1, -1, 32767, -32768)), ("addis", (0, 1, -1, 0x7fff)),
                   ("addic", (0, 1, -1, 100)), ("addic.", (0, -1, 5)),
                   ("subfic", (0, 1, -1, 0x7fff)), ("mulli", (0, 3, -7, 32767))):
        t += [(f"{m} 5,6,{i}", "alu") for i in imm]
        if m in ("addi", "addis"):
            t += [(f"{m} 5,0,{i}", "alu") for i in imm[:3]]
    for m in ("ori", "oris", "xori", "xoris", "andi.", "andis."):
        t += [(f"{m} 5,6,{i}", "alu") for i in (0, 1, 0x8000, 0xffff, 0x0f0f)]
    for m in ("cmpw", "cmplw"):
        t += [(f"{m} 0,5,6", "alu"), (f"{m} 7,6,5", "alu"), (f"{m} 3,5,5", "alu")]
    for m, imm in (("cmpwi", (0, 1, -1, 32767, -32768)), ("cmplwi", (0, 1, 0x8000, 0xffff))):
        t += [(f"{m} {cr},5,{i}", "alu") for cr in (0, 7) for i in imm]
    for m in ("rlwinm", "rlwimi"):
        for dot in ("", "."):
            t += [(f"{m}{dot} 5,6,{sh},{mb},{me}", "alu")
                  for sh, mb, me in ((0, 0, 31), (8, 16, 23), (16, 0, 15), (24, 0, 7), (3, 5, 20),
                                     (31, 28, 3), (1, 31, 0), (0, 24, 31), (5, 0, 26))]
    t += [(f"rlwnm{dot} 5,6,7,{mb},{me}", "alu") for dot in ("", ".")
          for mb, me in ((0, 31), (4, 27), (30, 1))]
    for m in ("crand", "cror", "crxor", "crnand", "crnor", "creqv", "crandc", "crorc"):
        t += [(f"{m} 2,2,2", "alu"), (f"{m} 30,1,13", "alu"), (f"{m} 7,28,31", "alu")]
    t += [("mcrf 0,7", "alu"), ("mcrf 5,1", "alu"), ("mfcr 5", "alu"),
          ("mtcrf 0xff,5", "alu"), ("mtcrf 0x81,6", "alu"), ("mtcrf 0x24,7", "alu"),
          ("mflr 5", "alu"), ("mtlr 6", "alu"), ("mfctr 5", "alu"), ("mtctr 6", "alu")]
    for m, size in (("lbz", 1), ("lhz", 2), ("lha", 2), ("lwz", 4)):
        t += [(f"{m} 5,{d}({BASE})", "mem") for d in (0, 1, -3, 17)]
        t += [(f"{m}u 5,{d}({BASE})", "mem") for d in (1, -4) if m != "lha"]
    for m in ("stb", "sth", "stw"):
        t += [(f"{m} 5,{d}({BASE})", "mem") for d in (0, 3, -5)]
        t += [(f"{m}u 5,{d}({BASE})", "mem") for d in (1, -8)]
    for m in ("lbzx", "lhzx", "lwzx", "stbx", "sthx", "stwx"):
        t += [(f"{m} 5,{BASE},6", "mem"), (f"{m} 5,0,{BASE}", "mem")]
    for bo, bi in ((12, 2), (4, 2), (12, 0), (4, 1), (12, 29), (4, 30), (20, 0), (16, 0),
                   (18, 0), (8, 2), (0, 2), (10, 31), (2, 7), (13, 2), (5, 2)):
        t.append((f"bc {bo},{bi},1f", "branch"))
    t.append(("b 1f", "branch"))
    for bo, bi in ((20, 0), (12, 2), (4, 2), (12, 31)):
        t.append((f"bclr {bo},{bi}", "return"))
    return t


def edge_values(rng, n):
    edges = [0, 1, 0xffffffff, 0x7fffffff, 0x80000000, 0xff, 0x80, 0x7f, 0x100, 0xffff,
             0x8000, 31, 32, 33, 63, 0x0101_0101, 0x8080_8080]
    return [rng.choice(edges) if rng.random() < 0.5 else rng.getrandbits(32) for _ in range(n)]


def inputs(rng, kind, count):
    """Each: the slots' values, then CR, XER, CTR, LR."""
    out = []
    for _ in range(count):
        regs = edge_values(rng, len(SLOTS))
        if kind == "mem":
            regs[SLOTS.index(6)] = rng.choice([0, 1, 2, 5, 0xfffffffd, 0xfffffff8])
        cr = rng.getrandbits(32)
        xer = rng.choice([0, 0x20000000, 0x80000000, 0xa0000000]) | rng.choice([0, 5])
        ctr = rng.choice([0, 1, 2, rng.getrandbits(32)])
        out.append(regs + [cr, xer, ctr, rng.getrandbits(32) & ~3])
    return out


def program(cases):
    """The stubs' assembly: case k loads its inputs from r3, runs the one
    instruction at label insn_k, stores its outputs through r4 and returns;
    a branch taken goes to taken_k, which sets r12 to 1."""
    a = ["\t.machine ppc", "\t.text"]
    for k, (text, kind) in enumerate(cases):
        a += [f"\t.globl stub_{k}", f"\t.type stub_{k},@function", f"stub_{k}:",
              "\tstwu 1,-32(1)", "\tmflr 11", "\tstw 11,36(1)", "\tmfcr 11", "\tstw 11,8(1)",
              "\tlwz 11,36(3)", "\tmtcrf 0xff,11", "\tlwz 11,40(3)", "\tmtxer 11",
              "\tlwz 11,44(3)", "\tmtctr 11", "\tlwz 11,48(3)", "\tmtlr 11"]
        a += [f"\tlwz {r},{4 * i}(3)" for i, r in enumerate(SLOTS)]
        if kind in ("branch", "return"):
            a += ["\tli 12,0"]
        a += [f"\t.globl insn_{k}", f"insn_{k}:", f"\t{text}"]
        if kind in ("branch", "return"):
            a += ["\tb 2f", f"\t.globl taken_{k}", f"taken_{k}:", "1:", "\tli 12,1", "2:"]
        a += [f"\tstw {r},{4 * i}(4)" for i, r in enumerate(SLOTS)]
        a += ["\tmfcr 11", "\tstw 11,36(4)", "\tmfxer 11", "\tstw 11,40(4)", "\tmfctr 11",
              "\tstw 11,44(4)", "\tmflr 11", "\tstw 11,48(4)",
              "\tlwz 11,8(1)", "\tmtcrf 0xff,11", "\tlwz 11,36(1)", "\tmtlr 11",
              "\taddi 1,1,32", "\tblr"]
    a.append("\t.section .note.GNU-stack,\"\",@progbits")
    return "\n".join(a) + "\n"


DRIVER = r"""
#include <stdint.h>
#include <stdio.h>
#include <string.h>
#define SLOTS 9
#define WORDS (SLOTS + 4)
extern const uint32_t inputs[][WORDS];
extern const uint32_t kinds[];   /* 0 alu, 1 mem, 2 branch, 3 return */
extern const int ncases, nruns;
typedef void stub(uint32_t *, uint32_t *);
extern stub *const stubs[];
extern void *const takens[];
unsigned char buf[64] __attribute__((aligned(16)));
int main(void)
{
	for (int k = 0; k < ncases; k++)
		for (int r = 0; r < nruns; r++) {
			uint32_t in[WORDS], out[WORDS];
			memcpy(in, inputs[k * nruns + r], sizeof in);
			for (int i = 0; i < 64; i++)
				buf[i] = (unsigned char)(i * 37 + k + r);
			if (kinds[k] == 1)
				in[%(base)d] = (uint32_t)(uintptr_t)(buf + 32);
			if (kinds[k] == 3)
				in[12] = (uint32_t)(uintptr_t)takens[k];
			stubs[k](in, out);
			printf("%%d %%d %%x", k, r, (unsigned)(uintptr_t)buf);
			for (int i = 0; i < WORDS; i++)
				printf(" %%08x", out[i]);
			for (int i = 0; i < 64; i++)
				printf("%%s%%02x", i ? "" : " ", buf[i]);
			printf("\n");
		}
	return 0;
}
"""


class Buffer:
    """The memory interface of ppc32.execute over the test's buffer."""

    def __init__(self, base, data):
        self.base, self.data = base, bytearray(data)

    def at(self, ins, addr, size):
        a = z3.simplify(addr).as_long() - self.base
        if not 0 <= a <= BUF - size:
            raise AssertionError(f"{ins}: address outside the buffer")
        return a

    def load(self, ins, addr, size):
        a = self.at(ins, addr, size)
        return ppc32.bv(int.from_bytes(self.data[a:a + size], "big"), 8 * size)

    def store(self, ins, addr, size, value):
        a = self.at(ins, addr, size)
        self.data[a:a + size] = z3.simplify(value).as_long().to_bytes(size, "big")


def model(ins, regs, cr, xer, ctr, lr, buf_base, buf):
    """What ppc32.execute makes of one run: the same words the stub stores."""
    gpr = [ppc32.bv(0)] * 32
    for r, v in zip(SLOTS, regs):
        gpr[r] = ppc32.bv(v)
    st = ppc32.State(gpr, [ppc32.bv((cr >> (28 - 4 * i)) & 15, 4) for i in range(8)],
                     ppc32.bv(xer >> 31, 1), ppc32.bv((xer >> 29) & 1, 1), ppc32.bv(lr),
                     ppc32.bv(ctr))
    mem = Buffer(buf_base, buf)
    flow = ppc32.execute(ins, st, mem)
    val = lambda e: z3.simplify(e).as_long()  # noqa: E731
    g = [val(st.gpr[r]) for r in SLOTS]
    taken, target = None, None
    if flow is not None:
        if flow[0] == "jump":
            taken, target = True, flow[1]
        elif flow[0] == "branch":
            taken, target = z3.is_true(z3.simplify(flow[1])), flow[2]
        else:
            taken = flow[1] is None or z3.is_true(z3.simplify(flow[1]))
            target = val(flow[2])
        g[SLOTS.index(12)] = int(taken)
    crv = 0
    for f in st.cr:
        crv = crv << 4 | val(f)
    xerv = (xer & ~0xa0000000) | val(st.so) << 31 | val(st.ca) << 29
    return g + [crv, xerv, val(st.ctr), val(st.lr)], bytes(mem.data), taken, target


def symbols(path):
    obj = ppc32.Elf32(open(path, "rb").read())
    text = obj.section(".text")
    return obj, {s[0]: s[1] for s in obj.symbols() if s[0]}, text


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--cc", required=True)
    ap.add_argument("--run", required=True, help="the command that runs a target program")
    ap.add_argument("--work", required=True)
    ap.add_argument("--runs", type=int, default=24, help="operand sets per instruction")
    ap.add_argument("--forms-of", nargs="*", default=[])
    args = ap.parse_args()
    os.makedirs(args.work, exist_ok=True)
    rng = random.Random(20261226)
    cases = table()
    runs = [inputs(rng, kind, args.runs) for _, kind in cases]
    with open(os.path.join(args.work, "stubs.s"), "w") as f:
        f.write(program(cases))
    kinds = {"alu": 0, "mem": 1, "branch": 2, "return": 3}
    c = ["#include <stdint.h>", "typedef void stub(uint32_t *, uint32_t *);"]
    c += [f"extern stub stub_{k}; extern char taken_{k};" if kind in ("branch", "return")
          else f"extern stub stub_{k};" for k, (_, kind) in enumerate(cases)]
    c.append(f"const int ncases = {len(cases)}, nruns = {args.runs};")
    c.append("const uint32_t kinds[] = {" + ",".join(str(kinds[kd]) for _, kd in cases) + "};")
    c.append("stub *const stubs[] = {" + ",".join(f"stub_{k}" for k in range(len(cases))) + "};")
    c.append("void *const takens[] = {" + ",".join(
        f"&taken_{k}" if kd in ("branch", "return") else "0"
        for k, (_, kd) in enumerate(cases)) + "};")
    c.append("const uint32_t inputs[][13] = {" + ",\n".join(
        "{" + ",".join(f"{v:#x}u" for v in row) + "}" for rr in runs for row in rr) + "};")
    with open(os.path.join(args.work, "table.c"), "w") as f:
        f.write("\n".join(c) + "\n")
    with open(os.path.join(args.work, "driver.c"), "w") as f:
        f.write(DRIVER % {"base": SLOTS.index(BASE)})
    exe = os.path.join(args.work, "semantics")
    subprocess.run(shlex.split(args.cc) + ["-O1", "-static", "-o", exe,
                                           *(os.path.join(args.work, n)
                                             for n in ("driver.c", "table.c", "stubs.s"))],
                   check=True)
    out = subprocess.run(shlex.split(args.run) + [exe], check=True, capture_output=True,
                         text=True).stdout.splitlines()
    obj, syms, text = symbols(exe)
    addr0, body = text["addr"], obj.contents(text)
    bad, forms = 0, set()
    for line in out:
        f = line.split()
        k, r, buf_base = int(f[0]), int(f[1]), int(f[2], 16)
        got = [int(x, 16) for x in f[3:16]]
        got_buf = bytes.fromhex(f[16])
        text_k, kind = cases[k]
        at = syms[f"insn_{k}"]
        w = struct.unpack_from(">I", body, at - addr0)[0]
        ins = ppc32.decode(at, w)
        forms.add(ins.form)
        regs, cr, xer, ctr, lr = runs[k][r][:9], *runs[k][r][9:]
        if kind == "mem":
            regs = list(regs)
            regs[SLOTS.index(BASE)] = buf_base + 32
        if kind == "return":
            lr = syms[f"taken_{k}"]
        buf = bytes((i * 37 + k + r) & 0xff for i in range(BUF))
        want, want_buf, taken, target = model(ins, regs, cr, xer, ctr, lr, buf_base, buf)
        if kind in ("branch", "return") and taken and target != syms[f"taken_{k}"]:
            print(f"FAILED {text_k}: taken to {target:#x}, not {syms[f'taken_{k}']:#x}")
            bad += 1
        diffs = [i for i in range(13) if got[i] != want[i]]
        if diffs or got_buf != want_buf:
            names = [f"r{SLOTS[i]}" for i in range(9)] + ["cr", "xer", "ctr", "lr"]
            what = ", ".join(f"{names[i]} {got[i]:08x} (executor {want[i]:08x})" for i in diffs)
            if got_buf != want_buf:
                what += ", buffer differs"
            print(f"FAILED {text_k} ({w:08x}) on {runs[k][r]}: {what}")
            bad += 1
    expected_lines = len(cases) * args.runs
    if len(out) != expected_lines:
        print(f"FAILED: {len(out)} results from the program, {expected_lines} due")
        bad += 1
    for path in args.forms_of:
        from prove import load
        from prove import reached_forms
        used = reached_forms(load(path))
        missing = sorted(used - forms)
        if missing:
            print(f"FAILED {path}: forms not covered here: {' '.join(missing)}")
            bad += 1
        else:
            print(f"ok     {path}: its {len(used)} forms all covered")
    print(f"{len(cases)} instructions, {len(forms)} forms, {len(out)} runs against qemu:"
          f" {'all agree' if not bad else f'{bad} FAILED'}")
    sys.exit(1 if bad else 0)


if __name__ == "__main__":
    main()
