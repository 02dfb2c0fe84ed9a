# SPDX-License-Identifier: BSD-3-Clause
"""x86-64 user code: the object file read, each instruction decoded from its
bytes (prefixes, REX, ModRM, SIB, displacement, immediate), and its exact
semantics over z3 bit-vectors.

The state is what a leaf of the System V ABI can touch: the 16 general
registers (64 bits; their 32-bit parts written zero the top half, their 16-
and 8-bit parts written merge) and the flags CF PF AF ZF SF OF DF.  A flag
that an instruction leaves undefined is held as None, and an instruction
that reads it raises Undefined: code that depends on one is wrong on some
processor.  Memory goes through an object with load(ins, addr, size) and
store(ins, addr, size, value), the value's most significant byte at the
lowest address (as ppc32's); this module puts the bytes in little-endian
order itself.  An instruction the decoder does not know raises Unknown with
its address and bytes: nothing is guessed.

Each decoded instruction has a form (the encoding and operand kinds that its
semantics go through) and its shapes: that of its address, if it has a
memory operand, and "ah-bh" if it names a byte register of bits 15-8; the
semantics test covers both.
"""
import struct

import z3

from ppc32 import Elf32, Unknown, bv, find_image

BITS = 64
SP = 4                          # rsp
RESULT = 0                      # rax
ARGS = (7, 6, 2)                # rdi, rsi, rdx: s, delim, lasts
CALLEE_SAVED = (3, 5, 12, 13, 14, 15)   # rbx, rbp, r12-r15
RED_ZONE = 128                  # bytes below rsp that a leaf may use
FLAGS = ("cf", "pf", "af", "zf", "sf", "of", "df")
FLAG_BIT = {"cf": 0, "pf": 2, "af": 4, "zf": 6, "sf": 7, "df": 10, "of": 11}
MAX_LENGTH = 15


class Undefined(Unknown):
    """An instruction read a flag that an earlier one left undefined; loc
    the flag's location."""

    def __init__(self, what, loc):
        super().__init__(what)
        self.loc = loc


# ---- the object file ----------------------------------------------------

class Elf64(Elf32):
    """The sections and symbols of a little-endian ELF64 relocatable object."""

    IDENT, KIND = (2, 1), "little-endian ELF64"
    SHOFF = ("<Q", 0x28)
    SHCOUNTS = ("<HHH", 0x3a)
    SHDR = "<IIQQQQIIQQ"

    def symbols(self):
        """(name, value, size, section index, binding, type) of each symbol."""
        out = []
        for sec in (s for s in self.sections if s["type"] == 2):     # SHT_SYMTAB
            strtab = self.sections[sec["link"]]["offset"]
            out += [(self._str(strtab + nm), value, size, shndx, info >> 4, info & 15)
                    for nm, info, _, shndx, value, size in struct.iter_unpack(
                        "<IBBHQQ", self.contents(sec))]
        return out


def sweep(body, base, starts):
    """{address: bytes} of each instruction of body (loaded at base), decoded
    in order from each address in starts up to the next; where one is not
    known, its address holds the bytes up to the next start, for decode()
    to refuse with its name if the code gets there."""
    code = {}
    starts = sorted(set(starts) | {base})
    end = base + len(body)
    for s, nxt in zip(starts, starts[1:] + [end]):
        pc = s
        while pc < nxt:
            raw = body[pc - base:min(pc - base + MAX_LENGTH, end - base)]
            try:
                n = decode(pc, raw).length
            except Unknown:
                code[pc] = body[pc - base:nxt - base]
                break
            code[pc] = raw[:n]
            pc += n
    return code


def read_image(data, name):
    """The Image of the .text that defines name: every instruction of the
    section, swept from each function, so that the local functions it
    jumps to are there."""
    return find_image(data, name, Elf64, lambda body, starts: sweep(body, 0, starts))


# ---- operands -----------------------------------------------------------

R64 = ("rax", "rcx", "rdx", "rbx", "rsp", "rbp", "rsi", "rdi")
R32 = ("eax", "ecx", "edx", "ebx", "esp", "ebp", "esi", "edi")
R16 = ("ax", "cx", "dx", "bx", "sp", "bp", "si", "di")
R8 = ("al", "cl", "dl", "bl", "spl", "bpl", "sil", "dil")
HIGH8 = ("ah", "ch", "dh", "bh")
PTR = {8: "byte", 16: "word", 32: "dword", 64: "qword"}


