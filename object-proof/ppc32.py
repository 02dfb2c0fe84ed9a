# SPDX-License-Identifier: BSD-3-Clause
"""32-bit PowerPC user code: the object file read, each instruction decoded
from its word, and its exact semantics over z3 bit-vectors.

The state is what user code of the 32-bit ABI can touch: the 32 GPRs, the
eight CR fields (4 bits each, LT GT EQ SO from the high bit down), XER's
SO and CA bits, LR and CTR.  Memory goes through an object with load(addr,
size) and store(addr, size, value), so that the caller decides what an
address is.  An instruction that the decoder does not know raises Unknown
with its address and word: nothing is guessed.
"""
import struct

import z3

BV32 = 32


class Unknown(Exception):
    pass


# ---- the object file ----------------------------------------------------

def archive_members(data):
    """(name, bytes) of each member of an ar archive."""
    if not data.startswith(b"!<arch>\n"):
        raise ValueError("not an ar archive")
    pos, longnames, out = 8, b"", []
    while pos + 60 <= len(data):
        head = data[pos:pos + 60]
        name = head[:16].decode().strip()
        size = int(head[48:58].decode().strip())
        body = data[pos + 60:pos + 60 + size]
        if name == "//":
            longnames = body
        elif name not in ("/", "/SYM64/"):
            if name.startswith("/") and name[1:].isdigit():
                off = int(name[1:])
                name = longnames[off:longnames.index(b"\n", off)].decode()
            out.append((name.rstrip("/"), body))
        pos += 60 + size + (size & 1)
    return out


