# SPDX-License-Identifier: BSD-3-Clause
"""The object of _strtok_r, run symbolically from its entry to its return
and held, on every path, to the behaviour description.

Every byte is a bit-vector: each byte of the set (any value but NUL) and
each byte of the string (any value).  For each set length the code runs
from the entry, for the three kinds of call (s given; s NULL and *lasts at
the string; both NULL), beside a model of the description that examines a
byte each time the code reads the next one: the model alone says what is
due.  Each conditional branch forks the path where both ways are possible;
so does each model step (the byte a delimiter, the terminator, or a token
byte).

Strings of any length are covered by induction at the head of each loop.
A path that reaches a loop head after reading a string byte stops there;
the head's state is the first such arrival's, generalised: each register,
CR field, stack byte and the model's state become expressions in fresh
values (the model's next byte F, its token's start T, the string's
contents) where the arrival's were in the string's position and bytes,
and the conditions on the set that the path had are kept (Houdini): any
part that a later arrival does not match is dropped, and the head is run
again from what is left, until every arrival matches.  Facts about the
bytes just examined (a delimiter, a token byte) are kept the same way.

Checked on every path: each access is to the string (at or below the next
byte, never past the call's end), the set (up to its NUL), *lasts (the
pointer itself) or the frame (between the stack pointer and its value at
entry, or the caller's LR save word); at the return the result, *lasts
(stored or not) and the string's writes are the model's, and r1, r2,
r13-r31, CR2-CR4 and the return address are as at entry.  The regions are
taken to be disjoint, as a caller's string, set, saved position and stack
are.
"""
import argparse
import os
import sys
import time

import z3

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import ppc32  # noqa: E402
from ppc32 import bv  # noqa: E402

NAME = "_strtok_r"
NONVOLATILE = [2] + list(range(13, 32))
MAX_STEPS = 4000           # instructions per path segment
LOW, HIGH = 0x10000, 0xf0000000


# The model's phases: skipping delimiters, scanning a token, and the
# outcomes (only delimiters then the terminator; a token ended by the
# terminator; a token ended by a delimiter; a continuing call with *lasts
# NULL).
PHASES = ("skip", "scan", "nul", "end", "delim", "none")


def due(p):
    """(result, the value *lasts is left with or None, the address written
    or None) of a decided call."""
    if p.phase == "delim":
        return p.T, p.F, z3.simplify(p.F - bv(1))
    return {"nul": (bv(0), bv(0), None), "end": (p.T, bv(0), None),
            "none": (bv(0), None, None)}[p.phase]


class Failure(Exception):
    """The code does not do what is due on some path."""

    def __init__(self, what, ins=None, witness=None):
        super().__init__(what)
        self.what, self.ins, self.witness = what, ins, witness


def in_range(p):
    return z3.And(z3.UGE(p, bv(LOW)), z3.ULT(p, bv(HIGH)))


class Inputs:
    """The call's symbolic inputs for a set of L bytes."""

    def __init__(self, length):
        self.length = length
        self.s, self.delim, self.lasts = (z3.BitVec(n, 32) for n in ("s", "delim", "lasts"))
        self.lasts0 = z3.BitVec("lasts0", 32)        # *lasts at entry
        self.sp = z3.BitVec("sp", 32)
        self.lr = z3.BitVec("lr", 32)
        self.ctr = z3.BitVec("ctr", 32)
        self.gpr = [z3.BitVec(f"r{i}", 32) for i in range(32)]
        self.gpr[1], self.gpr[3], self.gpr[4], self.gpr[5] = self.sp, self.s, self.delim, self.lasts
        self.cr = [z3.BitVec(f"cr{i}", 4) for i in range(8)]
        self.so, self.ca = z3.BitVec("so", 1), z3.BitVec("ca", 1)
        self.d = [z3.BitVec(f"d{i}", 8) for i in range(length)]
        self.string = z3.Array("str", z3.BitVecSort(32), z3.BitVecSort(8))
        # What only the string's position or bytes make: the rest is
        # stable, the same at every loop head.
        self.moving = {"s", "lasts0", "str"}
        self.assume = [x != 0 for x in self.d] + [
            self.sp & 15 == 0, in_range(self.sp), in_range(self.delim), in_range(self.lasts),
            z3.Or(in_range(self.s), self.s == 0), z3.Or(in_range(self.lasts0), self.lasts0 == 0)]

    def in_set(self, c):
        return z3.Or([c == x for x in self.d]) if self.d else z3.BoolVal(False)


def free_names(e, cache):
    """The names of the constants that e is made of."""
    key = e.get_id()
    got = cache.get(key)
    if got is not None:
        return got[1]
    if z3.is_const(e) and e.decl().kind() == z3.Z3_OP_UNINTERPRETED:
        names = frozenset([e.decl().name()])
    else:
        names = frozenset().union(*(free_names(a, cache) for a in e.children())) \
            if e.num_args() else frozenset()
    # The expression is kept with its names: an id is reused once the
    # expression it named is freed.
    cache[key] = (e, names)
    return names


