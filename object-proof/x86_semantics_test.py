# SPDX-License-Identifier: BSD-3-Clause
"""The x86-64 executor's semantics against this processor's: a table of
instructions over every form and shape that x86_64.py decodes (a form it
decodes with no row here fails the test), assembled by the host's
assembler, each run natively on edge and random operands and by
x86_64.execute, must agree bit for bit: the 16 general registers, the flags
the executor holds defined (CF PF AF ZF SF OF DF; a condition on one it
holds undefined must stop it), a buffer that memory operands and the stack
use, the instruction's length and, for a jump or ret, whether it is taken
and where to.  A shift by cl runs a second time with the count unknown to
the executor, as the proof would run it.

With --forms-of ARCHIVE..., also fails where the object's .text holds an
instruction the executor does not know, or a form or address shape that the
table does not cover.

usage: x86_semantics_test.py --cc GCC --work DIR [--runs N] [--forms-of ARCHIVE...]
"""
import argparse
import os
import random
import shlex
import subprocess
import sys

import z3

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import semantics_test  # noqa: E402
import x86_64 as X  # noqa: E402
from x86_64 import bv  # noqa: E402

BUF = 512                       # the buffer's bytes; rsp and every base point at its middle
MID = BUF // 2
SIZES = (8, 16, 32, 64)
# Operand pairs, so that the rows use legacy and REX registers in both
# places; rsp is kept for the stack and memory bases.
PAIRS = ((0, 3), (9, 14), (6, 7), (15, 2), (1, 10), (12, 5), (11, 8), (13, 0), (7, 9), (2, 11))
BASES = (3, 13, 12, 5, 9, 6, 4, 14)


def reg(n, size):
    return str(X.Reg(n, size))


class Rows:
    """The table: (assembly, kind, roles) per row; kind is "plain", "jump"
    or "ret"; roles maps a register to "base" (points into the buffer),
    "index" (a small signed value) or "count" (a shift count)."""

    def __init__(self):
        self.rows = []

    def add(self, text, kind="plain", roles=None):
        self.rows.append((text, kind, dict(roles or {})))

    @property
    def k(self):
        return len(self.rows)

    def pair(self):
        return PAIRS[self.k % len(PAIRS)]

    def moves(self, name, size):
        """name between two registers each way, and between a register and
        memory each way."""
        for pseudo in ("{store}", "{load}"):
            a, b = (reg(n, size) for n in self.pair())
            self.add(f"{pseudo} {name} {a}, {b}")
        n = self.pair()[1]
        m, roles = self.mem(size, (n,))
        self.add(f"{name} {m}, {reg(n, size)}", roles=roles)
        m, roles = self.mem(size, (n,))
        self.add(f"{name} {reg(n, size)}, {m}", roles=roles)

    def mem(self, size, avoid=()):
        """A memory operand [base+disp8] of size bits, its base not in avoid."""
        bases = [b for b in BASES if b not in avoid]
        b = bases[self.k % len(bases)]
        d = (8, -5, 0x1f, -0x40)[self.k % 4]
        return f"{X.PTR[size]} ptr [{reg(b, 64)}{d:+d}]", {b: "base"}


def imm_for(size, big):
    """An immediate that the assembler encodes at the operand's size (big)
    or in 8 bits, sign-extended, alternating in sign."""
    if size == 8:
        return "0x9c" if big else "0x5a"
    if big:
        return "0x1234" if size == 16 else "-0x12345678"
    return "-3"