class Reg:
    """A register or a part of one; high: bits 15-8 of rax, rcx, rdx or rbx."""
    __slots__ = ("n", "size", "high")
    kind = "r"

    def __init__(self, n, size, high=False):
        self.n, self.size, self.high = n, size, high

    def __str__(self):
        if self.high:
            return HIGH8[self.n]
        if self.n < 8:
            return {64: R64, 32: R32, 16: R16, 8: R8}[self.size][self.n]
        return f"r{self.n}" + {64: "", 32: "d", 16: "w", 8: "b"}[self.size]


class Mem:
    """base + index * scale + disp (64-bit wrap-around); base and index
    register numbers or None."""
    __slots__ = ("base", "index", "scale", "disp", "size")
    kind = "m"

    def __init__(self, base, index, scale, disp, size):
        self.base, self.index, self.scale, self.disp, self.size = base, index, scale, disp, size

    def __str__(self):
        parts = [R64[self.base] if self.base is not None and self.base < 8
                 else f"r{self.base}" if self.base is not None else None]
        if self.index is not None:
            parts.append((R64[self.index] if self.index < 8 else f"r{self.index}")
                         + f"*{self.scale}")
        a = "+".join(p for p in parts if p)
        d = self.disp if self.disp < 1 << 63 else self.disp - (1 << 64)
        if d or not a:
            a += f"{d:+#x}" if a else f"{d:#x}"
        return f"{PTR.get(self.size, '')} [{a}]".strip()


class Imm:
    __slots__ = ("value", "size")
    kind = "i"

    def __init__(self, value, size):
        self.value, self.size = value & ((1 << size) - 1), size

    def __str__(self):
        return f"{self.value:#x}"


class Insn:
    """One decoded instruction: its name, the form its semantics go through
    (opcode, operand size, operand kinds), its shapes (of its address, and
    whether it names ah-bh), its operands, its length and the address of the
    next one; f keeps what the semantics need."""

    def __init__(self, pc, raw, name, form, ops, shapes, **f):
        self.pc, self.raw, self.name, self.form, self.ops, self.shapes = \
            pc, raw, name, form, ops, shapes
        self.length = len(raw)
        self.next = pc + self.length
        self.f = f
        self.text = f"{name} " + ", ".join(map(str, ops)) if ops else name

    def __str__(self):
        return f"{self.pc:#x}: {self.text} ({self.raw.hex(' ')})"


# ---- decoding -------------------------------------------------------------

ALU = ("add", "or", "adc", "sbb", "and", "sub", "xor", "cmp")
SHIFTS = ("rol", "ror", None, None, "shl", "shr", None, "sar")
GROUP3 = ("test", None, "not", "neg", "mul", "imul")
CC = ("o", "no", "b", "ae", "e", "ne", "be", "a", "s", "ns", "p", "np", "l", "ge", "le", "g")