class Path:
    """One path's machine state, memory and model."""

    def __init__(self):
        self.pc = None
        self.st = None
        self.stack = {}            # offset from sp at entry -> byte
        self.lasts_bytes = None    # *lasts, four bytes
        self.lasts_written = 0     # stores to *lasts
        self.string = None         # the string's bytes (an array)
        self.writes = []           # (address, byte) written to the string
        self.phase = None          # one of PHASES
        self.F = self.T = None     # the next byte, the token's first
        self.known = [None, None, None]   # what the bytes at F-1, F-2, F-3 were
        self.conds = []
        self.pending = None        # a string byte read at F, for the model to examine
        self.read_new = False      # whether this segment has read a string byte
        self.root = None           # the name of the symbol F was reached from
        self.source = None
        self.steps = 0

    def fork(self):
        p = Path.__new__(Path)
        p.__dict__.update(self.__dict__)
        p.st = self.st.copy()
        p.stack = dict(self.stack)
        p.writes = list(self.writes)
        p.known = list(self.known)
        p.conds = list(self.conds)
        return p


class Head:
    def __init__(self, pc, phase):
        self.pc, self.phase = pc, phase
        self.tag = tag = f"{pc:x}{phase}"
        self.F, self.T = z3.BitVec(f"F@{tag}", 32), z3.BitVec(f"T@{tag}", 32)
        self.string = z3.Array(f"str@{tag}", z3.BitVecSort(32), z3.BitVecSort(8))
        self.templates = None      # location -> what it may be, in the head's values
        self.conds = None          # conditions on the string that may hold
        self.facts = None          # k -> "d" or "t": the byte at F-k
        self.stable = []           # the arrivals' conditions on the set, each a conjunction
        self.lasts_written = None
        self.dirty = True
        self.runs = 0