def table():
    t = Rows()
    for name in X.ALU:
        for size in SIZES:
            t.moves(name, size)
            t.add(f"{name} {reg(t.pair()[0], size)}, {reg(t.pair()[0], size)}")
            t.add(f"{name} {reg(0, size)}, {imm_for(size, True)}")
            for big in (True, False) if size > 8 else (True,):
                n = t.pair()[1] or 3
                t.add(f"{name} {reg(n, size)}, {imm_for(size, big)}")
                m, roles = t.mem(size)
                t.add(f"{name} {m}, {imm_for(size, big)}", roles=roles)
        t.add(f"{name} ah, bl")
        t.add(f"{name} dh, ch")
    for size in SIZES:
        a, b = (reg(n, size) for n in t.pair())
        t.add(f"test {a}, {b}")
        m, roles = t.mem(size, (1,))
        t.add(f"test {m}, {reg(1, size)}", roles=roles)
        t.add(f"test {reg(0, size)}, {imm_for(size, True)}")
        t.add(f"test {reg(t.pair()[1] or 3, size)}, {imm_for(size, True)}")
        m, roles = t.mem(size)
        t.add(f"test {m}, {imm_for(size, True)}", roles=roles)
        for name in ("not", "neg", "inc", "dec", "mul", "imul"):
            t.add(f"{name} {reg(t.pair()[0], size)}")
            m, roles = t.mem(size)
            t.add(f"{name} {m}", roles=roles)
    t.add("test ah, bh")
    for name in filter(None, X.SHIFTS):
        for size in SIZES:
            for count in sorted({0, 2, 7, size - 1, size, size + 1, 31, 63, 200}):
                t.add(f"{name} {reg(t.pair()[0], size)}, {count}")
            t.add(f"{name} {reg(t.pair()[1], size)}, 1")
            n = t.pair()[0] if t.pair()[0] != 1 else 3
            t.add(f"{name} {reg(n, size)}, cl", roles={1: "count"})
            for count in ("1", "5", "cl"):
                m, roles = t.mem(size, (1,))
                t.add(f"{name} {m}, {count}", roles={**roles, 1: "count"})
    for size in (16, 32, 64):
        a, b = (reg(n, size) for n in t.pair())
        t.add(f"imul {a}, {b}")
        m, roles = t.mem(size, t.pair())
        t.add(f"imul {reg(t.pair()[0], size)}, {m}", roles=roles)
        for imm in (imm_for(size, True), "0x7fff" if size > 16 else "0x3ff", "-3", "0x55"):
            a, b = (reg(n, size) for n in t.pair())
            t.add(f"imul {a}, {b}, {imm}")
        m, roles = t.mem(size, t.pair())
        t.add(f"imul {reg(t.pair()[0], size)}, {m}, {imm_for(size, True)}", roles=roles)
        m, roles = t.mem(size, t.pair())
        t.add(f"imul {reg(t.pair()[0], size)}, {m}, -3", roles=roles)
        a, b = (reg(n, size) for n in t.pair())
        t.add(f"bt {a}, {b}")
        for bit in (0, 3, size - 1, 200):
            t.add(f"bt {reg(t.pair()[0], size)}, {bit}")
        m, roles = t.mem(size)
        t.add(f"bt {m}, 5", roles=roles)
    # The moves: each direction, the immediates, the extensions.
    for size in SIZES:
        t.moves("mov", size)
        t.add(f"mov {reg(t.pair()[0], size)}, {imm_for(size, True)}")
        m, roles = t.mem(size)
        t.add(f"mov {m}, {imm_for(size, True)}", roles=roles)
    t.add("mov ah, 0x9c")
    t.add("mov bh, dl")
    t.add("mov cl, ch")
    t.add("movabs r11, 0x123456789abcdef0")
    t.add("mov rbx, -2")
    t.add(".byte 0xc6, 0xc3, 0x9c")                 # mov bl, 0x9c by c6 /0
    t.add(".byte 0xc7, 0xc6, 0x78, 0x56, 0x34, 0x92")     # mov esi, imm32 by c7 /0
    t.add(".byte 0x66, 0xc7, 0xc1, 0x34, 0x92")           # mov cx, imm16 by c7 /0
    for name in ("movzx", "movsx"):
        for src in (8, 16):
            for size in (16, 32, 64):
                if src == 16 and size == 16:
                    continue
                a, b = t.pair()
                t.add(f"{name} {reg(a, size)}, {reg(b, src)}")
                m, roles = t.mem(src, (a,))
                t.add(f"{name} {reg(a, size)}, {m}", roles=roles)
        t.add(f"{name} eax, ah")
        t.add(f"{name} r9, sil")
    for n in (3, 11, 0, 9, 6, 15):
        t.add(f"bswap {reg(n, 64 if n % 2 else 32)}")
    t.add("movsxd rax, ebx")
    t.add("movsxd r10, dword ptr [r13+8]", roles={13: "base"})
    for text in ("cbw", "cwde", "cdqe", "cwd", "cdq", "cqo", "cld", "std", "nop",
                 "xchg ax, ax", "push rbx", "push r13", "push rsp", "pop rbp", "pop r12",
                 "pop rsp"):
        t.add(text)
    # The multi-byte nops that assemblers pad code with.
    for nop in ("0f 1f 00", "0f 1f 40 00", "0f 1f 44 00 00", "66 0f 1f 44 00 00",
                "0f 1f 80 00 00 00 00", "0f 1f 84 00 00 00 00 00",
                "66 0f 1f 84 00 00 00 00 00", "66 2e 0f 1f 84 00 00 00 00 00",
                "66 66 2e 0f 1f 84 00 00 00 00 00"):
        t.add(".byte " + ", ".join("0x" + b for b in nop.split()))
    # Each address shape, by a load and a lea.
    shapes = (("[rbx]", {3: "base"}), ("[rsp]", {}), ("[r12]", {12: "base"}),
              ("[r13]", {13: "base"}), ("[rbp+0x10]", {5: "base"}),
              ("[rsp-0x18]", {}), ("[r12+0x7f]", {12: "base"}),
              ("[rbx+0xc8]", {3: "base"}), ("[r14-0xc8]", {14: "base"}),
              ("[r12+0x90]", {12: "base"}),
              ("[rbx+rcx*1]", {3: "base", 1: "index"}), ("[r13+r12*2]", {13: "base", 12: "index"}),
              ("[rsp+r9*4]", {9: "index"}), ("[rbp+rdx*8]", {5: "base", 2: "index"}),
              ("[rsi+rdi*8-0x21]", {6: "base", 7: "index"}),
              ("[r8+r15*2+0x7c]", {8: "base", 15: "index"}),
              ("[rcx+rax*4+0xa0]", {1: "base", 0: "index"}),
              ("[rdx*4+buf+0x100]", {2: "index"}), ("[rbx*1+buf+0x100]", {3: "index"}),
              ("[buf+0x100]", {}), ("[rip+buf+0x108]", {}))
    for addr, roles in shapes:
        dst = next(n for n in (10, 11, 0, 15) if n not in roles)
        t.add(f"mov {reg(dst, 64)}, qword ptr {addr}", roles=roles)
        t.add(f"lea {reg(dst, 64)}, {addr}", roles=roles)
    t.add("lea eax, [rbx+rcx*8-0x7]")
    t.add("lea r9d, [r12+r8*2+0x1000]")
    # Conditions: every one by each instruction that reads one.
    for c, cc in enumerate(X.CC):
        t.add(f"j{cc} 1f", "jump")
        t.add(f"{{disp32}} j{cc} 1f", "jump")
        t.add(f"set{cc} {reg(PAIRS[c % len(PAIRS)][0], 8)}")
        m, roles = t.mem(8)
        t.add(f"set{cc} {m}", roles=roles)
        for size in (16, 32, 64):
            a, b = (reg(n, size) for n in PAIRS[(c + size) % len(PAIRS)])
            t.add(f"cmov{cc} {a}, {b}")
            m, roles = t.mem(size, (PAIRS[c % len(PAIRS)][0],))
            t.add(f"cmov{cc} {reg(PAIRS[c % len(PAIRS)][0], size)}, {m}", roles=roles)
    t.add("sete ah")
    t.add("jmp 1f", "jump")
    t.add("{disp32} jmp 1f", "jump")
    t.add("ret", "ret")
    t.add("rep ret", "ret")
    return t.rows