def _entries():
    """opcode (0x0fXX for two bytes) -> (its name, or its names by ModRM.reg
    where it is a group, or by operand size where it has no operand;
    layout; size).  A size of "v" is 16, 32 or 64 by the prefixes.  In the
    layouts E is the ModRM r/m operand (Er a register only, M memory only),
    G its reg operand, E8, E16 and E32 a source of that size, A the
    accumulator, O a register in the opcode's low bits; I an immediate of
    the operand's size but at most 32 bits, sign-extended, Ib 8 bits
    sign-extended, Iu 8 bits unsigned, Iv of the operand's size, 1 and CL a
    shift's count; F is group 3 (test takes an I); J8 and J32 a relative
    target; N a nop's ModRM, not an access."""
    t = {}
    for j, name in enumerate(ALU):
        t[8 * j + 0] = (name, "E,G", 8)
        t[8 * j + 1] = (name, "E,G", "v")
        t[8 * j + 2] = (name, "G,E", 8)
        t[8 * j + 3] = (name, "G,E", "v")
        t[8 * j + 4] = (name, "A,I", 8)
        t[8 * j + 5] = (name, "A,I", "v")
    t.update({
        0x63: ("movsxd", "G,E32", 64), 0x69: ("imul", "G,E,I", "v"),
        0x6b: ("imul", "G,E,Ib", "v"),
        0x80: (ALU, "E,I", 8), 0x81: (ALU, "E,I", "v"), 0x83: (ALU, "E,Ib", "v"),
        0x84: ("test", "E,G", 8), 0x85: ("test", "E,G", "v"),
        0x88: ("mov", "E,G", 8), 0x89: ("mov", "E,G", "v"),
        0x8a: ("mov", "G,E", 8), 0x8b: ("mov", "G,E", "v"),
        0x8d: ("lea", "G,M", "v"), 0x90: ("nop", "", 0),
        0x98: (("cbw", "cwde", "cdqe"), "", "v"), 0x99: (("cwd", "cdq", "cqo"), "", "v"),
        0xa8: ("test", "A,I", 8), 0xa9: ("test", "A,I", "v"),
        0xc0: (SHIFTS, "E,Iu", 8), 0xc1: (SHIFTS, "E,Iu", "v"),
        0xd0: (SHIFTS, "E,1", 8), 0xd1: (SHIFTS, "E,1", "v"),
        0xd2: (SHIFTS, "E,CL", 8), 0xd3: (SHIFTS, "E,CL", "v"),
        0xc3: ("ret", "", 64), 0xc6: (("mov",), "E,I", 8), 0xc7: (("mov",), "E,I", "v"),
        0xe9: ("jmp", "J32", 0), 0xeb: ("jmp", "J8", 0),
        0xf6: (GROUP3, "F", 8), 0xf7: (GROUP3, "F", "v"),
        0xfc: ("cld", "", 0), 0xfd: ("std", "", 0),
        0xfe: (("inc", "dec"), "E", 8), 0xff: (("inc", "dec"), "E", "v"),
        0x0f1f: (("nop",), "N", 0),
        0x0faf: ("imul", "G,E", "v"), 0x0fa3: ("bt", "Er,G", "v"),
        0x0fba: ((None, None, None, None, "bt"), "E,Iu", "v"),
        0x0fb6: ("movzx", "G,E8", "v"), 0x0fb7: ("movzx", "G,E16", "v"),
        0x0fbe: ("movsx", "G,E8", "v"), 0x0fbf: ("movsx", "G,E16", "v"),
    })
    for r in range(8):
        t[0x50 + r] = ("push", "O", 64)
        t[0x58 + r] = ("pop", "O", 64)
        t[0xb0 + r] = ("mov", "O,I", 8)
        t[0xb8 + r] = ("mov", "O,Iv", "v")
        t[0x0fc8 + r] = ("bswap", "O", "v")
    for c, cc in enumerate(CC):
        t[0x70 + c] = ("j" + cc, "J8", 0)
        t[0x0f80 + c] = ("j" + cc, "J32", 0)
        t[0x0f90 + c] = (("set" + cc,), "E", 8)
        t[0x0f40 + c] = ("cmov" + cc, "G,E", "v")
    return t


TABLE = _entries()
# Of size "v" but with no 16-bit form here (bswap's is undefined).
NO16 = {0x8d} | set(range(0x0fc8, 0x0fd0))