class Prover:
    def __init__(self, code, entry, length):
        self.code, self.entry = code, entry
        self.inp = Inputs(length)
        self.heads_at = loop_heads(code, entry)
        self.heads = {}             # (pc, phase) -> Head
        self.heads_by_tag = {}
        self.arrivals = []          # (source, head pc, path)
        self.failures = {}          # source -> failures of its last run
        self.max_steps = MAX_STEPS
        self.solver = z3.SolverFor("QF_ABV")
        self.solver.add(*self.inp.assume)
        self.cache = {}
        self.paths = 0
        self.frame = 0
        self.forms = set()
        self.reached = set()

    # -- the solver on the current path -----------------------------------

    def feasible(self, cond):
        self.solver.push()
        self.solver.add(cond)
        r = self.solver.check()
        self.solver.pop()
        if r == z3.unknown:
            raise Failure(f"the solver gave up: {self.solver.reason_unknown()}")
        return r == z3.sat

    def holds(self, cond):
        return not self.feasible(z3.Not(cond))

    def witness(self, cond):
        """A model of the path with cond, for a counterexample."""
        self.solver.push()
        self.solver.add(cond)
        r = self.solver.check()
        m = self.solver.model() if r == z3.sat else None
        self.solver.pop()
        return m

    def stable(self, e):
        names = free_names(e, self.cache)
        return not any(n in self.inp.moving or "@" in n for n in names)

    # -- memory -----------------------------------------------------------

    def offset(self, addr, base):
        k = z3.simplify(addr - base)
        if z3.is_bv_value(k):
            return k.as_signed_long()
        return None

    def solved_offset(self, v, base):
        """The one constant that v - base is on the path, if there is one
        (a small one: an offset into an object)."""
        k = self.offset(v, base)
        if k is not None:
            return k
        m = self.witness(z3.BoolVal(True))
        k = m.eval(v - base, model_completion=True).as_signed_long()
        return k if abs(k) < 1 << 16 and self.holds(v - base == bv(k)) else None

    def classify(self, p, ins, addr, size):
        bases = [("string", p.F)] if p.F is not None else []
        bases += [("set", self.inp.delim), ("lasts", self.inp.lasts), ("stack", self.inp.sp)]
        # Plain from its form, or else the one offset the path allows.
        for find in (self.offset, self.solved_offset):
            for kind, base in bases:
                k = find(addr, base)
                if k is not None:
                    return kind, k
        raise Failure(f"an access of {size} bytes to no object of the call", ins)

    def frame_check(self, p, ins, k, size):
        low = self.offset(p.st.gpr[1], self.inp.sp)
        if low is None:
            raise Failure("the stack pointer is not a fixed offset from its entry value", ins)
        if ins.name == "stwu" and ins.f["ra"] == 1:
            low = k         # the frame's back chain, stored as it is made
        self.frame = max(self.frame, -low)
        if not (low <= k and k + size <= 0 or 4 <= k and k + size <= 8):
            raise Failure(f"an access at {k} from the entry stack pointer, outside the frame"
                          f" ({low} to 0) and the caller's LR save word", ins)

    def load(self, p, ins, addr, size):
        kind, k = self.classify(p, ins, addr, size)
        out = []
        for i in range(size):
            if kind == "string":
                if p.phase not in ("skip", "scan"):
                    raise Failure("a string byte read after the call's outcome is decided", ins)
                if k + i == 0:
                    if p.pending is not None:
                        raise Failure("two string bytes read by one instruction", ins)
                    b = z3.simplify(z3.Select(p.string, p.F))
                    p.pending = (b, p.F)
                elif k + i < 0:
                    if -(k + i) > 3 or p.known[-(k + i) - 1] is None:
                        raise Failure(f"a string byte read at {k + i} from the next one, "
                                      "not known to be within the string", ins)
                    b = z3.simplify(z3.Select(p.string, p.F + bv(k + i)))
                else:
                    raise Failure(f"a string byte read {k + i} ahead of the next one", ins)
            elif kind == "set":
                if not 0 <= k + i <= self.inp.length:
                    raise Failure(f"a read of the set at offset {k + i}, outside it and its NUL",
                                  ins)
                b = self.inp.d[k + i] if k + i < self.inp.length else bv(0, 8)
            elif kind == "lasts":
                # Only a continuing call reads the saved position, and
                # only before it reads the string.
                if p.source[0] != "entry" or p.source[1] == KINDS[0] or p.read_new:
                    raise Failure("*lasts read where the call must not read it", ins)
                if not 0 <= k + i < 4:
                    raise Failure(f"a read at {k + i} from lasts, outside *lasts", ins)
                b = p.lasts_bytes[k + i]
            else:
                self.frame_check(p, ins, k + i, 1)
                b = p.stack.get(k + i)
                if b is None:
                    b = z3.BitVec(f"frame{k + i}@{ins.pc:x}", 8)
            out.append(b)
        return z3.simplify(z3.Concat(*out)) if size > 1 else out[0]

    def store(self, p, ins, addr, size, value):
        kind, k = self.classify(p, ins, addr, size)
        parts = [z3.simplify(z3.Extract(8 * (size - i) - 1, 8 * (size - i - 1), value))
                 for i in range(size)]
        if kind == "string":
            for i, b in enumerate(parts):
                a = z3.simplify(p.F + bv(k + i))
                p.writes.append((a, b, ins))
                p.string = z3.Store(p.string, a, b)
        elif kind == "set":
            raise Failure("a write to the set", ins)
        elif kind == "lasts":
            if k != 0 or size != 4:
                raise Failure(f"a write of {size} bytes at {k} from lasts, not *lasts whole", ins)
            p.lasts_bytes = parts
            p.lasts_written += 1
        else:
            self.frame_check(p, ins, k, size)
            for i, b in enumerate(parts):
                p.stack[k + i] = b

    # -- the model ----------------------------------------------------------

    def model_steps(self, p):
        """The ways the model can take the byte just read."""
        c, at = p.pending
        p.pending = None
        member = self.inp.in_set(c)
        nxt = z3.simplify(at + bv(1))
        token = z3.And(c != 0, z3.Not(member))
        if p.phase == "skip":
            ways = [(member, "skip", None, "d"), (c == 0, "nul", None, "z"),
                    (token, "scan", at, "t")]
        else:
            ways = [(c == 0, "end", p.T, "z"), (member, "delim", p.T, "d"),
                    (token, "scan", p.T, "t")]
        out = []
        for cond, phase, tok, cls in ways:
            q = p.fork()
            q.conds.append(cond)
            q.phase, q.T, q.F = phase, tok, nxt
            q.known = [cls] + q.known[:2]
            q.read_new = True
            out.append((cond, q))
        return out

    # -- running ----------------------------------------------------------

    def run(self, p):
        """Runs p to every return or loop head it can reach; a failure ends
        the path, and is kept with the root or head the path came from."""
        try:
            self.walk(p)
        except Failure as e:
            if e.witness is None and e.ins is not None:
                e.witness = self.witness(z3.BoolVal(True))
            e.source, e.path, e.prover = p.source, p, self
            self.failures.setdefault(p.source, []).append(e)

    def walk(self, p):
        while True:
            p.steps += 1
            if p.steps > self.max_steps:
                raise Failure(f"no loop head nor return within {self.max_steps} instructions",
                              self.decode(p.pc))
            if p.pc in self.heads_at and p.read_new:
                self.arrivals.append((p.source, p.pc, p))
                return
            ins = self.decode(p.pc)
            self.forms.add(ins.form)
            self.reached.add(p.pc)
            mem = _Bound(self, p)
            try:
                flow = ppc32.execute(ins, p.st, mem)
            except ppc32.Unknown as e:
                raise Failure(str(e), ins)
            if p.pending is not None:
                for cond, q in self.model_steps(p):
                    if self.fork_on(cond):
                        try:
                            self.go(q, ins, flow)
                        finally:
                            self.solver.pop()
                return
            if not self.go(p, ins, flow, inline=True):
                return

    def fork_on(self, cond):
        cond = z3.simplify(cond)
        if z3.is_false(cond):
            return False
        self.solver.push()
        self.solver.add(cond)
        if z3.is_true(cond):
            return True
        r = self.solver.check()
        if r == z3.unknown:
            raise Failure(f"the solver gave up: {self.solver.reason_unknown()}")
        if r != z3.sat:
            self.solver.pop()
            return False
        return True

    def go(self, p, ins, flow, inline=False):
        """Follows flow from ins; returns whether p goes on (inline) after
        its other ways were run."""
        if flow is None:
            p.pc = ins.pc + 4
        elif flow[0] == "jump":
            p.pc = flow[1]
        elif flow[0] == "branch":
            cond = flow[1]
            if z3.is_true(cond) or z3.is_false(cond):
                p.pc = flow[2] if z3.is_true(cond) else ins.pc + 4
            else:
                for c, to in ((cond, flow[2]), (z3.Not(cond), ins.pc + 4)):
                    if self.fork_on(c):
                        q = p.fork()
                        q.conds.append(c)
                        q.pc = to
                        try:
                            self.run(q)
                        finally:
                            self.solver.pop()
                return False
        else:
            _, cond, target = flow
            if cond is None:
                self.exit(p, ins, target)
                return False
            for c, ret in ((cond, True), (z3.Not(cond), False)):
                if self.fork_on(c):
                    q = p.fork()
                    q.conds.append(c)
                    try:
                        if ret:
                            self.exit(q, ins, target)
                        else:
                            q.pc = ins.pc + 4
                            self.run(q)
                    finally:
                        self.solver.pop()
            return False
        if not inline:
            self.run(p)
            return False
        return True

    def decode(self, pc):
        if pc not in self.code:
            raise Failure(f"a jump to {pc:#x}, outside the function")
        try:
            return ppc32.decode(pc, self.code[pc])
        except ppc32.Unknown as e:
            raise Failure(f"an instruction the executor does not know: {e}")

    # -- the return ---------------------------------------------------------

    def exit(self, p, ins, target):
        self.paths += 1
        inp = self.inp
        saved = [(target, inp.lr, "the return address")]
        saved += [(p.st.gpr[r], inp.gpr[r], f"r{r}") for r in [1] + NONVOLATILE]
        saved += [(p.st.cr[f], inp.cr[f], f"cr{f}") for f in (2, 3, 4)]
        for got, want, what in saved:
            self.check(p, got == want, f"{what} not restored at the return", ins)
        if p.phase == "scan" and not inp.d:
            # With no delimiter the token runs to the terminator, whatever
            # the bytes not read.
            p.phase = "end"
        if p.phase in ("skip", "scan"):
            raise Failure("a return before the bytes read decide the call", ins,
                          self.witness(z3.BoolVal(True)))
        result, lasts, written = due(p)
        self.check(p, p.st.gpr[3] == result, "the result is not the one due", ins)
        if lasts is None:
            if p.lasts_written:
                raise Failure("*lasts written where it must be left alone", ins,
                              self.witness(z3.BoolVal(True)))
        else:
            if p.lasts_written != 1:
                raise Failure(f"*lasts stored {p.lasts_written} times, not once", ins,
                              self.witness(z3.BoolVal(True)))
            self.check(p, z3.Concat(*p.lasts_bytes) == lasts, "*lasts is not the value due", ins)
        if written is None:
            if p.writes:
                raise Failure("a string byte written where none is due", p.writes[0][2],
                              self.witness(z3.BoolVal(True)))
        else:
            if len(p.writes) != 1:
                raise Failure(f"{len(p.writes)} string writes where one is due",
                              p.writes[0][2] if p.writes else ins,
                              self.witness(z3.BoolVal(True)))
            a, b, w = p.writes[0]
            self.check(p, z3.And(a == written, b == 0), "the write is not NUL over the delimiter",
                       w)

    def check(self, p, cond, what, ins):
        m = self.witness(z3.Not(cond))
        if m is not None:
            raise Failure(what, ins, m)

    # -- the entry and the loop heads ---------------------------------------

    def roots(self):
        inp = self.inp
        kinds = [
            ("s given", inp.s != 0, "skip", inp.s, "s"),
            ("s NULL, *lasts at the string", z3.And(inp.s == 0, inp.lasts0 != 0), "skip",
             inp.lasts0, "lasts0"),
            ("s NULL, *lasts NULL", z3.And(inp.s == 0, inp.lasts0 == 0), "none", None, None),
        ]
        for kind, cond, phase, start, root in kinds:
            p = Path()
            p.pc = self.entry
            p.st = ppc32.State(inp.gpr, inp.cr, inp.so, inp.ca, inp.lr, inp.ctr)
            p.lasts_bytes = [z3.simplify(z3.Extract(31 - 8 * i, 24 - 8 * i, inp.lasts0))
                             for i in range(4)]
            p.string = inp.string
            p.phase, p.F, p.root, p.source = phase, start, root, ("entry", kind)
            p.conds = [cond]
            yield kind, cond, p

    def locations(self, p):
        locs = {("r", i): p.st.gpr[i] for i in range(32)}
        locs.update({("cr", i): p.st.cr[i] for i in range(8)})
        locs.update({("so",): p.st.so, ("ca",): p.st.ca, ("lr",): p.st.lr, ("ctr",): p.st.ctr})
        locs.update({("frame", k): b for k, b in p.stack.items()})
        locs.update({("lasts", i): b for i, b in enumerate(p.lasts_bytes)})
        return locs

    def substitution(self, h, p):
        """What turns an arrival's values into the head's: its root (the
        symbol its F was reached from) moved to F, its string the head's."""
        sym = p.root
        n = self.offset(p.F, self.symbol(sym))
        if n is None:
            return None
        subs = [(self.symbol(sym), z3.simplify(h.F - bv(n)))]
        subs.append((self.string_of(sym), h.string))
        if sym.startswith("F@") and p.T is not None:
            g = self.head_named(sym)
            if g.phase != "skip":
                subs.append((g.T, h.T))
        return subs

    def symbol(self, name):
        if name == "s":
            return self.inp.s
        if name == "lasts0":
            return self.inp.lasts0
        return self.head_named(name).F

    def head_named(self, name):
        return self.heads_by_tag[name.split("@")[1]]

    def string_of(self, name):
        return self.inp.string if not name.startswith("F@") else self.head_named(name).string

    def candidates(self, h, p, v):
        """What v may be at the head, in the head's values: itself where it
        is stable, else an offset from the next byte or from the token's
        first, or the arrival's expression with its position moved."""
        if self.stable(v):
            return [v]
        out = []
        for base, head_base in ((p.F, h.F), (p.T, h.T)):
            if base is not None and v.size() == 32:
                k = self.solved_offset(v, base)
                if k is not None:
                    out.append(z3.simplify(head_base + bv(k)))
        subs = self.substitution(h, p)
        if subs is not None:
            t = z3.simplify(z3.substitute(v, *subs))
            names = free_names(t, self.cache)
            if not any((n in self.inp.moving or "@" in n) and not n.endswith("@" + h.tag)
                       for n in names) and not any(z3.eq(t, o) for o in out):
                out.append(t)
        return out

    def instance(self, h, p, t):
        if self.stable(t):
            return t
        subs = [(h.F, p.F), (h.string, p.string)]
        if p.T is not None:
            subs.append((h.T, p.T))
        return z3.simplify(z3.substitute(t, *subs))

    def moved_conditions(self, h, p):
        """The arrival's conditions on the string, in the head's values."""
        subs = self.substitution(h, p)
        out = []
        for c in p.conds:
            if subs is None or self.stable(c):
                continue
            t = z3.simplify(z3.substitute(c, *subs))
            names = free_names(t, self.cache)
            if not any((n in self.inp.moving or "@" in n) and not n.endswith("@" + h.tag)
                       for n in names):
                out.append(t)
        return out

    def stable_part(self, p):
        return z3.And([c for c in p.conds if self.stable(c)])

    def fail_arrival(self, p, what, ins):
        """Keeps a failure found at an arrival, as run() keeps one found on
        the way; the head is left as it was."""
        self.solver.push()
        self.solver.add(*p.conds)
        e = Failure(what, ins, self.witness(z3.BoolVal(True)))
        self.solver.pop()
        e.source, e.path, e.prover = p.source, p, self
        self.failures.setdefault(p.source, []).append(e)
        return False

    def absorb(self, pc, p):
        """Matches an arrival against its head, dropping from the head what
        the arrival does not match; returns whether the head changed."""
        h = self.heads.get((pc, p.phase))
        if h is None:
            h = self.heads[(pc, p.phase)] = Head(pc, p.phase)
            self.heads_by_tag[h.tag] = h
        if p.writes:
            return self.fail_arrival(p, f"a string byte written before the loop head at {pc:#x}",
                                     p.writes[0][2])
        if h.lasts_written is not None and h.lasts_written != p.lasts_written:
            return self.fail_arrival(p, f"the loop head at {pc:#x} reached with *lasts stored"
                                     f" {p.lasts_written} and {h.lasts_written} times", None)
        changed = False
        locs = self.locations(p)
        self.solver.push()
        self.solver.add(*p.conds)
        if h.templates is None:
            h.templates = {loc: self.candidates(h, p, v) for loc, v in locs.items()}
            h.conds = self.moved_conditions(h, p)
            h.facts = {k + 1: cls for k, cls in enumerate(p.known) if cls is not None}
            h.lasts_written = p.lasts_written
            changed = True
        for loc, cands in h.templates.items():
            v = locs.get(loc)
            keep = []
            for t in cands:
                if v is not None:
                    inst = self.instance(h, p, t)
                    if z3.eq(v, inst) or self.holds(v == inst):
                        keep.append(t)
                        continue
            if len(keep) != len(cands):
                h.templates[loc] = keep
                changed = True
        keep = [t for t in h.conds if self.holds(self.instance(h, p, t))]
        if len(keep) != len(h.conds):
            h.conds = keep
            changed = True
        for k in list(h.facts):
            if p.known[k - 1] != h.facts[k]:
                del h.facts[k]
                changed = True
        part = self.stable_part(p)
        if not any(z3.eq(part, s) for s in h.stable):
            if not h.stable or self.feasible(z3.Not(z3.Or(h.stable))):
                h.stable.append(part)
                changed = True
        self.solver.pop()
        return changed

    def head_path(self, h):
        """A path at the head in its generalised state."""
        p = Path()
        p.pc = h.pc
        inp = self.inp
        tag = h.tag
        conds = [z3.Or(h.stable), in_range(h.F)]

        def value(loc, bits):
            cands = h.templates.get(loc) or []
            v = cands[0] if cands else z3.BitVec(f"{'_'.join(map(str, loc))}@{tag}", bits)
            conds.extend(v == t for t in cands[1:])
            return v

        p.st = ppc32.State([value(("r", i), 32) for i in range(32)],
                           [value(("cr", i), 4) for i in range(8)],
                           value(("so",), 1), value(("ca",), 1), value(("lr",), 32),
                           value(("ctr",), 32))
        p.stack = {loc[1]: value(loc, 8) for loc in h.templates if loc[0] == "frame"}
        p.lasts_bytes = [value(("lasts", i), 8) for i in range(4)]
        p.lasts_written = h.lasts_written
        p.string = h.string
        p.phase, p.F = h.phase, h.F
        p.T = h.T if h.phase != "skip" else None
        p.known = [h.facts.get(k) for k in (1, 2, 3)]
        p.root, p.source = f"F@{tag}", ("head", h.tag)
        if p.T is not None:
            conds.append(in_range(h.T))
        conds += h.conds
        for k, cls in h.facts.items():
            b = z3.Select(h.string, h.F - bv(k))
            conds.append({"d": inp.in_set(b), "z": b == 0,
                          "t": z3.And(b != 0, z3.Not(inp.in_set(b)))}[cls])
        p.conds = conds
        return p

    def explore(self, p, cond):
        self.failures[p.source] = []
        self.solver.push()
        self.solver.add(cond)
        try:
            self.run(p)
        finally:
            self.solver.pop()

    def fix(self, kind, set_bytes, string_bytes):
        """Makes the inputs one concrete call: the set, the string at a
        fixed place (or *lasts at it), and no loop head cut, so that the
        call runs to its return as the code runs it."""
        inp = self.inp
        base = bv(0x10000)
        fixed = [x == bv(v, 8) for x, v in zip(inp.d, set_bytes)]
        fixed += [z3.Select(inp.string, base + bv(i)) == bv(b, 8)
                  for i, b in enumerate(string_bytes)]
        fixed += [inp.s == (base if kind == 0 else bv(0)),
                  inp.lasts0 == (base if kind == 1 else bv(0))]
        self.solver.add(*fixed)
        self.heads_at = set()
        self.max_steps = 400 * (len(string_bytes) + 2) * (len(set_bytes) + 2)

    def prove(self):
        """Runs every root, then every head whose state changed, until every
        arrival matches its head: then each head's state holds whenever the
        code reaches it.  The failures are those of the last run from each
        root and head, the runs made from states that hold."""
        for kind, cond, p in self.roots():
            self.explore(p, cond)
        while True:
            pending, self.arrivals = self.arrivals, []
            for _, pc, p in pending:
                if self.absorb(pc, p):
                    self.heads[(pc, p.phase)].dirty = True
            dirty = [h for h in self.heads.values() if h.dirty]
            if not dirty:
                break
            for h in dirty:
                h.dirty = False
                h.runs += 1
                p = self.head_path(h)
                self.explore(p, z3.And(p.conds))
        return [f for fs in self.failures.values() for f in fs]