EDGES = (0, 1, 2, 0x7f, 0x80, 0xff, 0x100, 0x7fff, 0x8000, 0xffff, 0x7fffffff, 0x80000000,
         0xffffffff, 0x100000000, (1 << 63) - 1, 1 << 63, (1 << 64) - 1, (1 << 64) - 2,
         0x0101010101010101, 0x8080808080808080, 0xfefefefefefefeff, 0x2020202020202020)
COUNTS = (0, 1, 2, 7, 8, 9, 15, 16, 17, 31, 32, 33, 63, 64, 65, 255)
READER = {"of": 0, "cf": 2, "zf": 4, "sf": 8, "pf": 10}     # a condition that reads each
FLAG_MASK = sum(1 << b for b in X.FLAG_BIT.values())


def inputs(rng, roles, count):
    """Each run: the 16 registers (offsets into the buffer where marked in
    the row's relative mask), then RFLAGS."""
    out = []
    for r in range(count):
        same = rng.choice(EDGES) if r % 4 == 3 else None
        regs = []
        for n in range(16):
            role = "base" if n == X.SP else roles.get(n)
            if role == "base":
                v = MID
            elif role == "index":
                v = rng.randint(-4, 4) & ((1 << 64) - 1)
            elif role == "count":
                v = rng.choice(COUNTS) | rng.getrandbits(56) << 8
            elif same is not None:
                v = same
            else:
                v = rng.choice(EDGES) if rng.random() < 0.5 else rng.getrandbits(64)
            regs.append(v)
        out.append(regs + [2 | (rng.getrandbits(12) & FLAG_MASK)])
    return out