class Elf32:
    """The sections and symbols of a big-endian ELF32 relocatable object."""

    # e_ident's class and byte order, and where and how the header and the
    # section headers hold what is read of them: a subclass for another
    # class or byte order states its own.
    IDENT, KIND = (1, 2), "big-endian ELF32"
    SHOFF = (">I", 0x20)
    SHCOUNTS = (">HHH", 0x2e)
    SHDR = ">IIIIIIIIII"

    def __init__(self, data):
        if data[:4] != b"\x7fELF" or (data[4], data[5]) != self.IDENT:
            raise ValueError(f"not a {self.KIND} object")
        self.data = data
        (shoff,) = struct.unpack_from(self.SHOFF[0], data, self.SHOFF[1])
        shentsize, shnum, shstrndx = struct.unpack_from(self.SHCOUNTS[0], data, self.SHCOUNTS[1])
        raw = [struct.unpack_from(self.SHDR, data, shoff + i * shentsize) for i in range(shnum)]
        names = raw[shstrndx]
        self.sections = []
        for i, (nm, typ, flags, addr, off, size, link, info, align, entsize) in enumerate(raw):
            self.sections.append({
                "index": i, "name": self._str(names[4] + nm), "type": typ, "flags": flags,
                "addr": addr,
                "offset": off, "size": size, "link": link, "info": info, "entsize": entsize})

    def _str(self, off):
        return self.data[off:self.data.index(b"\0", off)].decode()

    def section(self, name):
        for s in self.sections:
            if s["name"] == name:
                return s
        return None

    def contents(self, sec):
        return self.data[sec["offset"]:sec["offset"] + sec["size"]]

    def symbols(self):
        """(name, value, size, section index, binding, type) of each symbol."""
        out = []
        for sec in self.sections:
            if sec["type"] != 2:        # SHT_SYMTAB
                continue
            strtab = self.sections[sec["link"]]["offset"]
            for i in range(sec["size"] // 16):
                nm, value, size, info, _, shndx = struct.unpack_from(
                    ">IIIBBH", self.data, sec["offset"] + 16 * i)
                out.append((self._str(strtab + nm), value, size, shndx, info >> 4, info & 15))
        return out

    def relocated(self, sec):
        """Whether some relocation section applies to sec."""
        return any(s["type"] in (4, 9) and s["info"] == sec["index"] for s in self.sections)


class Image:
    """The code of one object: {address: word} of the section that holds
    the entry symbol, whole (its local functions too), and the symbols
    defined in it, {name: (address, binding)} with binding "global",
    "weak" or "local"."""

    def __init__(self, code, symbols, section):
        self.code, self.symbols, self.section = code, symbols, section


BINDINGS = {0: "local", 1: "global", 2: "weak"}


def image(obj, name, code_of):
    """The Image of the section that defines the function name, its code
    code_of(the section's bytes, the addresses of its functions); a section
    with relocations (its code would refer to something else) is refused."""
    for nm, value, size, shndx, bind, typ in obj.symbols():
        if nm == name and typ == 2 and shndx != 0:      # STT_FUNC, defined
            sec = obj.sections[shndx]
            if obj.relocated(sec):
                raise ValueError(f"{name}: its section {sec['name']} has relocations")
            funcs = [(n, v, b) for n, v, _, sh, b, t in obj.symbols() if sh == shndx and t == 2]
            return Image(code_of(obj.contents(sec), [v for _, v, _ in funcs]),
                         {n: (v, BINDINGS.get(b, str(b))) for n, v, b in funcs}, sec["name"])
    raise ValueError(f"no function {name}")


def find_image(data, name, elf, code_of):
    """The Image of the member of an archive (or the object) that defines
    name, read by the ELF class elf, or None."""
    members = archive_members(data) if data.startswith(b"!<arch>") else [("", data)]
    for _, body in members:
        obj = elf(body)
        if any(s[0] == name and s[3] != 0 and s[5] == 2 for s in obj.symbols()):
            return image(obj, name, code_of)
    return None


def words(body, starts):
    """{address: word} of every instruction word of a section."""
    return {i: struct.unpack_from(">I", body, i)[0] for i in range(0, len(body) - 3, 4)}


def read_image(data, name):
    return find_image(data, name, Elf32, words)


# ---- decoding -------------------------------------------------------------

def _sext(v, bits):
    return v - (1 << bits) if v & (1 << (bits - 1)) else v


def mask(mb, me):
    """The rotate-and-mask instructions' mask: bits mb to me (bit 0 is the
    most significant), wrapping round where mb > me."""
    m = 0
    i = mb
    while True:
        m |= 1 << (31 - i)
        if i == me:
            return m
        i = (i + 1) % 32


class Insn:
    """One decoded instruction: its name as written (with its record dot),
    the form it belongs to (what the semantics test covers), its fields and
    its text for messages."""

    def __init__(self, pc, word, name, form, text, **f):
        self.pc, self.word, self.name, self.form, self.text = pc, word, name, form, text
        self.length = 4         # bytes: the next instruction is at pc + length
        self.f = f

    def __str__(self):
        return f"{self.pc:#x}: {self.text} ({self.word:08x})"


# opcode 31, 10-bit extended opcodes; the XO-form arithmetic uses 9 bits
# and its OE bit, which this decoder does not accept set.
X_ARITH = {266: "add", 40: "subf", 104: "neg", 235: "mullw", 75: "mulhw", 11: "mulhwu",
           10: "addc", 138: "adde", 202: "addze", 234: "addme", 8: "subfc", 136: "subfe",
           200: "subfze", 232: "subfme"}
X_LOGIC = {28: "and", 60: "andc", 444: "or", 412: "orc", 316: "xor", 124: "nor",
           476: "nand", 284: "eqv", 24: "slw", 536: "srw", 792: "sraw", 824: "srawi",
           954: "extsb", 922: "extsh", 26: "cntlzw"}
X_MEM = {87: ("lbzx", 1, False), 23: ("lwzx", 4, False), 279: ("lhzx", 2, False),
         215: ("stbx", 1, True), 151: ("stwx", 4, True), 407: ("sthx", 2, True)}
D_MEM = {34: ("lbz", 1, False, False), 35: ("lbzu", 1, False, True),
         40: ("lhz", 2, False, False), 41: ("lhzu", 2, False, True),
         42: ("lha", 2, False, False), 32: ("lwz", 4, False, False),
         33: ("lwzu", 4, False, True), 38: ("stb", 1, True, False),
         39: ("stbu", 1, True, True), 44: ("sth", 2, True, False), 45: ("sthu", 2, True, True),
         36: ("stw", 4, True, False), 37: ("stwu", 4, True, True)}
D_ARITH = {14: "addi", 15: "addis", 12: "addic", 13: "addic.", 8: "subfic", 7: "mulli",
           24: "ori", 25: "oris", 26: "xori", 27: "xoris", 28: "andi.", 29: "andis."}
CR_LOGIC = {257: "crand", 449: "cror", 193: "crxor", 225: "crnand", 33: "crnor",
            289: "creqv", 129: "crandc", 417: "crorc"}
SPR = {8: "lr", 9: "ctr"}


def decode(pc, word):
    op = word >> 26
    rt, ra, rb = (word >> 21) & 31, (word >> 16) & 31, (word >> 11) & 31
    rc = word & 1
    dot = "." if rc else ""
    d = _sext(word & 0xffff, 16)
    ui = word & 0xffff

    def mk(name, form, text, **f):
        return Insn(pc, word, name, form, text, **f)

    if op in D_MEM:
        name, size, store, update = D_MEM[op]
        if update and (ra == 0 or (not store and ra == rt)):
            raise Unknown(f"{pc:#x}: invalid form of {name} ({word:08x})")
        return mk(name, name, f"{name} r{rt},{d}(r{ra})", rt=rt, ra=ra, d=d, size=size,
                  store=store, update=update, signed=name == "lha")
    if op in D_ARITH:
        name = D_ARITH[op]
        imm = ui if name in ("ori", "oris", "xori", "xoris", "andi.", "andis.") else d
        if name in ("ori", "oris", "xori", "xoris", "andi.", "andis."):
            return mk(name, name, f"{name} r{ra},r{rt},{imm:#x}", rt=ra, ra=rt, imm=imm)
        return mk(name, name, f"{name} r{rt},r{ra},{imm}", rt=rt, ra=ra, imm=imm)
    if op in (10, 11):
        bf, l = (word >> 23) & 7, (word >> 21) & 1
        if l:
            raise Unknown(f"{pc:#x}: 64-bit compare ({word:08x})")
        name = "cmpwi" if op == 11 else "cmplwi"
        imm = d if op == 11 else ui
        return mk(name, name, f"{name} cr{bf},r{ra},{imm}", bf=bf, ra=ra, imm=imm)
    if op in (20, 21, 23):
        name = {20: "rlwimi", 21: "rlwinm", 23: "rlwnm"}[op] + dot
        mb, me = (word >> 6) & 31, (word >> 1) & 31
        sh = f"r{rb}" if op == 23 else str(rb)
        return mk(name, name, f"{name} r{ra},r{rt},{sh},{mb},{me}", rs=rt, ra=ra, sh=rb,
                  mask=mask(mb, me), rc=rc)
    if op == 18:
        aa, lk = (word >> 1) & 1, word & 1
        if aa:
            raise Unknown(f"{pc:#x}: absolute branch ({word:08x})")
        name = "bl" if lk else "b"
        target = (pc + _sext(word & 0x03fffffc, 26)) & 0xffffffff
        return mk(name, name, f"{name} {target:#x}", target=target, lk=lk)
    if op == 16:
        bo, bi = rt, ra
        aa, lk = (word >> 1) & 1, word & 1
        if aa:
            raise Unknown(f"{pc:#x}: absolute branch ({word:08x})")
        target = (pc + _sext(word & 0xfffc, 16)) & 0xffffffff
        name = "bcl" if lk else "bc"
        return mk(name, "bc" + ("l" if lk else "") + _bo_form(bo),
                  f"{name} {bo},{bi},{target:#x}", bo=bo, bi=bi, target=target, lk=lk)
    if op == 19:
        xo = (word >> 1) & 0x3ff
        if xo == 16:
            bo, bi, lk = rt, ra, word & 1
            name = "bclr" + ("l" if lk else "")
            return mk(name, name + _bo_form(bo), f"{name} {bo},{bi}", bo=bo, bi=bi,
                      lk=lk, spr="lr")
        if xo in CR_LOGIC:
            name = CR_LOGIC[xo]
            return mk(name, name, f"{name} {rt},{ra},{rb}", bt=rt, ba=ra, bb=rb)
        if xo == 0:
            return mk("mcrf", "mcrf", f"mcrf cr{rt >> 2},cr{ra >> 2}", bf=rt >> 2, bfa=ra >> 2)
        raise Unknown(f"{pc:#x}: opcode 19/{xo} ({word:08x})")
    if op == 31:
        xo = (word >> 1) & 0x3ff
        if (xo & 0x1ff) in X_ARITH and xo not in X_LOGIC:
            if word & 0x400:
                raise Unknown(f"{pc:#x}: overflow-enabled form ({word:08x})")
            name = X_ARITH[xo & 0x1ff] + dot
            return mk(name, name, f"{name} r{rt},r{ra},r{rb}", rt=rt, ra=ra, rb=rb, rc=rc)
        if xo in X_LOGIC:
            name = X_LOGIC[xo] + dot
            if name.rstrip(".") == "srawi":
                return mk(name, name, f"{name} r{ra},r{rt},{rb}", rt=ra, ra=rt, rb=rb, rc=rc)
            return mk(name, name, f"{name} r{ra},r{rt},r{rb}", rt=ra, ra=rt, rb=rb, rc=rc)
        if xo in X_MEM:
            name, size, store = X_MEM[xo]
            return mk(name, name, f"{name} r{rt},r{ra},r{rb}", rt=rt, ra=ra, rb=rb, size=size,
                      store=store)
        if xo in (0, 32):
            bf, l = (word >> 23) & 7, (word >> 21) & 1
            if l:
                raise Unknown(f"{pc:#x}: 64-bit compare ({word:08x})")
            name = "cmpw" if xo == 0 else "cmplw"
            return mk(name, name, f"{name} cr{bf},r{ra},r{rb}", bf=bf, ra=ra, rb=rb)
        if xo == 19:
            return mk("mfcr", "mfcr", f"mfcr r{rt}", rt=rt)
        if xo == 144:
            fxm = (word >> 12) & 0xff
            return mk("mtcrf", "mtcrf", f"mtcrf {fxm:#x},r{rt}", rt=rt, fxm=fxm)
        if xo in (339, 467):
            spr = ((word >> 16) & 31) | (((word >> 11) & 31) << 5)
            if spr not in SPR:
                raise Unknown(f"{pc:#x}: special register {spr} ({word:08x})")
            name = ("mf" if xo == 339 else "mt") + SPR[spr]
            return mk(name, name, f"{name} r{rt}", rt=rt, spr=SPR[spr])
        raise Unknown(f"{pc:#x}: opcode 31/{xo} ({word:08x})")
    raise Unknown(f"{pc:#x}: opcode {op} ({word:08x})")


def _bo_form(bo):
    """The kind of condition a BO field asks for: the form the semantics
    test must have covered."""
    if bo & 0x14 == 0x14:
        return ""
    if bo & 0x04:
        return "-cr"
    if bo & 0x10:
        return "-ctr"
    return "-ctr-cr"


# ---- the state and the semantics ------------------------------------------

def bv(v, bits=BV32):
    return z3.BitVecVal(v & ((1 << bits) - 1), bits)


class State:
    """Registers of one path; copied at each fork."""

    __slots__ = ("gpr", "cr", "so", "ca", "lr", "ctr")

    def __init__(self, gpr, cr, so, ca, lr, ctr):
        self.gpr, self.cr = list(gpr), list(cr)
        self.so, self.ca, self.lr, self.ctr = so, ca, lr, ctr

    def copy(self):
        return State(self.gpr, self.cr, self.so, self.ca, self.lr, self.ctr)

    def crbit(self, i):
        """CR bit i (0 is the most significant) as a 1-bit vector."""
        return z3.Extract(3 - i % 4, 3 - i % 4, self.cr[i // 4])


def _compare(a, b, signed, so):
    lt = a < b if signed else z3.ULT(a, b)
    gt = a > b if signed else z3.UGT(a, b)
    one, zero = bv(1, 1), bv(0, 1)
    return z3.simplify(z3.Concat(z3.If(lt, one, zero), z3.If(gt, one, zero),
                                 z3.If(a == b, one, zero), so))


def _rotl(x, n):
    return z3.RotateLeft(x, n) if isinstance(n, z3.BitVecRef) else z3.RotateLeft(x, bv(n))


def _carry_add(a, b, cin):
    wide = z3.ZeroExt(1, a) + z3.ZeroExt(1, b) + z3.ZeroExt(32, cin)
    return z3.Extract(31, 0, wide), z3.Extract(32, 32, wide)


def execute(ins, st, mem):
    """Runs ins on st.  Returns None to go on to the next instruction,
    ("jump", target) or ("branch", condition, target) for a branch to a
    known address, ("return", condition or None, target) for a branch to
    LR; a call raises Unknown (the code must be a leaf)."""
    f, n, g = ins.f, ins.name, st.gpr
    base = n.rstrip(".")

    def ra0():
        return bv(0) if f["ra"] == 0 else g[f["ra"]]

    def record(v):
        if n.endswith("."):
            st.cr[0] = _compare(v, bv(0), True, st.so)

    if base in ("addi", "addis"):
        g[f["rt"]] = z3.simplify(ra0() + bv(f["imm"] << (16 if base == "addis" else 0)))
    elif base in ("addic", "subfic"):
        a, imm = g[f["ra"]], bv(f["imm"])
        if base == "addic":
            r, st.ca = _carry_add(a, imm, bv(0, 1))
        else:
            r, st.ca = _carry_add(~a, imm, bv(1, 1))
        g[f["rt"]] = z3.simplify(r)
        st.ca = z3.simplify(st.ca)
        record(g[f["rt"]])
    elif base == "mulli":
        g[f["rt"]] = z3.simplify(g[f["ra"]] * bv(f["imm"]))
    elif base in ("ori", "oris", "xori", "xoris", "andi", "andis"):
        imm = bv(f["imm"] << (16 if base.endswith("s") else 0))
        a = g[f["ra"]]
        r = {"or": a | imm, "xo": a ^ imm, "an": a & imm}[base[:2]]
        g[f["rt"]] = z3.simplify(r)
        if base.startswith("and"):
            st.cr[0] = _compare(g[f["rt"]], bv(0), True, st.so)
    elif base in ("cmpwi", "cmplwi"):
        st.cr[f["bf"]] = _compare(g[f["ra"]], bv(f["imm"]), base == "cmpwi", st.so)
    elif base in ("cmpw", "cmplw"):
        st.cr[f["bf"]] = _compare(g[f["ra"]], g[f["rb"]], base == "cmpw", st.so)
    elif base in ("rlwinm", "rlwimi", "rlwnm"):
        s = g[f["rs"]]
        amount = z3.Extract(4, 0, g[f["sh"]]) if base == "rlwnm" else f["sh"]
        if base == "rlwnm":
            r = z3.RotateLeft(s, z3.ZeroExt(27, amount)) & bv(f["mask"])
        else:
            r = _rotl(s, amount) & bv(f["mask"])
        if base == "rlwimi":
            r = r | (g[f["ra"]] & bv(~f["mask"]))
        g[f["ra"]] = z3.simplify(r)
        record(g[f["ra"]])
    elif base in X_ARITH.values():
        a, b = g[f["ra"]], g[f["rb"]]
        if base == "add":
            r = a + b
        elif base == "subf":
            r = b - a
        elif base == "neg":
            r = -a
        elif base == "mullw":
            r = a * b
        elif base in ("mulhw", "mulhwu"):
            ext = z3.SignExt if base == "mulhw" else z3.ZeroExt
            r = z3.Extract(63, 32, ext(32, a) * ext(32, b))
        else:
            # The carrying forms: a + b + carry in, or ~a + b + carry in.
            x = ~a if base.startswith("subf") else a
            y = {"addc": b, "adde": b, "subfc": b, "subfe": b, "addze": bv(0), "subfze": bv(0),
                 "addme": bv(-1), "subfme": bv(-1)}[base]
            cin = bv(1, 1) if base == "subfc" else (bv(0, 1) if base == "addc" else st.ca)
            r, st.ca = _carry_add(x, y, cin)
            st.ca = z3.simplify(st.ca)
        g[f["rt"]] = z3.simplify(r)
        record(g[f["rt"]])
    elif base in X_LOGIC.values():
        s, b = g[f["ra"]], g[f["rb"]]
        if base in ("slw", "srw", "sraw"):
            amount = z3.ZeroExt(26, z3.Extract(5, 0, b))
            if base == "slw":
                r = z3.If(z3.UGE(amount, bv(32)), bv(0), s << amount)
            elif base == "srw":
                r = z3.If(z3.UGE(amount, bv(32)), bv(0), z3.LShR(s, amount))
            else:
                big = z3.UGE(amount, bv(32))
                r = z3.If(big, s >> 31, s >> amount)
                lost = z3.If(big, s, s & ~(bv(-1) << amount))
                st.ca = z3.simplify(z3.If(z3.And(s < 0, lost != 0), bv(1, 1), bv(0, 1)))
        elif base == "srawi":
            sh = f["rb"]
            r = s >> sh
            lost = s & bv((1 << sh) - 1)
            st.ca = z3.simplify(z3.If(z3.And(s < 0, lost != 0), bv(1, 1), bv(0, 1)))
        elif base == "extsb":
            r = z3.SignExt(24, z3.Extract(7, 0, s))
        elif base == "extsh":
            r = z3.SignExt(16, z3.Extract(15, 0, s))
        elif base == "cntlzw":
            r = bv(32)
            for i in range(32):
                r = z3.If(z3.Extract(i, i, s) == 1, bv(31 - i), r)
        else:
            r = {"and": s & b, "andc": s & ~b, "or": s | b, "orc": s | ~b, "xor": s ^ b,
                 "nor": ~(s | b), "nand": ~(s & b), "eqv": ~(s ^ b)}[base]
        g[f["rt"]] = z3.simplify(r)
        record(g[f["rt"]])
    elif "size" in f:
        size = f["size"]
        if "d" in f:
            addr = z3.simplify(ra0() + bv(f["d"]) if not f["update"] else g[f["ra"]] + bv(f["d"]))
        else:
            addr = z3.simplify(ra0() + g[f["rb"]])
        if f["store"]:
            mem.store(ins, addr, size, z3.simplify(z3.Extract(8 * size - 1, 0, g[f["rt"]])))
        else:
            v = mem.load(ins, addr, size)
            if size < 4:
                v = (z3.SignExt if f.get("signed") else z3.ZeroExt)(32 - 8 * size, v)
            g[f["rt"]] = z3.simplify(v)
        if f.get("update"):
            g[f["ra"]] = addr
    elif base in CR_LOGIC.values():
        a, b = st.crbit(f["ba"]), st.crbit(f["bb"])
        r = {"crand": a & b, "cror": a | b, "crxor": a ^ b, "crnand": ~(a & b),
             "crnor": ~(a | b), "creqv": ~(a ^ b), "crandc": a & ~b, "crorc": a | ~b}[base]
        field, bit = f["bt"] // 4, 3 - f["bt"] % 4
        old = st.cr[field]
        parts = [z3.Extract(i, i, old) if i != bit else r for i in range(3, -1, -1)]
        st.cr[field] = z3.simplify(z3.Concat(*parts))
    elif base == "mcrf":
        st.cr[f["bf"]] = st.cr[f["bfa"]]
    elif base == "mfcr":
        g[f["rt"]] = z3.simplify(z3.Concat(*st.cr))
    elif base == "mtcrf":
        for i in range(8):
            if f["fxm"] & (0x80 >> i):
                st.cr[i] = z3.simplify(z3.Extract(31 - 4 * i, 28 - 4 * i, g[f["rt"]]))
    elif base in ("mflr", "mfctr"):
        g[f["rt"]] = getattr(st, f["spr"])
    elif base in ("mtlr", "mtctr"):
        setattr(st, f["spr"], g[f["rt"]])
    elif base in ("b", "bl"):
        if f["lk"]:
            raise Unknown(f"{ins}: a call")
        return ("jump", f["target"])
    elif base in ("bc", "bcl", "bclr", "bclrl"):
        if f["lk"]:
            raise Unknown(f"{ins}: a call")
        bo = f["bo"]
        ok = z3.BoolVal(True)
        if not bo & 4:
            st.ctr = z3.simplify(st.ctr - bv(1))
            ok = (st.ctr == 0) if bo & 2 else (st.ctr != 0)
        if not bo & 0x10:
            want = bv((bo >> 3) & 1, 1)
            ok = z3.And(ok, st.crbit(f["bi"]) == want)
        ok = z3.simplify(ok)
        if base == "bc":
            return ("branch", ok, f["target"])
        return ("return", None if z3.is_true(ok) else ok, st.lr)
    else:
        raise Unknown(f"{ins}: no semantics")
    return None


# ---- what the prover asks of an instruction set ------------------------------
#
# prove.py knows nothing of PowerPC beyond what follows, with read_image,
# decode (which raises Unknown), execute, State and bv above: the same
# names in another module would put another instruction set under the
# same proof.

NAME = "32-bit PowerPC"
ELF = Elf32
BITS = 32                           # an address, a pointer
BYTE_ORDER = "big"                  # of a value in memory
NOP = 0x60000000                    # padding between functions
ARGS = (3, 4, 5)                    # the GPRs of the first three arguments
RESULT = 3
SP = 1
CALLER_AREA = (4, 8)                # the LR save word of the caller's frame
CALLER_AREA_WRITES = True           # the callee saves LR there


def padding(word):
    """Whether word is what the assembler puts between functions."""
    return word in (NOP, 0)


def sp_aligned(sp):
    """The stack pointer at a call: 16-byte aligned."""
    return sp & 15 == 0


def entry_frame(st):
    """{offset from the stack pointer: byte} of what the call leaves on the
    stack: nothing (the return address is in LR)."""
    return {}


def successors(ins):
    """The addresses that control may pass to after ins, as the code is
    laid out: for the loop heads and the instructions that may be reached.
    A branch to LR ends the function."""
    f, base = ins.f, ins.name.rstrip(".")
    if base in ("b", "bl"):
        return [f["target"]]
    if base in ("bc", "bcl"):
        return [f["target"], ins.pc + 4]
    if base in ("bclr", "bclrl"):
        return [] if f["bo"] & 0x14 == 0x14 else [ins.pc + 4]
    return [ins.pc + 4]


def entry_state(fresh):
    """The state at a call: each register fresh(name, bits)."""
    return State([fresh(f"r{i}", 32) for i in range(32)], [fresh(f"cr{i}", 4) for i in range(8)],
                 fresh("so", 1), fresh("ca", 1), fresh("lr", 32), fresh("ctr", 32))


def locations(st):
    """Each register of st by a name of its location, with its width."""
    locs = {("r", i): st.gpr[i] for i in range(32)}
    locs.update({("cr", i): st.cr[i] for i in range(8)})
    locs.update({("so",): st.so, ("ca",): st.ca, ("lr",): st.lr, ("ctr",): st.ctr})
    return locs


def state_from(value):
    """A state made of value(location, bits) for each location."""
    return State([value(("r", i), 32) for i in range(32)], [value(("cr", i), 4) for i in range(8)],
                 value(("so",), 1), value(("ca",), 1), value(("lr",), 32), value(("ctr",), 32))


def return_address(st):
    return st.lr


def preserved(st, entry, target):
    """(what it is at the return, what it was at entry, its name) of each
    thing the ABI has a callee keep: the return address (target, where the
    return goes), r1, r2, r13-r31 and CR2-CR4."""
    out = [(target, entry.lr, "the return address")]
    out += [(st.gpr[r], entry.gpr[r], f"r{r}") for r in [1, 2] + list(range(13, 32))]
    out += [(st.cr[f], entry.cr[f], f"cr{f}") for f in (2, 3, 4)]
    return out


def dead_unless_read(loc):
    """Whether the prover may hold loc undefined at a loop head until a
    path from there reads it: nothing here (the executor has no undefined
    values)."""
    return False


def frame_low(ins, st_low, k):
    """The lowest offset of the frame that the access at k by ins may use,
    given the stack pointer's offset st_low: stwu stores the back chain at
    the new stack pointer as it makes the frame."""
    if ins.name == "stwu" and ins.f["ra"] == SP:
        return k
    return st_low