class _Bound:
    """The memory interface of ppc32.execute, on one path."""

    def __init__(self, prover, path):
        self.prover, self.path = prover, path

    def load(self, ins, addr, size):
        return self.prover.load(self.path, ins, addr, size)

    def store(self, ins, addr, size, value):
        self.prover.store(self.path, ins, addr, size, value)


def loop_heads(code, entry):
    """The targets of the back edges of a depth-first walk from entry."""
    succ = {}
    for pc, w in code.items():
        try:
            ins = ppc32.decode(pc, w)
        except ppc32.Unknown:
            succ[pc] = []
            continue
        f = ins.f
        base = ins.name.rstrip(".")
        if base == "b":
            succ[pc] = [f["target"]]
        elif base == "bc":
            succ[pc] = [f["target"], pc + 4]
        elif base in ("bclr", "bcctr"):
            succ[pc] = [] if f["bo"] & 0x14 == 0x14 else [pc + 4]
        else:
            succ[pc] = [pc + 4]
    heads, state = set(), {}
    stack = [(entry, iter(succ.get(entry, [])))]
    state[entry] = 1
    while stack:
        pc, it = stack[-1]
        nxt = next(it, None)
        if nxt is None:
            state[pc] = 2
            stack.pop()
            continue
        if state.get(nxt) == 1:
            heads.add(nxt)
        elif nxt not in state:
            state[nxt] = 1
            stack.append((nxt, iter(succ.get(nxt, []))))
    return heads