def program(rows):
    """Stub k loads the registers and flags from in_regs, runs its one
    instruction (at insn_k, ending at after_k) with rsp in the buffer,
    stores them to out_regs and returns; a jump or ret taken goes to
    taken_k."""
    a = [".intel_syntax noprefix", ".text"]
    regs = [(n, reg(n, 64)) for n in range(16)]
    for k, (text, kind, _) in enumerate(rows):
        a += [f".globl stub_{k}", f"stub_{k}:"]
        a += [f"\tpush {r}" for r in ("rbx", "rbp", "r12", "r13", "r14", "r15")]
        a += ["\tmov [rip+saved_rsp], rsp", "\tpush qword ptr [rip+in_regs+128]", "\tpopfq"]
        a += [f"\tmov {r}, [rip+in_regs+{8 * n}]" for n, r in regs if n != X.SP]
        a += ["\tmov rsp, [rip+in_regs+32]"]
        a += [f".globl insn_{k}", f"insn_{k}:", f"\t{text}", f".globl after_{k}", f"after_{k}:"]
        if kind != "plain":
            a += ["\tmov byte ptr [rip+taken], 0", "\tjmp 2f", f".globl taken_{k}",
                  f"taken_{k}:", "1:", "\tmov byte ptr [rip+taken], 1", "2:"]
        a += [f"\tmov [rip+out_regs+{8 * n}], {r}" for n, r in regs]
        a += ["\tmov rsp, [rip+saved_rsp]", "\tpushfq", "\tpop qword ptr [rip+out_regs+128]",
              "\tcld"]
        a += [f"\tpop {r}" for r in ("r15", "r14", "r13", "r12", "rbp", "rbx")]
        a += ["\tret"]
    a.append('.section .note.GNU-stack,"",@progbits')
    return "\n".join(a) + "\n"


DRIVER = r"""
#include <stdint.h>
#include <stdio.h>
#include <string.h>
#define BUF %(buf)d
uint64_t in_regs[17], out_regs[17], saved_rsp;
unsigned char taken;
unsigned char buf[BUF] __attribute__((aligned(64)));
extern const uint64_t inputs[][17];
extern const uint32_t relative[];
extern const unsigned char kinds[];     /* 0 plain, 1 a jump, 2 ret */
extern void (*const stubs[])(void);
extern void *const takens[];
extern const int ncases, nruns;
static unsigned char fill(int i, int k, int r) { return (unsigned char)(i * 37 + k * 7 + r); }
int main(void)
{
	for (int k = 0; k < ncases; k++)
		for (int r = 0; r < nruns; r++) {
			memcpy(in_regs, inputs[k * nruns + r], sizeof in_regs);
			for (int i = 0; i < 16; i++)
				if (relative[k] >> i & 1)
					in_regs[i] += (uint64_t)(uintptr_t)buf;
			for (int i = 0; i < BUF; i++)
				buf[i] = fill(i, k, r);
			if (kinds[k] == 2)
				memcpy(buf + BUF / 2, &takens[k], 8);
			taken = 2;
			stubs[k]();
			printf("%%d %%d %%lx %%d", k, r, (unsigned long)(uintptr_t)buf, taken);
			for (int i = 0; i < 17; i++)
				printf(" %%lx", (unsigned long)out_regs[i]);
			int same = kinds[k] != 2;
			for (int i = 0; i < BUF && same; i++)
				same = buf[i] == fill(i, k, r);
			printf(" ");
			for (int i = 0; i < BUF && !same; i++)
				printf("%%02x", buf[i]);
			printf("%%s\n", same ? "-" : "");
		}
	return 0;
}
"""