def decode(pc, raw):
    """The instruction whose bytes start raw (at pc)."""
    def unknown(why):
        return Unknown(f"{pc:#x}: {why} ({raw[:max(i, 1)].hex(' ')})")

    i, opsize16, rep, rex = 0, False, None, 0
    try:
        while raw[i] in (0x66, 0xf2, 0xf3, 0x26, 0x2e, 0x36, 0x3e):
            if raw[i] == 0x66:
                opsize16 = True
            elif raw[i] in (0xf2, 0xf3):
                rep = raw[i]
            i += 1
        if raw[i] in (0x64, 0x65, 0x67, 0xf0):
            i += 1
            raise unknown("a segment, address-size or lock prefix")
        if 0x40 <= raw[i] <= 0x4f:
            rex = raw[i]
            i += 1
        op = raw[i]
        i += 1
        if op == 0x0f:
            op = 0x0f00 | raw[i]
            i += 1
    except IndexError:
        raise unknown("an instruction cut short") from None
    w, rr, rx, rb = (rex >> 3) & 1, (rex >> 2) & 1, (rex >> 1) & 1, rex & 1
    if op == 0xe8:
        raise unknown("a call")
    if op not in TABLE:
        raise unknown("an opcode the executor does not know")
    names, layout, size = TABLE[op]
    if size == "v":
        size = 64 if w else 16 if opsize16 else 32
        if size == 16 and op in NO16:
            raise unknown("a 16-bit form")
    elif opsize16 and layout != "N" and op != 0x90:
        raise unknown("an operand-size prefix on a form that has none")
    if rep is not None and not (op == 0xc3 and rep == 0xf3):
        raise unknown("a repeat prefix")
    if op == 0x90 and rb:
        raise unknown("xchg")
    if layout == "G,E16" and size == 16:
        raise unknown("a 16-bit move of a 16-bit operand")
    if op == 0x63 and not w:
        raise unknown("movsxd without REX.W")

    def byte():
        nonlocal i
        try:
            b = raw[i]
        except IndexError:
            raise unknown("an instruction cut short") from None
        i += 1
        return b

    def take(n, signed=True):
        nonlocal i
        if i + n > len(raw):
            raise unknown("an instruction cut short")
        v = int.from_bytes(raw[i:i + n], "little", signed=signed)
        i += n
        return v

    # ModRM, SIB and displacement, where the layout has an r/m operand.
    modrm = reg = None
    rm_op = mode = rip = None
    if layout not in ("", "O", "O,I", "O,Iv", "A,I", "J8", "J32"):
        modrm = byte()
        mod, reg, rm = modrm >> 6, (modrm >> 3) & 7, modrm & 7
        if mod == 3:
            rm_op = ("r", rm | rb << 3)
        else:
            base, index, scale, disp, shape = rm | rb << 3, None, 1, 0, "b"
            if rm == 4:
                sib = byte()
                scale, idx, b = 1 << (sib >> 6), (sib >> 3) & 7 | rx << 3, sib & 7
                index = None if idx == 4 else idx
                base = b | rb << 3
                if b == 5 and mod == 0:
                    base, shape = None, ""
                shape += "+i*s" if index is not None else "(sib)" if base is not None else ""
            elif rm == 5 and mod == 0:
                base, shape, rip = None, "rip", True
            if mod == 1:
                disp, shape = take(1), shape + "+d8"
            elif mod == 2 or (mod == 0 and (base is None)):
                disp, shape = take(4), shape + "+d32"
            mode = "[" + shape.lstrip("+") + "]"
            rm_op = ("m", base, index, scale, disp)
    key = f"{op:04x}" if op > 0xff else f"{op:02x}"
    if layout.startswith("O"):
        key = f"{op & ~7:0{4 if op > 0xff else 2}x}+r"
    if rep is not None:
        key = f"{rep:02x} {key}"
    if isinstance(names, tuple) and layout:
        if reg >= len(names) or names[reg] is None:
            raise unknown(f"an opcode the executor does not know (/{reg})")
        name = names[reg]
        if len(names) > 1:
            key += f"/{reg}"
    elif isinstance(names, tuple):
        name = names[{16: 0, 32: 1, 64: 2}[size]]
    else:
        name = names

    def regop(n, sz):
        # Without a REX prefix, byte registers 4-7 are ah, ch, dh and bh.
        if sz == 8 and not rex and 4 <= n < 8:
            return Reg(n - 4, 8, True)
        return Reg(n, sz)

    def rmop(sz):
        if rm_op[0] == "r":
            return regop(rm_op[1], sz)
        _, base, index, scale, disp = rm_op
        return Mem(base, index, scale, disp, sz)

    def imm(n):
        return Imm(take(n), size)

    ops, f = [], {}
    if layout == "E,G" or layout == "Er,G":
        if layout == "Er,G" and rm_op[0] != "r":
            raise unknown("a bit test of memory by a register")
        ops = [rmop(size), regop(reg | rr << 3, size)]
    elif layout.startswith("G,E"):
        src = {"G,E8": 8, "G,E16": 16, "G,E32": 32}.get(layout.split(",I")[0], size)
        ops = [regop(reg | rr << 3, size), rmop(src)]
        if layout == "G,E,I":
            ops.append(imm(2 if size == 16 else 4))
        elif layout == "G,E,Ib":
            ops.append(imm(1))
    elif layout == "G,M":
        if rm_op[0] != "m":
            raise unknown("lea of a register")
        ops = [regop(reg | rr << 3, size), rmop(0)]
    elif layout == "A,I":
        ops = [Reg(0, size), imm(1 if size == 8 else 2 if size == 16 else 4)]
    elif layout in ("E,I", "E,Ib"):
        n = 1 if size == 8 or layout == "E,Ib" else 2 if size == 16 else 4
        ops = [rmop(size), imm(n)]
    elif layout == "E,Iu":
        ops = [rmop(size), Imm(take(1, signed=False), 8)]
    elif layout == "E,1":
        ops = [rmop(size), Imm(1, 8)]
    elif layout == "E,CL":
        ops = [rmop(size), Reg(1, 8)]
    elif layout == "F":
        ops = [rmop(size)]
        if name == "test":
            ops.append(imm(1 if size == 8 else 2 if size == 16 else 4))
    elif layout == "E":
        ops = [rmop(size)]
    elif layout == "O":
        ops = [Reg(op & 7 | rb << 3, size)]
    elif layout == "O,I":
        ops = [regop(op & 7 | rb << 3, 8), imm(1)]
    elif layout == "O,Iv":
        ops = [Reg(op & 7 | rb << 3, size), imm(size // 8)]
    elif layout in ("J8", "J32"):
        rel = take(1 if layout == "J8" else 4)
        f["target"] = (pc + i + rel) & ((1 << 64) - 1)
    elif layout == "N":
        mode = None             # a nop's operand is not an access
    if i > MAX_LENGTH:
        raise unknown("an instruction longer than 15 bytes")
    if rip:
        ops = [Mem(None, None, 1, (pc + i + o.disp) & ((1 << 64) - 1), o.size)
               if o.kind == "m" else o for o in ops]
    if layout in ("J8", "J32"):
        ops = [Imm(f["target"], 64)]
        form = f"{key} {name} rel{layout[1:]}"
    else:
        form = " ".join([key, name] + [",".join(o.kind + str(o.size) for o in ops)] * bool(ops))
    shapes = tuple([mode] * bool(mode) + ["ah-bh"] * any(o.kind == "r" and o.high for o in ops))
    if name.startswith("j"):
        f["cc"] = CC.index(name[1:]) if name != "jmp" else None
    elif name.startswith("set"):
        f["cc"] = CC.index(name[3:])
    elif name.startswith("cmov"):
        f["cc"] = CC.index(name[4:])
    return Insn(pc, bytes(raw[:i]), name, form, ops, shapes, size=size, **f)


def successors(ins):
    """The addresses control may go to after ins, for the code's graph."""
    if ins.name == "ret":
        return []
    if ins.name == "jmp":
        return [ins.f["target"]]
    if ins.name.startswith("j"):
        return [ins.f["target"], ins.next]
    return [ins.next]


# ---- the state and the semantics ------------------------------------------

class State:
    """Registers and flags of one path; copied at each fork.  A flag is a
    1-bit vector, or None where the last instruction to set it left it
    undefined."""

    __slots__ = ("gpr", "flags", "ra")

    def __init__(self, gpr, flags, ra=None):
        # ra: at the entry, the return address the call left at rsp.
        self.gpr, self.flags, self.ra = list(gpr), dict(flags), ra

    def copy(self):
        return State(self.gpr, self.flags, self.ra)

    def flag(self, name, ins):
        v = self.flags[name]
        if v is None:
            raise Undefined(f"{ins}: reads {name.upper()}, which an earlier instruction"
                            " left undefined", ("flag", name))
        # Simplified when read: most flags an instruction sets are never.
        v = self.flags[name] = z3.simplify(v)
        return v


def _bit(x, i):
    return z3.Extract(i, i, x)


def _msb(x):
    return _bit(x, x.size() - 1)


def _flag(cond):
    return z3.If(cond, bv(1, 1), bv(0, 1))


def _parity(r):
    """PF: 1 where the low byte of the result has an even number of ones."""
    p = _bit(r, 0)
    for i in range(1, 8):
        p = p ^ _bit(r, i)
    return ~p


def _result_flags(r):
    return {"sf": _msb(r), "zf": _flag(r == 0), "pf": _parity(r)}


def _le(v, size):
    """The bytes of v (size bytes) in the other order: memory's first byte is
    the least significant of an x86 value."""
    if size == 1:
        return v
    return z3.Concat(*[z3.Extract(8 * i + 7, 8 * i, v) for i in range(size)])


def condition(st, cc, ins):
    """Condition code cc (0-15) as a z3 Bool; reads only the flags it needs."""
    c = _CONDITIONS[cc >> 1](lambda name: st.flag(name, ins) == 1)
    return z3.Not(c) if cc & 1 else c


# o, b, e, be, s, p, l, le: each of the pairs of CC, the odd one its negation.
_CONDITIONS = (lambda f: f("of"), lambda f: f("cf"), lambda f: f("zf"),
               lambda f: z3.Or(f("cf"), f("zf")), lambda f: f("sf"), lambda f: f("pf"),
               lambda f: f("sf") != f("of"), lambda f: z3.Or(f("zf"), f("sf") != f("of")))


def _add(a, b, cin):
    n = a.size()
    wide = z3.ZeroExt(1, a) + z3.ZeroExt(1, b) + z3.ZeroExt(n, cin)
    r = z3.Extract(n - 1, 0, wide)
    return r, {"cf": z3.Extract(n, n, wide), "of": _msb((a ^ r) & (b ^ r)),
               "af": _bit(a ^ b ^ r, 4), **_result_flags(r)}


def _sub(a, b, cin):
    n = a.size()
    wide = z3.ZeroExt(1, a) - z3.ZeroExt(1, b) - z3.ZeroExt(n, cin)
    r = z3.Extract(n - 1, 0, wide)
    return r, {"cf": z3.Extract(n, n, wide), "of": _msb((a ^ b) & (a ^ r)),
               "af": _bit(a ^ b ^ r, 4), **_result_flags(r)}


def _logic(r):
    return r, {"cf": bv(0, 1), "of": bv(0, 1), "af": None, **_result_flags(r)}


def _shift(name, a, count, old):
    """A shift or rotate of a by count (an 8-bit vector): the result and the
    flags.  The count is masked to 5 bits (6 for 64-bit operands); a masked
    count of 0 changes no flag.  Where the count is not a constant, a flag
    that some count leaves undefined is taken as undefined."""
    n = a.size()
    c8 = z3.simplify(count & bv(63 if n == 64 else 31, 8))
    c = z3.simplify(z3.ZeroExt(n - 8, c8) if n > 8 else c8)
    known = z3.is_bv_value(c8)
    cv = c8.as_long() if known else None
    one = bv(1, n)
    new = {}
    if name in ("shl", "shr", "sar"):
        if name == "shl":
            r = a << c
            cf = _bit(z3.LShR(a, bv(n, n) - c), 0)
            of = _msb(r) ^ cf
        elif name == "shr":
            r = z3.LShR(a, c)
            cf = _bit(z3.LShR(a, c - one), 0)
            of = _msb(a)
        else:
            r = a >> c
            cf = _bit(a >> (c - one), 0)
            of = bv(0, 1)
        # The last bit shifted out is undefined once the count reaches the
        # operand's size (only 8- and 16-bit operands get there).
        new["cf"] = cf if (cv < n if known else n >= 32) else None
        new["of"] = of if cv == 1 else None
        new["af"] = None
        new.update(_result_flags(r))
    else:
        rc = z3.simplify(z3.URem(c, bv(n, n))) if n < 32 else c
        r = z3.RotateLeft(a, rc) if name == "rol" else z3.RotateRight(a, rc)
        cf = _bit(r, 0) if name == "rol" else _msb(r)
        new["cf"] = cf
        new["of"] = (_msb(r) ^ cf if name == "rol" else _msb(r) ^ _bit(r, n - 2)) \
            if cv == 1 else None
    flags = {}
    for k, v in new.items():
        if known:
            flags[k] = old[k] if cv == 0 else v
        else:
            flags[k] = None if v is None or old[k] is None else \
                z3.If(c8 == 0, old[k], v)
    return r, flags


def _times(a, b):
    """a * b, as wide as a; where one is a constant whose shifted copies of
    the other do not overlap (a byte spread to each lane by 0x0101...),
    the same value as an or of shifts, which the solver takes without a
    multiplier."""
    for x, c in ((a, b), (b, a)):
        c = z3.simplify(c)
        if not z3.is_bv_value(c):
            continue
        n, v = x.size(), c.as_long()
        width = n
        x = z3.simplify(x)
        if z3.is_app_of(x, z3.Z3_OP_ZERO_EXT):
            width = x.arg(0).size()
        elif z3.is_app_of(x, z3.Z3_OP_CONCAT) and z3.is_bv_value(x.arg(0)) and \
                x.arg(0).as_long() == 0:
            width = n - x.arg(0).size()
        bits = [i for i in range(n) if v >> i & 1]
        if all(j - i >= width for i, j in zip(bits, bits[1:])):
            out = bv(0, n)
            for i in bits:
                out = out | (x << i)
            return z3.simplify(out)
    return a * b


def execute(ins, st, mem):
    """Runs ins on st.  Returns None to go on to ins.next, ("jump", target)
    or ("branch", condition, target) for a jump to a known address, and
    ("return", None, target) for ret, the target the word it popped."""
    f, n, g = ins.f, ins.name, st.gpr
    ops = ins.ops
    addrs = {}

    def address(m):
        a = bv(m.disp, 64)
        if m.base is not None:
            a = g[m.base] + a
        if m.index is not None:
            a = a + g[m.index] * bv(m.scale, 64)
        return z3.simplify(a)

    def at(o):
        # Once an instruction: a read-modify-write reads and writes one place.
        if id(o) not in addrs:
            addrs[id(o)] = address(o)
        return addrs[id(o)]

    def get(o):
        if o.kind == "i":
            return bv(o.value, o.size)
        if o.kind == "r":
            v = g[o.n]
            return z3.Extract(15, 8, v) if o.high else z3.Extract(o.size - 1, 0, v) \
                if o.size < 64 else v
        a = at(o)
        return _le(mem.load(ins, a, o.size // 8), o.size // 8)

    def put(o, v):
        v = z3.simplify(v)
        if o.kind == "m":
            a = at(o)
            mem.store(ins, a, o.size // 8, z3.simplify(_le(v, o.size // 8)))
            return
        old = g[o.n]
        if o.high:
            v = z3.Concat(z3.Extract(63, 16, old), v, z3.Extract(7, 0, old))
        elif o.size == 32:
            v = z3.ZeroExt(32, v)
        elif o.size < 32:
            v = z3.Concat(z3.Extract(63, o.size, old), v)
        g[o.n] = z3.simplify(v)

    def flags(new):
        for k, v in new.items():
            st.flags[k] = v

    def push(v):
        g[SP] = z3.simplify(g[SP] - bv(8, 64))
        mem.store(ins, g[SP], 8, z3.simplify(_le(v, 8)))

    def pop():
        v = _le(mem.load(ins, g[SP], 8), 8)
        g[SP] = z3.simplify(g[SP] + bv(8, 64))
        return z3.simplify(v)

    if n in ALU or n == "test":
        a, b = get(ops[0]), get(ops[1])
        if n in ("add", "adc"):
            r, fl = _add(a, b, st.flag("cf", ins) if n == "adc" else bv(0, 1))
        elif n in ("sub", "sbb", "cmp"):
            r, fl = _sub(a, b, st.flag("cf", ins) if n == "sbb" else bv(0, 1))
        else:
            r, fl = _logic({"and": a & b, "test": a & b, "or": a | b, "xor": a ^ b}[n])
        if n not in ("cmp", "test"):
            put(ops[0], r)
        flags(fl)
    elif n in ("inc", "dec"):
        a = get(ops[0])
        r, fl = (_add if n == "inc" else _sub)(a, bv(1, a.size()), bv(0, 1))
        del fl["cf"]
        put(ops[0], r)
        flags(fl)
    elif n == "neg":
        a = get(ops[0])
        r, fl = _sub(bv(0, a.size()), a, bv(0, 1))
        put(ops[0], r)
        flags(fl)
    elif n == "bswap":
        put(ops[0], _le(get(ops[0]), ops[0].size // 8))
    elif n == "not":
        put(ops[0], ~get(ops[0]))
    elif n in SHIFTS:
        r, fl = _shift(n, get(ops[0]), get(ops[1]), st.flags)
        put(ops[0], r)
        flags(fl)
    elif n in ("mul", "imul") and len(ops) == 1:
        # rdx:rax (ax for a byte) is rax's part times the operand.
        size = ops[0].size
        ext = z3.ZeroExt if n == "mul" else z3.SignExt
        full = ext(size, get(Reg(0, size))) * ext(size, get(ops[0]))
        low = z3.Extract(size - 1, 0, full)
        if size == 8:
            put(Reg(0, 16), full)
        else:
            put(Reg(0, size), low)
            put(Reg(2, size), z3.Extract(2 * size - 1, size, full))
        over = _flag(full != ext(size, low))
        flags({"cf": over, "of": over, "sf": None, "zf": None, "af": None, "pf": None})
    elif n == "imul":
        size = ops[0].size
        a, b = (get(ops[1]), get(ops[2])) if len(ops) == 3 else (get(ops[0]), get(ops[1]))
        full = z3.SignExt(size, a) * z3.SignExt(size, b)
        r = _times(a, b)
        over = _flag(z3.SignExt(size, r) != full)
        put(ops[0], r)
        flags({"cf": over, "of": over, "sf": None, "zf": None, "af": None, "pf": None})
    elif n == "bt":
        a, k = get(ops[0]), get(ops[1])
        size = ops[0].size
        k = z3.ZeroExt(size - 8, k) if k.size() < size else k
        flags({"cf": _bit(z3.LShR(a, k & bv(size - 1, size)), 0), "of": None, "sf": None,
               "af": None, "pf": None})
    elif n == "mov":
        put(ops[0], get(ops[1]))
    elif n in ("movzx", "movsx", "movsxd"):
        v = get(ops[1])
        put(ops[0], (z3.ZeroExt if n == "movzx" else z3.SignExt)(ops[0].size - v.size(), v))
    elif n == "lea":
        put(ops[0], z3.Extract(ops[0].size - 1, 0, address(ops[1])))
    elif n.startswith("set"):
        put(ops[0], z3.If(condition(st, f["cc"], ins), bv(1, 8), bv(0, 8)))
    elif n.startswith("cmov"):
        v = get(ops[1])
        put(ops[0], z3.If(condition(st, f["cc"], ins), v, get(ops[0])))
    elif n in ("cbw", "cwde", "cdqe"):
        h = f["size"] // 2
        put(Reg(0, f["size"]), z3.SignExt(h, z3.Extract(h - 1, 0, g[0])))
    elif n in ("cwd", "cdq", "cqo"):
        size = f["size"]
        put(Reg(2, size), z3.SignExt(size - 1, _msb(z3.Extract(size - 1, 0, g[0]))))
    elif n == "push":
        push(g[ops[0].n])
    elif n == "pop":
        v = pop()
        g[ops[0].n] = v
    elif n in ("cld", "std"):
        st.flags["df"] = bv(int(n == "std"), 1)
    elif n == "nop":
        pass
    elif n == "ret":
        return ("return", None, pop())
    elif n == "jmp":
        return ("jump", f["target"])
    elif n.startswith("j"):
        return ("branch", z3.simplify(condition(st, f["cc"], ins)), f["target"])
    else:
        raise Unknown(f"{ins}: no semantics")
    return None


# ---- the prover's interface -------------------------------------------------
#
# What prove.py needs of an instruction set beyond read_image, decode,
# successors, execute, State and bv above (ppc32.py has the same names).

NAME = "x86-64"
ELF = Elf64
BYTE_ORDER = "little"
CALLER_AREA = (0, 8)            # the return address, above the frame
CALLER_AREA_WRITES = False      # read by ret, never written


def padding(raw):
    """Whether raw is what the assembler puts between functions: a nop of
    any length, or zeros."""
    if not any(raw):
        return True
    try:
        return decode(0, raw).name == "nop"
    except Unknown:
        return False


def sp_aligned(sp):
    """rsp at a call's entry: 8 below a multiple of 16, the return address
    pushed."""
    return (sp + bv(8, 64)) & bv(15, 64) == 0


def entry_state(fresh):
    """The state at a call: each register and flag fresh(name, bits), but
    DF, which the ABI has clear; ra the return address."""
    flags = {k: fresh(k, 1) for k in FLAGS}
    flags["df"] = bv(0, 1)
    return State([fresh(R64[i] if i < 8 else f"r{i}", 64) for i in range(16)], flags,
                 fresh("ra", 64))


def entry_frame(st):
    """{offset from rsp: byte} of what the call left on the stack: the
    return address, little-endian."""
    return {i: z3.simplify(z3.Extract(8 * i + 7, 8 * i, st.ra)) for i in range(8)}


def locations(st):
    """Each register and flag of st by a name of its location (a flag
    undefined is None)."""
    locs = {("r", i): st.gpr[i] for i in range(16)}
    locs.update({("flag", k): st.flags[k] for k in FLAGS})
    return locs


def state_from(value):
    """A state made of value(location, bits) for each location; a flag
    whose value is None is undefined."""
    return State([value(("r", i), 64) for i in range(16)],
                 {k: value(("flag", k), 1) for k in FLAGS})


def preserved(st, entry, target):
    """(what it is at the return, what it was at entry, its name) of each
    thing the ABI has a callee keep: the return address (target, where ret
    went), rsp (8 above, the address popped), rbx, rbp, r12-r15, and DF
    clear."""
    out = [(target, entry.ra, "the return address"),
           (st.gpr[SP], z3.simplify(entry.gpr[SP] + bv(8, 64)), "rsp")]
    out += [(st.gpr[r], entry.gpr[r], str(Reg(r, 64))) for r in CALLEE_SAVED]
    out.append((st.flags["df"], bv(0, 1), "DF"))
    return out


def dead_unless_read(loc):
    """Whether the prover may hold loc undefined at a loop head until a
    path from there reads it: the status flags, which a loop's compares
    set afresh (DF, which the return must find clear, is kept)."""
    return loc[0] == "flag" and loc[1] != "df"


def frame_low(ins, st_low, k):
    """The lowest offset of the frame that an access by ins may use, rsp
    being at st_low: the red zone below it is the leaf's too."""
    return st_low - RED_ZONE