def prove_length(args):
    """Proves one set length: its figures, and its failures as text."""
    path, length = args
    code, entry = load(path)
    t = time.monotonic()
    pr = Prover(code, entry, length)
    failures = pr.prove()
    heads = sorted(pr.heads.values(), key=lambda h: (h.pc, h.phase))
    out = []
    for f in failures[:1]:
        where = f"from the loop head at {f.path.pc:#x}" if f.source[0] == "head" else \
            f"from the entry, {f.source[1]}"
        cx = counterexample(code, entry, f, length)
        out.append(f"{f.what} at {f.ins} ({where}); " +
                   (f"replayed: {cx}" if cx else "no concrete call found that shows it"))
    return {"length": length, "seconds": time.monotonic() - t, "paths": pr.paths,
            "heads": len(heads), "runs": sum(h.runs for h in heads), "frame": pr.frame,
            "forms": sorted(pr.forms), "reached": sorted(pr.reached), "failures": out,
            "size": 4 * len(code)}


def load(path):
    data = open(path, "rb").read()
    members = ppc32.archive_members(data) if data.startswith(b"!<arch>") else [(path, data)]
    for name, body in members:
        obj = ppc32.Elf32(body)
        if any(s[0] == NAME and s[3] != 0 for s in obj.symbols()):
            return ppc32.function_code(obj, NAME)
    sys.exit(f"prove: no member of {path} defines {NAME}")


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("object", help="the static archive (or object) that defines _strtok_r")
    ap.add_argument("--lengths", default="0-17", help="set lengths, FROM-TO (default 0-17)")
    ap.add_argument("--jobs", type=int, default=2)
    ap.add_argument("--expect-failure", action="store_true",
                    help="succeed only where some length fails, with a replayable call")
    args = ap.parse_args()
    lo, hi = (int(x) for x in args.lengths.split("-"))
    start = time.monotonic()
    work = [(args.object, n) for n in range(lo, hi + 1)]
    failed, replayed, reached, size = 0, 0, set(), 0
    from concurrent.futures import ProcessPoolExecutor
    with ProcessPoolExecutor(max_workers=args.jobs) as ex:
        # As many lengths in hand as there are jobs, taken in order, so
        # that a refutation stops the run soon.
        todo, running = list(work), []
        while todo or running:
            while todo and len(running) < args.jobs and not (args.expect_failure and replayed):
                running.append(ex.submit(prove_length, todo.pop(0)))
            if not running:
                break
            r = running.pop(0).result()
            status = "FAILED" if r["failures"] else "proved"
            print(f"{status} set of {r['length']:2} bytes: {r['heads']} loop heads"
                  f" ({r['runs']} runs), {r['paths']} returns, frame {r['frame']} bytes,"
                  f" {r['seconds']:.1f} s", flush=True)
            for f in r["failures"]:
                print(f"    {f}", flush=True)
                failed += 1
                replayed += "replayed:" in f
            reached |= set(r["reached"])
            size = r["size"]
    took = time.monotonic() - start
    if failed:
        print(f"{args.object}: refuted at {failed} of the set lengths tried; {took:.1f} s")
    else:
        print(f"{args.object}: set lengths {lo} to {hi}, strings of any length (induction at"
              f" the loop heads); {len(reached)} of {size // 4} instructions reached; {took:.1f} s")
    if args.expect_failure:
        ok = replayed > 0
        print("refuted, with a call that shows it" if ok else "NOT refuted with a replayable call")
    else:
        ok = failed == 0
        print("proved" if ok else f"FAILED at {failed} set lengths")
    sys.exit(0 if ok else 1)