def fill(k, r):
    return bytearray((i * 37 + k * 7 + r) & 0xff for i in range(BUF))


class Buffer(semantics_test.Buffer):
    """The memory interface of the executors over this test's larger buffer."""

    def at(self, ins, addr, size):
        a = z3.simplify(addr).as_long() - self.base
        if a < 0 or a + size > len(self.data):
            raise AssertionError(f"{ins}: an access at {a} from the buffer, outside it")
        return a


def model(ins, regs, rflags, buf_base, buf, symbolic=()):
    """What x86_64.execute makes of one run: the registers, RFLAGS with the
    mask of the flags it holds defined, the buffer, and whether it jumped
    and where to.  The registers in symbolic are run as unknowns (as the
    proof runs them), their values put in afterwards."""
    flags = {k: bv(rflags >> b & 1, 1) for k, b in X.FLAG_BIT.items()}
    given = [z3.BitVec(f"r{n}", 64) if n in symbolic else bv(v, 64) for n, v in enumerate(regs)]
    st = X.State(given, flags)
    mem = Buffer(buf_base, buf)
    flow = X.execute(ins, st, mem)
    subs = [(given[n], bv(regs[n], 64)) for n in symbolic]
    val = lambda e: z3.simplify(z3.substitute(e, *subs)).as_long()  # noqa: E731
    value, defined = 0, 0
    for k, b in X.FLAG_BIT.items():
        if st.flags[k] is not None:
            value |= val(st.flags[k]) << b
            defined |= 1 << b
        elif k in READER:
            try:
                X.condition(st, READER[k], ins)
            except X.Undefined:
                continue
            raise AssertionError(f"{ins}: j{X.CC[READER[k]]} reads {k}, left undefined,"
                                 " and the executor goes on")
    taken = target = None
    if flow is not None:
        # ("jump", target), or (kind, condition or None, target)
        cond, target = (None, flow[1]) if flow[0] == "jump" else flow[1:]
        taken = cond is None or z3.is_true(z3.simplify(cond))
        target = target if isinstance(target, int) else val(target)
    return [val(r) for r in st.gpr], value, defined, mem.data, taken, target


# A product with a constant that x86_64.py builds as an or of shifts: the
# other operand a byte, a half-word or a word zero-extended (as movzx
# leaves it), the constant's bits as far apart as its width (the lanes'
# spread), nearer (copies that overlap, which only a multiply adds), or
# the operand of full width.
TIMES = [(8, 0x0101010101010101), (8, 0x8040201008040201), (8, 0x0102040810204081),
         (16, 0x0001000100010001), (16, 0x0000800040002001), (32, 0x0000000100000001),
         (32, 0x0000000080000001), (64, 0x0101010101010101), (64, 1 << 63)]


def times_checked():
    """How many of TIMES the executor's product gets wrong for some value
    of the operand (z3 proves each, the operand unknown)."""
    bad = 0
    for width, c in TIMES:
        x = z3.BitVec("x", width)
        x = z3.ZeroExt(64 - width, x) if width < 64 else x
        for a, b in ((x, bv(c, 64)), (bv(c, 64), z3.simplify(x))):
            s = z3.Solver()
            s.add(X._times(a, b) != x * bv(c, 64))
            if s.check() != z3.unsat:
                print(f"FAILED a {width}-bit operand times {c:#x}: the executor's product"
                      f" differs where it is {s.model()[z3.BitVec('x', width)]}")
                bad += 1
    return bad