KINDS = ("s given", "s NULL, *lasts at the string", "s NULL, *lasts NULL")


def expected(kind, delim, string):
    """What the behaviour description gives for the call: (result, *lasts,
    written), each an offset into the string or None; *lasts "unstored"
    where it is left alone."""
    if kind == 2:
        return None, "unstored", None
    i = 0
    while string[i] != 0 and string[i] in delim:
        i += 1
    if string[i] == 0:
        return None, None, None
    tok = i
    i += 1
    while string[i] != 0 and string[i] not in delim:
        i += 1
    if string[i] == 0:
        return tok, None, None
    return tok, i + 1, i


def replay(code, entry, kind, delim, string):
    """Runs one concrete call through the code; returns its failure or None."""
    pr = Prover(code, entry, len(delim))
    pr.fix(kind, delim, string)
    for k, cond, p in pr.roots():
        if k == KINDS[kind]:
            pr.explore(p, cond)
    fails = [f for fs in pr.failures.values() for f in fs]
    return fails[0] if fails else None


def calls_from(failure, length):
    """Concrete calls that may show a failure: read off its witness, with
    the bytes before a loop head's next byte made up to fit its state."""
    m, p = failure.witness, failure.path
    if m is None or p is None:
        return
    val = lambda e: m.eval(e, model_completion=True).as_long()  # noqa: E731
    delim = [val(z3.BitVec(f"d{i}", 8)) for i in range(length)]
    src, _ = p.source
    # The string as the call found it, before the failing path wrote it.
    string = failure.prover.inp.string if src == "entry" else \
        failure.prover.head_named("F@" + p.source[1]).string
    tail = lambda F: [val(z3.Select(string, F + bv(i))) for i in range(8)]  # noqa: E731
    if src == "entry":
        kind = KINDS.index(p.source[1])
        if kind == 2:
            yield kind, delim, [0]
            return
        start = z3.BitVec("s" if kind == 0 else "lasts0", 32)
        yield kind, delim, tail(start) + [0]
        return
    h = failure.prover.head_named("F@" + p.source[1])
    F = h.F
    before = []
    for k in (1, 2, 3):
        cls = h.facts.get(k)
        if cls is None:
            break
        before.insert(0, val(z3.Select(h.string, F - bv(k))))
    token = [b for b in range(1, 256) if b not in delim][:1] or [1]
    fill = [] if h.phase == "skip" else token
    for extra in (0, 1, 2, 4):
        for kind in (0, 1):
            yield kind, delim, fill * (1 if fill else 0) + fill * extra + before + tail(F) + [0]


def show(b):
    return '"' + "".join(chr(c) if 32 <= c < 127 and chr(c) not in '"\\' else f"\\x{c:02x}"
                         for c in b) + '"'


def counterexample(code, entry, failure, length):
    """The failure as a call a person can replay, or None."""
    for kind, delim, string in calls_from(failure, length):
        string = string[:string.index(0) + 1]
        f = replay(code, entry, kind, delim, string)
        if f is None:
            continue
        due = expected(kind, delim, string)
        got = outcome(f)
        return (f"{KINDS[kind]}: strtok_r({show(string[:-1])}, {show(delim)}): {f.what}"
                f" at {f.ins}; due: {describe(due)}; the code: {describe(got)}")
    return None


def outcome(f):
    """What the code gave on a concrete failing path, as offsets."""
    p, m = f.path, f.witness
    base = 0x10000
    if m is None or p is None:
        return None
    val = lambda e: m.eval(e, model_completion=True).as_long()  # noqa: E731
    r3 = val(p.st.gpr[3])
    lasts = val(z3.Concat(*p.lasts_bytes)) if p.lasts_written else "unstored"
    wr = [(val(a) - base, val(b)) for a, b, _ in p.writes]
    off = lambda v: None if v == 0 else v - base  # noqa: E731
    return off(r3), lasts if lasts == "unstored" else off(lasts), wr


def describe(o):
    if o is None:
        return "unknown"
    tok, lasts, wr = o
    t = "NULL" if tok is None else f"the token at {tok}"
    la = "*lasts left alone" if lasts == "unstored" else \
        ("*lasts NULL" if lasts is None else f"*lasts at {lasts}")
    if isinstance(wr, list):
        w = "no write" if not wr else ", ".join(f"{v:#04x} written at {a}" for a, v in wr)
    else:
        w = "no write" if wr is None else f"NUL written at {wr}"
    return f"{t}, {la}, {w}"


if __name__ == "__main__":
    main()