def decodable():
    """The forms and shapes that the decoder gives some encoding of, each of
    its opcodes tried with each operand size and ModRM.reg, a register and a
    memory operand, and each ModRM and SIB shape."""
    forms, shapes = set(), set()
    tries = []
    for op in X.TABLE:
        opb = bytes([op]) if op < 0x100 else bytes([0x0f, op & 0xff])
        for pre in (b"", b"\x66", b"\x48", b"\x40", b"\xf3"):
            for reg in range(8):
                tries += [pre + opb + bytes([m]) for m in (0xc0 | reg << 3, 0xc4 | reg << 3,
                                                         reg << 3 | 3)]
    for modrm in range(0xc0):
        tries += [b"\x8b" + bytes([modrm, sib]) for sib in (0x24, 0x25, 0x0c, 0x0d)]
    for raw in tries:
        try:
            ins = X.decode(0x1000, raw + bytes(12))
        except X.Unknown:
            continue
        forms.add(ins.form)
        shapes.update(ins.shapes)
    return forms, shapes


def lacking(what, covered, used):
    """1 after naming what used holds that covered lacks, else 0."""
    missing = sorted(used - covered)
    if missing:
        print(f"FAILED {what}: {'; '.join(missing)}")
    return int(bool(missing))


def decode_or_say(pc, raw, what):
    """The instruction at pc, or None once the failure is printed."""
    try:
        return X.decode(pc, raw)
    except X.Unknown as e:
        print(f"FAILED {what}: {e}")
        return None


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("--work", required=True, help="where the program is built")
    ap.add_argument("--cc", default="gcc", help="the host's compiler, which builds it")
    ap.add_argument("--runs", type=int, default=8, help="operand sets per row")
    ap.add_argument("--forms-of", nargs="*", default=[], metavar="ARCHIVE")
    args = ap.parse_args()
    os.makedirs(args.work, exist_ok=True)
    rng = random.Random(20270103)
    rows = table()
    runs = [inputs(rng, roles, args.runs) for _, _, roles in rows]
    kinds = {"plain": 0, "jump": 1, "ret": 2}
    c = ["#include <stdint.h>"]
    c += [f"extern void stub_{k}(void);" + (f" extern char taken_{k};" if kd != "plain" else "")
          for k, (_, kd, _) in enumerate(rows)]
    c.append(f"const int ncases = {len(rows)}, nruns = {args.runs};")
    c.append("const unsigned char kinds[] = {" + ",".join(str(kinds[kd]) for _, kd, _ in rows)
             + "};")
    c.append("const uint32_t relative[] = {" + ",".join(
        str(sum(1 << n for n in range(16) if n == X.SP or roles.get(n) == "base"))
        for _, _, roles in rows) + "};")
    c.append("void (*const stubs[])(void) = {" + ",".join(f"stub_{k}" for k in range(len(rows)))
             + "};")
    c.append("void *const takens[] = {" + ",".join(
        f"&taken_{k}" if kd != "plain" else "0" for k, (_, kd, _) in enumerate(rows)) + "};")
    c.append("const uint64_t inputs[][17] = {" + ",\n".join(
        "{" + ",".join(f"{v:#x}u" for v in row) + "}" for rr in runs for row in rr) + "};")
    files = {"stubs.s": program(rows), "table.c": "\n".join(c) + "\n",
             "driver.c": DRIVER % {"buf": BUF}}
    for name, text in files.items():
        with open(os.path.join(args.work, name), "w") as f:
            f.write(text)
    exe = os.path.join(args.work, "x86-semantics")
    subprocess.run(shlex.split(args.cc) + ["-O1", "-no-pie", "-o", exe] +
                   [os.path.join(args.work, n) for n in files], check=True)
    out = subprocess.run([exe], check=True, capture_output=True, text=True).stdout.splitlines()

    elf = X.Elf64(open(exe, "rb").read())
    text = elf.section(".text")
    body = elf.contents(text)
    syms = {s[0]: s[1] for s in elf.symbols() if s[0]}
    decoded, bad, forms, shapes = {}, 0, set(), set()
    if len(out) != len(rows) * args.runs:
        print(f"FAILED: the program gave {len(out)} results of {len(rows) * args.runs}")
        bad += 1
    for k, (asm, kind, _) in enumerate(rows):
        at, end = syms[f"insn_{k}"], syms[f"after_{k}"]
        raw = body[at - text["addr"]:end - text["addr"]]
        ins = decode_or_say(at, raw, asm)
        if ins is None:
            bad += 1
            continue
        if ins.length != len(raw):
            print(f"FAILED {asm}: decoded as {ins.length} bytes, assembled as {len(raw)}")
            bad += 1
            continue
        decoded[k] = ins
        forms.add(ins.form)
        shapes.update(ins.shapes)
    names = [reg(n, 64) for n in range(16)]
    for line in out:
        f = line.split()
        k, r, buf_base, taken = int(f[0]), int(f[1]), int(f[2], 16), int(f[3])
        got = [int(x, 16) for x in f[4:21]]
        if k not in decoded:
            continue
        ins, asm = decoded[k], rows[k][0]
        row = runs[k][r]
        regs = [(v + buf_base if n == X.SP or rows[k][2].get(n) == "base" else v)
                & ((1 << 64) - 1) for n, v in enumerate(row[:16])]
        buf = fill(k, r)
        if rows[k][1] == "ret":
            buf[MID:MID + 8] = syms[f"taken_{k}"].to_bytes(8, "little")
        start = bytes(buf)
        gbuf = start if f[21] == "-" else bytes.fromhex(f[21])
        # A shift by cl also with the count unknown to the executor.
        ways = [()] + [(1,)] * (rows[k][2].get(1) == "count"
                                 and all(o.kind != "m" for o in ins.ops))
        what = []
        for symbolic in ways:
            try:
                want, wflags, defined, wbuf, wtaken, target = model(
                    ins, regs, row[16], buf_base, bytearray(start), symbolic)
            except (X.Unknown, AssertionError) as e:
                what.append(str(e))
                continue
            how = " with rcx unknown" if symbolic else ""
            what += [f"{names[n]} {got[n]:#x} (executor{how} {want[n]:#x})"
                     for n in range(16) if got[n] != want[n]]
            if (got[16] ^ wflags) & defined:
                what.append(f"flags {got[16] & defined:#x} (executor{how} {wflags:#x},"
                            f" of mask {defined:#x})")
            if gbuf != bytes(wbuf):
                what.append(f"the buffer differs{how}")
            if rows[k][1] != "plain":
                if bool(taken) != bool(wtaken):
                    what.append(f"{'taken' if taken else 'not taken'} (executor"
                                f" {'taken' if wtaken else 'not taken'})")
                elif taken and target != syms[f"taken_{k}"]:
                    what.append(f"taken to {target:#x}, not {syms[f'taken_{k}']:#x}")
        if what:
            named = sorted({n for o in ins.ops for n in (
                [o.n] if o.kind == "r" else [o.base, o.index] if o.kind == "m" else [])
                if n is not None})
            given = ", ".join(f"{names[n]}={regs[n]:#x}" for n in named)
            print(f"FAILED {ins} on run {r} ({given}, flags {row[16]:#x}): {'; '.join(what)}")
            bad += 1
    bad += times_checked()
    covered = forms | shapes
    bad += lacking("decoded by x86_64.py but no row here", covered, set.union(*decodable()))
    for path in args.forms_of:
        try:
            img = X.read_image(open(path, "rb").read(), "_strtok_r")
            if img is None:
                raise ValueError("no member defines _strtok_r")
        except ValueError as e:         # no such member, or code with relocations
            print(f"FAILED {path}: {e}")
            bad += 1
            continue
        code = img.code
        used, short = set(), 0
        for pc, raw in sorted(code.items()):
            ins = decode_or_say(pc, raw, f"{path}: an instruction the executor does not know")
            if ins is None:
                short += 1
                continue
            used.update((ins.form,) + ins.shapes)
        short += lacking(f"{path}: not covered here", covered, used)
        bad += short
        if not short:
            print(f"ok     {path}: its {len(code)} instructions, of {len(used)} forms and"
                  f" shapes, all covered")
    print(f"{len(rows)} instructions, {len(forms)} forms, {len(shapes)} shapes,"
          f" {len(out)} runs on this processor: {'all agree' if not bad else f'{bad} FAILED'}")
    sys.exit(1 if bad else 0)


if __name__ == "__main__":
    main()
