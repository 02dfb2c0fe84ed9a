# SPDX-License-Identifier: BSD-3-Clause
"""The object of _strtok_r, run symbolically from its entry to its return
and held, on every path, to the behaviour description.

Every byte is a bit-vector: each byte of the set (any value but NUL) and
each byte of the string (any value).  The code runs from the entry of each
of the object's names (_strtok_r, global; strtok_r, weak at its address,
as the symbol table must say), following branches anywhere in its
section, for the three kinds of call (s given; s NULL and *lasts at the
string; both NULL), beside a model of the description that examines a
byte each time the code reads the next one: the model alone says what is
due.  Each conditional branch forks the path where both ways are possible;
so does each model step (the byte a delimiter, the terminator, or a token
byte).  The instruction set is isa, the module (ppc32.py, x86_64.py) whose
ELF class the object has.

Set lengths: each from 0 to 16 on its own, and every length from 17 on in
one run, whose set's bytes past the first 17 (the tail) are read as the
code reads them, each the NUL or not; a byte is in the set where M(Q, c),
an uninterpreted function of which each tail byte read tells one step.

Strings of any length are covered by induction at the head of each loop.
A path that reaches a loop head after reading a string byte (or, round a
loop, after reading the set's tail) stops there; the head's state is the
first such arrival's, generalised: each register, flag, stack byte
and the model's state become expressions in fresh values (the model's
next byte F, its token's start T, the call's start A, the tail's
positions G and H, the string's contents) where the arrival's were in the
string's position and bytes, and the conditions the path had are kept
(Houdini): any part that a later arrival does not match is dropped, and
the head is run again from what is left, until every arrival matches.
Facts about the bytes just examined (a delimiter, a token byte) are kept
the same way, and facts on every byte (a probe) for the set's tail.

Checked on every path: each access is to the string (at or below the next
byte, never past the call's end), the set (up to its NUL), *lasts (the
pointer itself) or the frame (between the stack pointer and its value at
entry, or the caller's area); at the return the result, *lasts (stored
or not) and the string's writes are the model's, and what the ABI has a
callee keep is as at entry.  The string, set, *lasts and stack may be
anywhere: none wraps past the top of memory, they are disjoint, the stack
pointer is aligned.
"""
import argparse
import os
import sys
import time

import z3

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import ppc32  # noqa: E402
import x86_64  # noqa: E402

NAME, ALIAS = "_strtok_r", "strtok_r"
MAX_STEPS = 4000           # instructions per path segment
TIME_LIMIT = 300           # seconds for the paths from one root or head
PROBE = "probe"
ISAS = (ppc32, x86_64)

# The instruction set of the object, chosen by load(); W the width of an
# address, TOP the highest.
isa, W, TOP = ppc32, 32, 0xffffffff


def use_isa(module):
    global isa, W, TOP
    isa, W, TOP = module, module.BITS, (1 << module.BITS) - 1


def bv(v, bits=None):
    """A constant, an address's width unless bits says."""
    return isa.bv(v, W if bits is None else bits)


def memory_bytes(v):
    """The bytes of v as memory holds them, from the lowest address."""
    n = v.size() // 8
    order = range(n - 1, -1, -1) if isa.BYTE_ORDER == "big" else range(n)
    return [z3.simplify(z3.Extract(8 * i + 7, 8 * i, v)) for i in order]


def memory_value(parts):
    """The value that the bytes parts (from the lowest address) make."""
    return z3.simplify(z3.Concat(*(parts if isa.BYTE_ORDER == "big" else parts[::-1])))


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
    """The code does not do what is due on some path; or, with stop set,
    the proof could not tell (the solver gave up, the time ran out)."""

    def __init__(self, what, ins=None, witness=None, stop=False):
        super().__init__(what)
        self.what, self.ins, self.witness, self.stop = what, ins, witness, stop
        self.read = None


def fits(base, size):
    """The region of size bytes at base does not wrap past the top."""
    return z3.ULE(base, bv(TOP - (size - 1)))


class Inputs:
    """The call's symbolic inputs for a set of L bytes, or, open, of L
    bytes or more: then the bytes past the first L (the tail, from Q) are
    read as the code reads them, and whether a byte is in the set is
    M(Q, c), c in the bytes from Q to the set's NUL, of which the path
    learns a step each time it reads a byte there."""

    def __init__(self, length, open_=False):
        self.length, self.open = length, open_
        self.s, self.delim, self.lasts = (z3.BitVec(n, W) for n in ("s", "delim", "lasts"))
        self.lasts0 = z3.BitVec("lasts0", W)        # *lasts at entry
        self.entry = isa.entry_state(z3.BitVec)
        g = self.entry.gpr
        g[isa.ARGS[0]], g[isa.ARGS[1]], g[isa.ARGS[2]] = self.s, self.delim, self.lasts
        self.sp = g[isa.SP]
        self.d = [z3.BitVec(f"d{i}", 8) for i in range(length)]
        self.string = z3.Array("str", z3.BitVecSort(W), z3.BitVecSort(8))
        # What only the string's position or bytes make: the rest is
        # stable, the same at every loop head.
        self.moving = {"s", "lasts0", "str"}
        # Anywhere in memory, as a caller's objects may be: none wraps past
        # the top (the string's bytes are held to it as they are read, the
        # frame's as it is used), the stack pointer aligned.
        self.tail = z3.Array("set", z3.BitVecSort(W), z3.BitVecSort(8))
        self.Q = z3.simplify(self.delim + bv(length))
        self.M = z3.Function("M", z3.BitVecSort(W), z3.BitVecSort(8), z3.BoolSort())
        # The probe: any byte, for what holds of every byte (a fact on
        # the set), taken for each string byte as it is examined.
        self.X = z3.BitVec(PROBE, 8)
        self.assume = [x != 0 for x in self.d] + [
            isa.sp_aligned(self.sp), fits(self.sp, isa.CALLER_AREA[1]),
            fits(self.delim, length + 1), fits(self.lasts, W // 8)]

    def in_set(self, c):
        known = [c == x for x in self.d]
        if self.open:
            # The NUL ends the set: it is never one of its bytes.
            known.append(z3.And(c != 0, self.M(self.Q, c)))
        return z3.Or(known) if known else z3.BoolVal(False)

    def unfold(self, a, b, x):
        """What reading b at a in the tail says of x: x is in the bytes
        from a to the NUL exactly if b is not the NUL and is x or x is in
        those from a + 1."""
        return self.M(a, x) == z3.And(b != 0, z3.Or(b == x, self.M(z3.simplify(a + bv(1)), x)))


def free_names(e, cache):
    """The names of the constants that e is made of (without recursion:
    an expression may be deep)."""
    got = cache.get(e.get_id())
    if got is not None:
        return got[1]
    todo = [(e, False)]
    while todo:
        x, ready = todo.pop()
        key = x.get_id()
        if key in cache:
            continue
        if z3.is_const(x) and x.decl().kind() == z3.Z3_OP_UNINTERPRETED:
            # The expression is kept with its names: an id is reused once
            # the expression it named is freed.
            cache[key] = (x, frozenset([x.decl().name()]))
            continue
        kids = x.children()
        if ready:
            cache[key] = (x, frozenset().union(*(cache[k.get_id()][1] for k in kids)))
        else:
            todo.append((x, True))
            todo.extend((k, False) for k in kids if k.get_id() not in cache)
    return cache[e.get_id()][1]


class Path:
    """One path's machine state, memory and model."""

    def __init__(self):
        self.pc = None
        self.prev = None           # the instruction run before pc
        self.st = None
        self.stack = {}            # offset from sp at entry -> byte
        self.lasts_bytes = None    # *lasts, its bytes from the lowest address
        self.lasts_written = 0     # stores to *lasts
        self.string = None         # the string's bytes (an array)
        self.writes = []           # (address, byte) written to the string
        self.phase = None          # one of PHASES
        self.F = self.T = None     # the next byte, the token's first
        self.A = None              # the call's start: s, or *lasts at entry
        self.known = [None, None, None]   # what the bytes at F-1, F-2, F-3 were
        self.conds = []
        self.pending = None        # a string byte read at F, for the model to examine
        self.read_new = False      # whether this segment has read a string byte
        self.root = None           # the name of the symbol F was reached from
        self.source = None
        self.exiting = None        # (instruction, target) of a return to check
        self.steps = 0
        # The set's tail (an open set): the bytes from Q to H are not its
        # NUL, and with closed the byte at H is; G is one past the last
        # byte of it read.
        self.G = self.H = None
        self.closed = False
        self.tail_pending = None   # (address, byte) of a tail byte read, for its ways
        self.seen = {}             # loop head passed in this segment -> tail reads then
        self.tail_reads = 0

    def fork(self):
        p = Path.__new__(Path)
        p.__dict__.update(self.__dict__)
        p.st = self.st.copy()
        p.stack = dict(self.stack)
        p.writes = list(self.writes)
        p.known = list(self.known)
        p.conds = list(self.conds)
        p.seen = dict(self.seen)
        return p


class Head:
    def __init__(self, key):
        pc, phase, closed, cause, hoff, prev = key
        self.key, self.pc, self.phase, self.closed, self.cause = key, pc, phase, closed, cause
        self.tag = tag = f"{pc:x}{phase}{'c' if closed else 'o'}{cause}" + \
            ("" if hoff is None else str(hoff)) + (f"_{prev:x}" if prev else "")
        self.G, self.H = z3.BitVec(f"G@{tag}", W), z3.BitVec(f"H@{tag}", W)
        self.absorbed = set()      # the locations whose accumulators' facts were made
        self.dropped = set()       # locations held undefined, not read (yet) from here
        self.acc = []              # (location, its value, a fact on every byte)
        self.seen = []             # its arrivals, for a fact made after them
        self.F, self.T = z3.BitVec(f"F@{tag}", W), z3.BitVec(f"T@{tag}", W)
        self.A = z3.BitVec(f"A@{tag}", W)
        self.string = z3.Array(f"str@{tag}", z3.BitVecSort(W), z3.BitVecSort(8))
        self.templates = None      # location -> what it may be, in the head's values
        self.conds = None          # conditions on the string that may hold
        self.facts = None          # k -> "d" or "t": the byte at F-k
        self.stable = []           # the arrivals' conditions on the set, each a conjunction
        self.lasts_written = None
        self.dirty = True
        self.runs = 0


class Prover:
    def __init__(self, code, entry, length, time_limit=TIME_LIMIT, max_steps=MAX_STEPS,
                 open_=False, seeds=None, kept=(), split=frozenset()):
        self.code, self.entry = code, entry
        # The loop heads kept apart by the instruction they are reached
        # from (ALL for every one).
        self.split = split
        # (head's place, location): read from the head, so kept there.
        self.kept = set(kept)
        # Accumulators' facts found on a run before, by head: each head
        # starts with them, so that no run of it goes without them.
        self.seeds = dict(seeds or {})
        self.new_seeds = False
        self.inp = Inputs(length, open_)
        self.heads_at = loop_heads(code, [entry])
        self.heads = {}             # (pc, phase) -> Head
        self.heads_by_tag = {}
        self.arrivals = []          # (source, head pc, path)
        self.failures = {}          # source -> failures of its last run
        self.max_steps = max_steps
        self.time_limit = time_limit
        self.solver = z3.SolverFor("QF_AUFBV")
        self.solver.add(*self.inp.assume)
        self.cache = {}
        self.paths = 0
        self.frame = 0
        self.forms = set()
        self.reached = set()
        self.pruned = set()         # (from, to): a way the solver showed is never taken

    # -- the solver on the current path -----------------------------------

    def feasible(self, cond):
        cond = z3.simplify(cond)
        if z3.is_false(cond):
            return False
        self.solver.push()
        self.solver.add(cond)
        r = self.solver.check()
        self.solver.pop()
        if r == z3.unknown:
            raise Failure(f"not proved: the solver gave up ({self.solver.reason_unknown()})",
                          stop=True)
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
        if m is None:
            return None
        k = m.eval(v - base, model_completion=True).as_signed_long()
        return k if abs(k) < 1 << 16 and self.holds(v - base == bv(k)) else None

    def classify(self, p, ins, addr, size):
        bases = [("string", p.F)] if p.F is not None else []
        bases += [("set", self.inp.delim), ("lasts", self.inp.lasts), ("stack", self.inp.sp)]
        if self.inp.open:
            bases += [("tail", p.G), ("tail", p.H)]
        # Plain from its form, or else the one offset the path allows.
        for find in (self.offset, self.solved_offset):
            for kind, base in bases:
                k = find(addr, base)
                if k is not None:
                    if kind == "tail":
                        # Its first bytes are the set's, wherever it is
                        # reached from.
                        j = self.solved_offset(addr, self.inp.delim)
                        if j is not None and j < self.inp.length:
                            return "set", j
                    return kind, k
        raise Failure(f"an access of {size} bytes to no object of the call", ins)

    def frame_check(self, p, ins, k, size, write=False):
        low = self.offset(p.st.gpr[isa.SP], self.inp.sp)
        if low is None:
            raise Failure("the stack pointer is not a fixed offset from its entry value", ins)
        # The frame's size: how far below its entry value the stack
        # pointer went, or an access below it (a red zone) reached.
        self.frame = max(self.frame, -min(low, k, 0))
        low = isa.frame_low(ins, low, k)
        lo, hi = isa.CALLER_AREA
        if not (low <= k and k + size <= 0 or lo <= k and k + size <= hi):
            raise Failure(f"an access at {k} from the entry stack pointer, outside the frame"
                          f" ({low} to 0) and the caller's area ({lo} to {hi})", ins)
        if write and k + size > 0 and not isa.CALLER_AREA_WRITES:
            raise Failure(f"a write at {k} from the entry stack pointer, to the caller's area"
                          f" ({lo} to {hi}), which the code may only read", ins)
        if k < 0:
            # The frame, like every region, does not wrap: a caller's
            # stack has room below its stack pointer.
            c = z3.UGE(self.inp.sp, bv(-k))
            p.conds.append(c)
            self.solver.add(c)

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
            elif kind == "set" and (k + i < self.inp.length or not self.inp.open):
                if not 0 <= k + i <= self.inp.length:
                    raise Failure(f"a read of the set at offset {k + i}, outside it and its NUL",
                                  ins)
                b = self.inp.d[k + i] if k + i < self.inp.length else bv(0, 8)
            elif kind in ("set", "tail"):
                if p.tail_pending is not None:
                    raise Failure("two bytes of the set's tail read by one instruction", ins)
                a = z3.simplify(addr + bv(i))
                b = z3.Select(self.inp.tail, a)
                p.tail_pending = (a, b, ins)
            elif kind == "lasts":
                # Only a continuing call reads the saved position, and
                # only before it reads the string.
                if p.source[0] != "entry" or p.source[1] == KINDS[0] or p.read_new:
                    raise Failure("*lasts read where the call must not read it", ins)
                if not 0 <= k + i < W // 8:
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
        elif kind in ("set", "tail"):
            raise Failure("a write to the set", ins)
        elif kind == "lasts":
            if k != 0 or size != W // 8:
                raise Failure(f"a write of {size} bytes at {k} from lasts, not *lasts whole", ins)
            p.lasts_bytes = parts
            p.lasts_written += 1
        else:
            self.frame_check(p, ins, k, size, write=True)
            for i, b in enumerate(parts):
                p.stack[k + i] = b

    # -- the model ----------------------------------------------------------

    def model_steps(self, p):
        """The ways the model can take the byte just read, each a path."""
        c, at = p.pending
        p.pending = None
        member = self.inp.in_set(c)
        nxt = z3.simplify(at + bv(1))
        # A byte that is not the terminator is not the last in memory: the
        # string does not wrap past the top.
        token = z3.And(c != 0, z3.Not(member), at != bv(TOP))
        member = z3.And(member, at != bv(TOP))
        if p.phase == "skip":
            ways = [(member, "skip", None, "d"), (c == 0, "nul", None, "z"),
                    (token, "scan", at, "t")]
        else:
            ways = [(c == 0, "end", p.T, "z"), (member, "delim", p.T, "d"),
                    (token, "scan", p.T, "t")]
        facts = self.probed(p, c)
        out = []
        for cond, phase, tok, cls in ways:
            cond = z3.And(cond, *facts)
            q = p.fork()
            q.conds.append(cond)
            q.phase, q.T, q.F = phase, tok, nxt
            q.known = [cls] + q.known[:2]
            q.read_new = True
            out.append((cond, q))
        return out

    def live(self, p):
        """The string bytes whose class the path has: a fact on the set is
        taken for each."""
        if p.F is None:
            return []
        return [z3.simplify(z3.Select(p.string, p.F - bv(k))) for k in (1, 2, 3)
                if p.known[k - 1] is not None]

    def probed(self, p, c):
        """The path's facts on every byte, taken for c."""
        X = self.inp.X
        return [z3.substitute(e, (X, c)) for e in p.conds if PROBE in free_names(e, self.cache)]

    def set_steps(self, p):
        """The ways a read of the set's tail can go, each a path: below H a
        byte known not to be the NUL; at H, open, the NUL or not; closed,
        the NUL.  Past H it is a read the set may not have."""
        inp = self.inp
        a, b, ins = p.tail_pending
        p.tail_pending = None
        if not self.holds(z3.ULE(inp.Q, a)):
            raise Failure(f"a read of the set's tail at {a}, not known to be at or past its start"
                          f" {inp.Q}", ins)
        if self.feasible(z3.UGT(a, p.H)):
            raise Failure("a read of the set past its NUL" if p.closed else
                          "a read of the set past the bytes known to be in it", ins)
        nxt = z3.simplify(a + bv(1))
        ways = [(z3.And(z3.ULT(a, p.H), b != 0), p.H, p.closed)]
        if p.closed:
            ways.append((z3.And(a == p.H, b == 0), p.H, True))
        else:
            ways += [(z3.And(a == p.H, b == 0), p.H, True),
                     (z3.And(a == p.H, b != 0, a != bv(TOP)), nxt, False)]
        facts = [inp.unfold(a, b, inp.X)] + [inp.unfold(a, b, c) for c in self.live(p)]
        out = []
        for cond, H, closed in ways:
            q = p.fork()
            q.conds += [cond] + facts
            q.G, q.H, q.closed = nxt, H, closed
            q.tail_reads += 1
            out.append((z3.And(cond, *facts), q))
        return out

    # -- running ----------------------------------------------------------

    def where(self, source):
        if source[0] == "head":
            return f"from the loop head at {self.heads_by_tag[source[1]].pc:#x}"
        return f"from the entry, {source[1]}"

    def keep(self, p, e):
        """Keeps a failure with the root or head its path came from."""
        if e.witness is None and not e.stop:
            e.witness = self.witness(z3.BoolVal(True))
        e.source, e.path, e.prover = p.source, p, self
        self.failures.setdefault(p.source, []).append(e)

    def explore(self, p, cond):
        """Runs p under cond to every return or loop head it can reach,
        depth first and without recursion: each way not yet run is kept
        with the solver's depth where it forked.  A failure ends its path;
        one that stops the proof (the time limit, the solver) ends the run
        from this root or head."""
        self.failures[p.source] = []
        base = self.solver.num_scopes()
        deadline = time.monotonic() + self.time_limit
        todo = [(p, cond, base)]
        try:
            while todo:
                q, c, depth = todo.pop()
                while self.solver.num_scopes() > depth:
                    self.solver.pop()
                self.solver.push()
                self.solver.add(c)
                try:
                    if time.monotonic() > deadline:
                        raise Failure(
                            f"not proved: the paths {self.where(q.source)} ran past the time"
                            f" limit of {self.time_limit:g} s (at {q.pc:#x}, {self.paths} returns"
                            " checked); what the rest of them do is not known", stop=True)
                    kids = self.advance(q)
                except Failure as e:
                    self.keep(q, e)
                    if e.stop:
                        todo = []
                    continue
                d = self.solver.num_scopes()
                todo.extend((k, kc, d) for kc, k in reversed(kids))
        finally:
            while self.solver.num_scopes() > base:
                self.solver.pop()

    def ways(self, ins, flow):
        """(condition, "pc" or "exit", target) of each way flow may take."""
        pc, nxt = ins.pc, ins.pc + ins.length
        if flow is None:
            return [(None, "pc", nxt)]
        if flow[0] == "jump":
            return [(None, "pc", flow[1])]
        if flow[0] == "branch":
            cond, target = flow[1], flow[2]
            if z3.is_true(cond) or z3.is_false(cond):
                self.pruned.add((pc, nxt if z3.is_true(cond) else target))
                return [(None, "pc", target if z3.is_true(cond) else nxt)]
            return [(cond, "pc", target), (z3.Not(cond), "pc", nxt)]
        _, cond, target = flow
        if cond is None:
            return [(None, "exit", target)]
        return [(cond, "exit", target), (z3.Not(cond), "pc", nxt)]

    def advance(self, p):
        """Runs p until it forks, returns or reaches a loop head: the ways
        on, each (its condition, its path), the feasible ones only."""
        if p.exiting is not None:
            self.exit(p, *p.exiting)
            return []
        while True:
            p.steps += 1
            if p.steps > self.max_steps:
                raise Failure(f"no loop head nor return within {self.max_steps} instructions"
                              f" {self.where(p.source)}, the last at {p.pc:#x}: a loop that"
                              " reads no new string byte", self.decode(p.pc))
            if p.pc in self.heads_at:
                # A head cuts a path that has read a string byte since
                # the last, or that has come round a loop to it again
                # having read the set's tail on the way.
                if p.read_new or p.tail_reads > p.seen.get(p.pc, p.tail_reads):
                    self.arrivals.append((p.source, p.pc, p))
                    return []
                p.seen[p.pc] = p.tail_reads
            ins = self.decode(p.pc)
            self.forms.add(ins.form)
            self.reached.add(p.pc)
            try:
                flow = isa.execute(ins, p.st, _Bound(self, p))
            except isa.Unknown as e:
                f = Failure(str(e), ins)
                f.read = getattr(e, "loc", None)     # an undefined value read
                raise f
            ways = self.ways(ins, flow)
            models = self.model_steps(p) if p.pending is not None else [(None, p)]
            if p.tail_pending is not None:
                both = []
                for cm, q in models:
                    for cs, r in self.set_steps(q):
                        both.append((cs if cm is None else z3.And(cm, cs), r))
                models = both
            if len(ways) == 1 and len(models) == 1 and models[0][0] is None:
                _, kind, target = ways[0]
                if kind == "exit":
                    self.exit(p, ins, target)
                    return []
                p.pc, p.prev = target, ins.pc
                continue
            kids = []
            # A branch's two ways, with no model step, are all the path
            # can do: where the first cannot be taken, the other is.
            either = len(models) == 1 and models[0][0] is None and len(ways) == 2
            for cf, kind, target in ways:
                taken = False
                for cm, q in models:
                    c = z3.And([x for x in (cm, cf) if x is not None])
                    if not (either and not kids and cf is ways[1][0]) and not self.feasible(c):
                        continue
                    taken = True
                    r = q.fork()
                    if cf is not None:
                        r.conds.append(cf)
                    if kind == "exit":
                        r.exiting = (ins, target)
                    else:
                        r.pc, r.prev = target, ins.pc
                    kids.append((c, r))
                if not taken and kind == "pc":
                    self.pruned.add((ins.pc, target))
            return kids

    def decode(self, pc):
        if pc not in self.code:
            raise Failure(f"a jump to {pc:#x}, outside the code")
        try:
            return isa.decode(pc, self.code[pc])
        except isa.Unknown as e:
            raise Failure(f"an instruction the executor does not know: {e}")

    # -- the return ---------------------------------------------------------

    def exit(self, p, ins, target):
        """Holds a return to what is due: first what the path's shape
        tells (its phase, how often it stored), then what the solver
        must show, in one query where all of it holds."""
        self.paths += 1
        inp = self.inp
        checks = [(got == want, f"{what} not restored at the return", ins)
                  for got, want, what in isa.preserved(p.st, inp.entry, target)]
        if p.phase == "scan" and not inp.d:
            # With no delimiter the token runs to the terminator, whatever
            # the bytes not read.
            p.phase = "end"
        if p.phase in ("skip", "scan"):
            raise Failure("a return before the bytes read decide the call", ins)
        result, lasts, written = due(p)
        checks.append((p.st.gpr[isa.RESULT] == result, "the result is not the one due", ins))
        if lasts is None:
            if p.lasts_written:
                raise Failure("*lasts written where it must be left alone", ins)
        else:
            if p.lasts_written != 1:
                raise Failure(f"*lasts stored {p.lasts_written} times, not once", ins)
            checks.append((memory_value(p.lasts_bytes) == lasts, "*lasts is not the value due",
                           ins))
        if written is None:
            if p.writes:
                raise Failure("a string byte written where none is due", p.writes[0][2])
        else:
            if len(p.writes) != 1:
                raise Failure(f"{len(p.writes)} string writes where one is due",
                              p.writes[0][2] if p.writes else ins)
            a, b, w = p.writes[0]
            checks.append((z3.And(a == written, b == 0), "the write is not NUL over the"
                           " delimiter", w))
        if not self.holds(z3.And([c for c, _, _ in checks])):
            for cond, what, at in checks:
                self.check(p, cond, what, at)

    def check(self, p, cond, what, ins):
        m = self.witness(z3.Not(cond))
        if m is not None:
            raise Failure(what, ins, m)

    # -- the entry and the loop heads ---------------------------------------

    def roots(self):
        inp = self.inp
        kinds = [
            (KINDS[0], inp.s != 0, "skip", inp.s, "s"),
            (KINDS[1], z3.And(inp.s == 0, inp.lasts0 != 0), "skip", inp.lasts0, "lasts0"),
            (KINDS[2], z3.And(inp.s == 0, inp.lasts0 == 0), "none", None, None),
        ]
        for kind, cond, phase, start, root in kinds:
            p = Path()
            p.pc = self.entry
            p.st = inp.entry.copy()
            p.lasts_bytes = memory_bytes(inp.lasts0)
            p.stack = isa.entry_frame(inp.entry)
            p.string = inp.string
            p.phase, p.F, p.A, p.root, p.source = phase, start, start, root, ("entry", kind)
            p.G = p.H = inp.Q
            p.conds = [cond]
            yield kind, cond, p

    def key(self, pc, p):
        """The head an arrival belongs to: its place, the model's phase,
        and for an open set whether its NUL is known, whether the string
        or only the set was read since the last head, and where the NUL
        or the known bytes end when that is a fixed offset (as after the
        dispatch's reads, one head for each set length they tell); and,
        at a head kept apart by its ways in, the instruction it came
        from."""
        prev = p.prev if self.split is ALL or pc in self.split else 0
        if not self.inp.open:
            return pc, p.phase, True, "s", None, prev
        cause = "s" if p.read_new else "t"
        # (Not while the known bytes grow round a loop: one head for all.)
        hoff = self.offset(p.H, self.inp.delim) if cause == "s" or p.closed else None
        return pc, p.phase, p.closed, cause, hoff, prev

    def locations(self, p):
        locs = isa.locations(p.st)
        locs.update({("frame", k): b for k, b in p.stack.items()})
        locs.update({("lasts", i): b for i, b in enumerate(p.lasts_bytes)})
        if self.inp.open:
            locs.update({("G",): p.G, ("H",): p.H})
        return locs

    def substitutions(self, h, p):
        """The ways to turn an arrival's values into the head's: its root
        (the symbol its F was reached from) moved to F, or, for the call's
        start, kept as the head's start; its string the head's."""
        sym = p.root
        if sym is None:
            out = [[]]
        else:
            n = self.offset(p.F, self.symbol(sym))
            if n is None:
                return []
            string = (self.string_of(sym), h.string)
            if not sym.startswith("F@"):
                out = [[(self.symbol(sym), z3.simplify(h.F - bv(n))), string],
                       [(self.symbol(sym), h.A), string]]
            else:
                g = self.head_named(sym)
                subs = [(g.F, z3.simplify(h.F - bv(n))), string, (g.A, h.A)]
                if g.phase != "skip" and p.T is not None:
                    subs.append((g.T, h.T))
                out = [subs]
        if not self.inp.open:
            return out
        # The set's positions moved to the head's.
        if z3.eq(p.G, p.H):
            alts = [[(p.G, h.G)], [(p.H, h.H)]]
        else:
            alts = [[(p.G, h.G), (p.H, h.H)]]
        return [o + a for o in out for a in alts]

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

    def foreign(self, h, t):
        """Whether t holds no value of the head's own."""
        return not any(n.endswith("@" + h.tag) for n in free_names(t, self.cache))

    def own(self, h, t):
        """Whether t is made of stable values and the head's own."""
        names = free_names(t, self.cache)
        return not any((n in self.inp.moving or "@" in n) and not n.endswith("@" + h.tag)
                       for n in names)

    @staticmethod
    def selects(e, array):
        """The reads of array in e."""
        found, todo, seen = [], [e], set()
        while todo:
            x = todo.pop()
            if x.get_id() in seen:
                continue
            seen.add(x.get_id())
            if z3.is_select(x) and z3.eq(x.arg(0), array):
                found.append(x)
            todo.extend(x.children())
        return found

    def moved(self, h, p, e):
        """e in the head's values, each way it can be put so."""
        out = []
        for subs in self.substitutions(h, p):
            t = z3.simplify(z3.substitute(e, *subs))
            if self.own(h, t) and not any(z3.eq(t, o) for o in out):
                out.append(t)
        return out

    def candidates(self, h, p, v):
        """What v may be at the head, in the head's values: itself where it
        is stable, else an offset from the next byte, the token's first or
        the call's start, or the arrival's expression with its position
        moved."""
        if v is None:
            return None
        stable = self.stable(v)
        # Itself, where it holds no value of this head's (another head's
        # values, kept as they are, are the same at each arrival or not).
        # It comes last: the head's state is put in the first that holds,
        # and in the head's own values it can be moved on to the next.
        literal = [v] if not stable and self.foreign(h, v) else []
        out = [v] if stable else []
        bases = [] if stable else [(p.F, h.F), (p.T, h.T), (p.A, h.A)]
        if self.inp.open:
            bases += [(p.G, h.G), (p.H, h.H)]
        if stable and not self.inp.open:
            return out
        for base, head_base in bases:
            if base is not None and v.size() == W:
                k = self.solved_offset(v, base)
                if k is not None:
                    t = z3.simplify(head_base + bv(k))
                    if not any(z3.eq(t, o) for o in out):
                        out.append(t)
        out += [t for t in self.moved(h, p, v) if not any(z3.eq(t, o) for o in out)]
        return out + [t for t in literal if not any(z3.eq(t, o) for o in out)]

    def instance(self, h, p, t, extra=None):
        if self.stable(t):
            return t
        subs = [(h.F, p.F), (h.string, p.string)] if p.F is not None else []
        if p.T is not None:
            subs.append((h.T, p.T))
        if p.A is not None:
            subs.append((h.A, p.A))
        if self.inp.open:
            subs += [(h.G, p.G), (h.H, p.H)]
        if extra:
            subs += extra
        return z3.simplify(z3.substitute(t, *subs)) if subs else t

    def moved_conditions(self, h, p):
        """The arrival's conditions on the string, in the head's values,
        and how the start, the token and the next byte lie (none wraps)."""
        out = []
        for c in p.conds:
            if self.stable(c) and PROBE not in free_names(c, self.cache) and (
                    not self.inp.open or not self.moves_set(p, c)):
                continue
            forms = self.moved(h, p, c)
            if self.foreign(h, c) and not any(z3.eq(c, t) for t in forms):
                forms.append(c)
            out += [t for t in forms if not any(z3.eq(t, o) for o in out)]
        if self.inp.open:
            out += [z3.ULE(self.inp.Q, h.G), z3.ULE(self.inp.Q, h.H), z3.ULE(h.G, h.H),
                    h.G == h.H + bv(1)]
            if h.closed:
                out.append(z3.Select(self.inp.tail, h.H) == 0)
        if p.A is not None:
            out += [h.A != 0, z3.ULE(h.A, h.F)]
            if p.T is not None:
                out += [z3.ULE(h.A, h.T), z3.ULT(h.T, h.F)]
        return out

    def moves_set(self, p, c):
        """Whether c speaks of where the set's tail was read to."""
        return any(not z3.eq(z3.substitute(c, (pos, z3.BitVec("G?", W))), c)
                   for pos in (p.G, p.H))

    def stable_part(self, p):
        return z3.And([c for c in p.conds if self.stable(c) and
                       PROBE not in free_names(c, self.cache) and
                       (not self.inp.open or not self.moves_set(p, c))])

    def fail_arrival(self, p, what, ins):
        """Keeps a failure found at an arrival, as explore() keeps one found
        on the way; the head is left as it was."""
        self.solver.push()
        self.solver.add(*p.conds)
        e = Failure(what, ins, self.witness(z3.BoolVal(True)))
        self.solver.pop()
        self.keep(p, e)
        return False

    def absorb(self, pc, p):
        """Matches an arrival against its head, dropping from the head what
        the arrival does not match; returns whether the head changed.  An
        arrival that fails leaves the head as it was (and, for the first,
        without a state: it is not run)."""
        key = self.key(pc, p)
        h = self.heads.get(key)
        if p.writes:
            return self.fail_arrival(p, f"a string byte written before the loop head at {pc:#x}",
                                     p.writes[0][2])
        if h is not None and h.lasts_written != p.lasts_written:
            return self.fail_arrival(p, f"the loop head at {pc:#x} reached with *lasts stored"
                                     f" {p.lasts_written} and {h.lasts_written} times", None)
        if h is None:
            h = self.heads[key] = Head(key)
            self.heads_by_tag[h.tag] = h
            h.acc = list(self.seeds.get(h.tag, []))
            h.absorbed = {a[0] for a in h.acc}
        changed = False
        locs = self.locations(p)
        # What the instruction set lets a head hold undefined, unless a
        # path from it has read it so: the compares that set it again
        # come first, and the head need not match the arrivals on it.
        for loc in locs:
            if isa.dead_unless_read(loc) and (pc, loc) not in self.kept:
                locs[loc] = None
                h.dropped.add(loc)
        self.solver.push()
        self.solver.add(*p.conds)
        if h.templates is None:
            h.templates = {loc: self.candidates(h, p, v) for loc, v in locs.items()}
            h.conds = self.moved_conditions(h, p)
            h.facts = {k + 1: cls for k, cls in enumerate(p.known) if cls is not None}
            h.lasts_written = p.lasts_written
            changed = True
        checks = []                 # (location, template, the arrival matches it)
        for loc, cands in h.templates.items():
            v = locs.get(loc)
            if cands is None:
                continue
            if loc in locs and v is None:
                # A flag left undefined on one arrival is undefined at
                # the head: code that reads it there is wrong on some.
                h.templates[loc] = None
                changed = True
                continue
            if v is None:
                h.templates[loc] = []
                changed = changed or bool(cands)
                continue
            checks.extend((loc, t, v == self.instance(h, p, t)) for t in cands)
        for loc, t, c in self.failing(checks):
            h.templates[loc] = [u for u in h.templates[loc] if not z3.eq(u, t)]
            changed = True
        unmet = {t.get_id() for _, t, _ in self.failing(
            [(None, t, self.instance(h, p, t)) for t in h.conds])}
        keep = [t for t in h.conds if t.get_id() not in unmet]
        if len(keep) != len(h.conds):
            h.conds = keep
            changed = True
        if h.cause == "t":
            h.seen.append(p)
            if p.source == ("head", h.tag) and self.accumulators(h, p, locs):
                # Held to the next run round the loop, which assumes them.
                changed = True
            keep = h.acc if changed and p.source == ("head", h.tag) else [a for a in h.acc if a[0] in locs and self.holds(
                self.instance(h, p, a[2], [(a[1], locs[a[0]])]))]
            if len(keep) != len(h.acc):
                h.acc = keep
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

    def failing(self, checks):
        """The checks (key, item, condition) whose condition does not hold
        on the path: one query where all hold, as they do once a head has
        settled."""
        checks = [(k, t, z3.simplify(c)) for k, t, c in checks]
        checks = [x for x in checks if not z3.is_true(x[2])]
        # (The same condition, as two templates may give it, asked once.)
        distinct = list({c.get_id(): c for _, _, c in checks}.values())
        if not checks or self.holds(z3.And(distinct)):
            return []
        return [x for x in checks if not self.holds(x[2])]

    def accumulators(self, h, p, locs):
        """Facts on every byte for a loop over the set's tail that folds
        each byte b into a register, r to f(r, b), as a bound or the
        groups of a set are made: each byte read so far is one that f
        leaves r as it is.  Made from the head's first run round its loop,
        and held to every arrival so far."""
        inp = self.inp
        X = inp.X
        # The bytes folded so far: those before G, or, where the loop
        # folds the byte it read the time before (software-pipelined),
        # those before G - 1.
        windows = [z3.And(inp.in_set(X), z3.Not(inp.M(w, X)))
                   for w in (h.G, z3.simplify(h.G - bv(1)))]
        made = False
        fresh = {f"{'_'.join(map(str, loc))}@{h.tag}": loc for loc in locs
                 if loc[0] == "r" and not h.templates.get(loc)}
        for loc, v in locs.items():
            if loc not in fresh.values():
                continue
            R = z3.BitVec(f"{'_'.join(map(str, loc))}@{h.tag}", v.size())
            names = free_names(v, self.cache)
            if R.decl().name() not in names or loc in h.absorbed:
                continue
            h.absorbed.add(loc)
            made = True
            # What is folded: the byte just read, or one a register held.
            folded = [sel for sel in self.selects(v, inp.tail)]
            folded += [z3.BitVec(n, locs[fresh[n]].size()) for n in names
                       if n in fresh and n != R.decl().name()]
            for y in folded:
                f = z3.simplify(z3.substitute(v, (y, z3.ZeroExt(y.size() - 8, X))))
                if z3.eq(f, v):
                    continue
                for w in windows:
                    h.acc.append((loc, R, z3.Implies(w, f == R)))
        if not made:
            return False
        self.seeds[h.tag] = list(h.acc)
        self.new_seeds = True
        # The arrivals from outside the loop; those from round it came of
        # runs that did not assume them.
        seen = [q for q in h.seen if q.source != ("head", h.tag)]
        for q in seen:
            qlocs = self.locations(q)
            self.solver.push()
            self.solver.add(*q.conds)
            h.acc = [a for a in h.acc if a[0] in qlocs and self.holds(
                self.instance(h, q, a[2], [(a[1], qlocs[a[0]])]))]
            self.solver.pop()
        return True

    def head_path(self, h):
        """A path at the head in its generalised state."""
        p = Path()
        p.pc = h.pc
        inp = self.inp
        tag = h.tag
        conds = [z3.Or(h.stable)]

        def value(loc, bits):
            if loc in h.templates and h.templates[loc] is None:
                return None         # undefined at some arrival
            cands = h.templates.get(loc) or []
            v = cands[0] if cands else z3.BitVec(f"{'_'.join(map(str, loc))}@{tag}", bits)
            conds.extend(v == t for t in cands[1:])
            return v

        p.st = isa.state_from(value)
        p.stack = {loc[1]: value(loc, 8) for loc in h.templates if loc[0] == "frame"}
        p.lasts_bytes = [value(("lasts", i), 8) for i in range(W // 8)]
        p.lasts_written = h.lasts_written
        p.string = h.string
        p.phase, p.F, p.A = h.phase, h.F, h.A
        if h.phase == "none":
            p.F = p.A = None
        p.T = h.T if h.phase not in ("skip", "none") else None
        if inp.open:
            p.G, p.H, p.closed = value(("G",), W), value(("H",), W), h.closed
            conds += [a[2] for a in h.acc]
        p.known = [h.facts.get(k) for k in (1, 2, 3)]
        p.root, p.source = f"F@{tag}", ("head", h.tag)
        conds += h.conds
        for k, cls in h.facts.items():
            b = z3.Select(h.string, h.F - bv(k))
            conds.append({"d": inp.in_set(b), "z": b == 0,
                          "t": z3.And(b != 0, z3.Not(inp.in_set(b)))}[cls])
        p.conds = conds
        return p

    def fix(self, kind, set_bytes, string_bytes, base):
        """Makes the inputs one concrete call: the set, the string at base
        (or *lasts at it), and no loop head cut, so that the call runs to
        its return as the code runs it."""
        inp = self.inp
        fixed = [x == bv(v, 8) for x, v in zip(inp.d, set_bytes)]
        fixed += [z3.Select(inp.string, bv(base + i)) == bv(b, 8)
                  for i, b in enumerate(string_bytes)]
        fixed += [inp.s == (bv(base) if kind == 0 else bv(0)),
                  inp.lasts0 == (bv(base) if kind == 1 else bv(0))]
        self.solver.add(*fixed)
        self.heads_at = set()
        self.max_steps = 400 * (len(string_bytes) + 2) * (len(set_bytes) + 2)

    def stopped(self):
        """Whether some run stopped (the time limit, the solver): the proof
        then ends, with what it did not prove."""
        return any(f.stop for fs in self.failures.values() for f in fs)

    def prove(self):
        """Runs every root, then every head whose state changed, until every
        arrival matches its head: then each head's state holds whenever the
        code reaches it.  The failures are those of the last run from each
        root and head, the runs made from states that hold."""
        for kind, cond, p in self.roots():
            self.explore(p, cond)
        while not self.stopped():
            pending, self.arrivals = self.arrivals, []
            for _, pc, p in pending:
                if self.absorb(pc, p):
                    self.heads[self.key(pc, p)].dirty = True
            dirty = [h for h in self.heads.values() if h.dirty and h.templates is not None]
            if not dirty:
                break
            for h in dirty:
                h.dirty = False
                h.runs += 1
                p = self.head_path(h)
                self.explore(p, z3.And(p.conds))
                # While heads may still be kept apart by their ways in, a
                # failure from one, where the entry's paths have none,
                # ends the run: the next keeps that head apart (a head's
                # state only widens, so the failure would stay).
                if self.split is not ALL and self.failures.get(p.source) and not any(
                        fs for src, fs in self.failures.items() if src[0] == "entry"):
                    return [f for fs in self.failures.values() for f in fs]
        return [f for fs in self.failures.values() for f in fs]


class _Bound:
    """The memory interface of isa.execute, on one path."""

    def __init__(self, prover, path):
        self.prover, self.path = prover, path

    def load(self, ins, addr, size):
        return self.prover.load(self.path, ins, addr, size)

    def store(self, ins, addr, size, value):
        self.prover.store(self.path, ins, addr, size, value)


def static_successors(code):
    succ = {}
    for pc, w in code.items():
        try:
            succ[pc] = isa.successors(isa.decode(pc, w))
        except isa.Unknown:
            succ[pc] = []
    return succ


def loop_heads(code, entries):
    """The targets of the back edges of a depth-first walk from the entries."""
    succ = static_successors(code)
    heads, state = set(), {}
    for entry in entries:
        if entry in state:
            continue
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


def static_reach(code, entries):
    succ, seen, todo = static_successors(code), set(), list(entries)
    while todo:
        pc = todo.pop()
        if pc in seen or pc not in code:
            continue
        seen.add(pc)
        todo.extend(succ[pc])
    return seen


# How many failures of one run are tried for a concrete call.
REPLAYS = 4


# Every loop head kept apart by its ways in (else a set of their places).
ALL = "every head"


def prove_length(args):
    """Proves one set length from one entry: its figures, and its failures
    as text.  Whatever goes wrong inside is a failure of the proof, named,
    not a traceback."""
    path, entry, (length, open_), opts, hint = args
    t = time.monotonic()
    out = {"length": length, "open": open_, "entry": entry, "paths": 0, "heads": 0, "runs": 0, "frame": 0,
           "forms": [], "reached": [], "pruned": [], "failures": [], "stops": [],
           "from_head": []}
    try:
        img = load(path)
        # hint: the heads that other lengths' runs kept apart, which this
        # one's code most likely shares.
        seeds, kept, reruns, split = {}, set(), 0, set(hint)
        # id of a failure -> (it, kept so that its id stays its own; the
        # call that shows it, or None)
        calls = {}

        def shown_by(f):
            if id(f) not in calls:
                calls[id(f)] = (f, counterexample(img.code, entry, f))
            return calls[id(f)][1]

        while True:
            pr = Prover(img.code, entry, length, opts["time_limit"], opts["max_steps"], open_,
                        seeds, kept, split)
            failures = pr.prove()
            # A value a head held undefined and a path from it read is
            # kept there from the start of a run again (the set grows, so
            # this ends); a fact found late is held from the start again,
            # so that no arrival at a head comes of a run without it.
            read = {(h.pc, f.read) for f in failures if f.source[0] == "head"
                    for h in [pr.heads_by_tag[f.source[1]]] if f.read in h.dropped} - kept
            if read or (pr.new_seeds and reruns < 3):
                reruns += not read
                seeds, kept = pr.seeds, kept | read
                continue
            stops = [f for f in failures if f.stop]
            refuted = [f for f in failures if not f.stop]
            # A failure found from a loop head, where none is found from
            # the entry, may come of the head's one state for all its ways
            # in, which can lose what the code keeps (a compiler that
            # holds a loop's values in other registers on each way in):
            # unless a call shows the first of them, those heads are kept
            # apart by their way in, and then every head, before a failure
            # is reported.
            failed = {pr.heads_by_tag[f.source[1]].pc for f in refuted if f.source[0] == "head"}
            if failed and not stops and split is not ALL and \
                    all(f.source[0] == "head" for f in refuted) and not shown_by(refuted[0]):
                split = split | failed if not failed <= split else ALL
                seeds = pr.seeds
                continue
            break
        # The failure reported is the first of the first few that a
        # concrete call shows, the entry's before a head's (a head's
        # generalised state may hold no call), or with from_head a head's
        # before; else the first found.
        refuted.sort(key=lambda f: (f.source[0] != "head") == bool(opts["from_head"]))
        shown = []
        for f in refuted[:REPLAYS]:
            cx = shown_by(f)
            if cx:
                shown.append((f, cx))
                break
        heads = sorted(pr.heads.values(), key=lambda h: (h.pc, h.phase))
        for f in stops[:1]:
            out["stops"].append(f"{f.what}")
        for f, cx in (shown or [(f, None) for f in refuted])[:1]:
            out["failures"].append(f"{f.what} at {f.ins} ({pr.where(f.source)}); " +
                                   (f"replayed: {cx}" if cx else
                                    "no concrete call found that shows it"))
            if f.source[0] == "head":
                h = pr.heads_by_tag[f.source[1]]
                out["from_head"].append((h.pc, f.ins.pc if f.ins else None,
                                         h.pc in pr.heads_at))
        out["split"] = [] if split is ALL else sorted(split)
        out.update(paths=pr.paths, heads=len(heads), runs=sum(h.runs for h in heads),
                   frame=pr.frame, forms=sorted(pr.forms), reached=sorted(pr.reached),
                   pruned=sorted(pr.pruned))
    except Exception as e:     # noqa: BLE001 - reported as what was not proved
        out["stops"].append(f"not proved: the prover stopped with {type(e).__name__}: {e}")
    out["seconds"] = time.monotonic() - t
    return out


def archive_first(data):
    """The first object of an archive, or the object itself."""
    return ppc32.archive_members(data)[0][1] if data.startswith(b"!<arch>") else data


def load(path):
    data = open(path, "rb").read()
    first = archive_first(data)
    for module in ISAS:
        if first[4:6] == bytes(module.ELF.IDENT):
            use_isa(module)
            break
    else:
        sys.exit(f"prove: {path} is an object of no instruction set known here")
    img = isa.read_image(data, NAME)
    if img is None:
        sys.exit(f"prove: no member of {path} defines {NAME}")
    return img


def names_checked(img):
    """What is wrong with the two names, or None: _strtok_r global,
    strtok_r weak at its address."""
    own = img.symbols.get(NAME)
    alias = img.symbols.get(ALIAS)
    if own is None or own[1] != "global":
        return f"{NAME} is not a global function of {img.section}"
    if alias is None:
        return f"{ALIAS} is not defined beside {NAME}"
    if alias[1] != "weak":
        return f"{ALIAS} is {alias[1]}, not weak"
    if alias[0] != own[0]:
        return f"{ALIAS} is at {alias[0]:#x}, not at {NAME}'s address {own[0]:#x}"
    return None


def unreached_report(img, entries, reached, pruned):
    """What the instructions not reached are, and those of them not shown
    to be unreachable (a failure of the proof)."""
    code = img.code
    left = sorted(set(code) - reached)
    if not left:
        return "", []
    static = static_reach(code, entries)
    succ = static_successors(code)
    unshown = []
    for pc in sorted(reached):
        for nxt in succ.get(pc, []):
            if nxt not in reached and (pc, nxt) not in pruned:
                unshown.append((pc, nxt))
    behind = [pc for pc in left if pc in static]
    outside = [pc for pc in left if pc not in static]
    padding = [pc for pc in outside if isa.padding(code[pc])]
    parts = []
    if behind:
        walls = sorted({a for a, b in pruned if b in behind and a in reached})
        parts.append(f"{spans(behind, code)} behind ways the solver showed are never taken (at "
                     + ", ".join(f"{a:#x}" for a in walls) + ")")
    if len(outside) > len(padding):
        others = [pc for pc in outside if pc not in padding]
        parts.append(f"{spans(others, code)}, to which no branch"
                     " from the entries leads")
    if padding:
        parts.append(f"{spans(padding, code)} padding")
    return "; the others: " + ", ".join(parts), unshown


def spans(pcs, code):
    """The instructions at pcs as ranges of the code's: 0x34c-0x35c, 0x3b4."""
    order = {pc: i for i, pc in enumerate(sorted(code))}
    out, pcs = [], sorted(pcs)
    for pc in pcs:
        if out and order[pc] == order[out[-1][1]] + 1:
            out[-1][1] = pc
        else:
            out.append([pc, pc])
    return ", ".join(f"{a:#x}" if a == b else f"{a:#x}-{b:#x}" for a, b in out)


def entries_of(img):
    return sorted({img.symbols[n][0] for n in (NAME, ALIAS) if n in img.symbols})


def reached_forms(img):
    """The forms of the instructions that a branch from the entries may
    reach."""
    return {isa.decode(pc, img.code[pc]).form for pc in static_reach(img.code, entries_of(img))}


def parse_lengths(text):
    """FROM-TO,N+ as a list of (length, open): each length from FROM to TO,
    and every length from N on."""
    out = []
    for part in text.split(","):
        if part.endswith("+"):
            out.append((int(part[:-1]), True))
        else:
            lo, hi = (int(x) for x in part.split("-")) if "-" in part else (int(part),) * 2
            out += [(n, False) for n in range(lo, hi + 1)]
    return out


def lengths_text(lengths):
    exact = [n for n, o in lengths if not o]
    more = [n for n, o in lengths if o]
    parts = [f"{exact[0]} to {exact[-1]}"] if exact else []
    parts += [f"every length from {n} on (induction over the loops that read the set)"
              for n in more]
    return ", ".join(parts)


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("object", help="the static archive (or object) that defines _strtok_r")
    ap.add_argument("--lengths", default="0-16,17+",
                    help="set lengths: FROM-TO for each of them, N+ for all from N on, by"
                    " induction; the default 0-16,17+ is every length")
    ap.add_argument("--jobs", type=int, default=2)
    ap.add_argument("--time-limit", type=float, default=TIME_LIMIT,
                    help=f"seconds for the paths from one root or loop head ({TIME_LIMIT})")
    ap.add_argument("--max-steps", type=int, default=MAX_STEPS,
                    help=f"instructions a path may run without a loop head ({MAX_STEPS})")
    ap.add_argument("--expect-failure", action="store_true",
                    help="succeed only where some length fails, with a replayable call")
    ap.add_argument("--from-head", action="store_true",
                    help="with --expect-failure: the call found from a loop head, named")
    ap.add_argument("--expect-stop", metavar="TEXT",
                    help="succeed only where the proof stops with a message holding TEXT")
    args = ap.parse_args()
    lengths = parse_lengths(args.lengths)
    opts = {"time_limit": args.time_limit, "max_steps": args.max_steps,
            "from_head": args.from_head}
    start = time.monotonic()
    img = load(args.object)
    problems = []
    wrong = names_checked(img)
    if wrong:
        print(f"FAILED symbols: {wrong}", flush=True)
        problems.append(wrong)
    # Each name's code is proved: where the two differ, both.
    entries = entries_of(img)
    named = {e: " and ".join(n for n in (NAME, ALIAS) if img.symbols.get(n, (None,))[0] == e)
             for e in entries}
    work = [(args.object, e, n, opts) for e in entries for n in lengths]
    hint = set()
    failed, replayed, stops, reached, pruned, from_head = 0, 0, [], set(), set(), []
    from concurrent.futures import ProcessPoolExecutor
    with ProcessPoolExecutor(max_workers=args.jobs) as ex:
        # As many lengths in hand as there are jobs, taken in order, so
        # that a refutation stops the run soon.
        todo, running = list(work), []
        while todo or running:
            while todo and len(running) < args.jobs and not (
                    (args.expect_failure and replayed) or (args.expect_stop and stops)):
                running.append(ex.submit(prove_length, todo.pop(0) + (frozenset(hint),)))
            if not running:
                break
            r = running.pop(0).result()
            hint |= set(r.get("split", ()))
            status = "FAILED" if r["failures"] else ("STOPPED" if r["stops"] else "proved")
            who = f"{named[r['entry']]}, " if len(entries) > 1 else ""
            size = f"{r['length']:2}{'+' if r['open'] else ' '}"
            print(f"{status} {who}set of {size} bytes: {r['heads']} loop heads"
                  f" ({r['runs']} runs), {r['paths']} returns, frame {r['frame']} bytes,"
                  f" {r['seconds']:.1f} s", flush=True)
            for f in r["failures"] + r["stops"]:
                print(f"    {f}", flush=True)
            failed += len(r["failures"])
            replayed += sum("replayed:" in f for f in r["failures"])
            stops += r["stops"]
            from_head += r["from_head"]
            reached |= set(r["reached"])
            pruned |= {tuple(x) for x in r["pruned"]}
    took = time.monotonic() - start
    # Every length: each below some N, and N on.
    opens = [n for n, o in lengths if o]
    whole = bool(opens) and all((n, False) in lengths for n in range(min(opens)))
    if failed or stops:
        print(f"{args.object}: refuted at {failed} and not proved at {len(stops)} of the runs;"
              f" {took:.1f} s")
    else:
        note, unshown = unreached_report(img, entries, reached, pruned)
        # A bounded run leaves ways untried: it lists, and does not judge.
        for a, b in unshown[:5] if whole else []:
            problems.append(f"{b:#x} not reached, and not shown unreachable from {a:#x}")
            print(f"FAILED {problems[-1]}")
        print(f"{args.object} ({isa.NAME}): sets of {lengths_text(lengths)}, strings of any"
              f" length (induction at the loop heads), the string, set, *lasts and stack anywhere;"
              f" {NAME} global and {ALIAS} weak at its address"
              f"{'' if not wrong else ' NOT SO'}; {len(reached)} of {len(img.code)}"
              f" instructions reached{note if whole else ' (not every length tried)'};"
              f" {took:.1f} s")
    if args.expect_failure:
        # From a loop head, the message names the head, not the failing
        # instruction, as the head.
        ok = replayed > 0 and (not args.from_head or any(
            is_head and ins != h for h, ins, is_head in from_head))
        print("refuted, with a call that shows it" + (", found from a loop head named as such"
                                                      if args.from_head else "")
              if ok else "NOT refuted with a replayable call")
    elif args.expect_stop:
        ok = any(args.expect_stop in s for s in stops) and not failed
        print(f"stopped: {args.expect_stop}" if ok else f"NOT stopped with \"{args.expect_stop}\"")
    else:
        ok = failed == 0 and not stops and not problems
        print("proved" if ok else "FAILED")
    sys.exit(0 if ok else 1)


KINDS = ("s given", "s NULL, *lasts at the string", "s NULL, *lasts NULL")
BASE = 0x10000              # where a replayed string lies, unless its witness says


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


def replay(code, entry, kind, delim, string, base):  # noqa: PLR0913
    """Runs one concrete call through the code; returns its failure or None."""
    pr = Prover(code, entry, len(delim))
    pr.fix(kind, delim, string, base)
    for k, cond, p in pr.roots():
        if k == KINDS[kind]:
            pr.explore(p, cond)
    fails = [f for fs in pr.failures.values() for f in fs if not f.stop]
    return fails[0] if fails else None


def set_of(failure, m):
    """The set as the witness has it: its first bytes, and for an open
    set the tail up to the witness's NUL (at most 64 bytes more)."""
    inp = failure.prover.inp
    val = lambda e: m.eval(e, model_completion=True).as_long()  # noqa: E731
    delim = [val(x) for x in inp.d]
    if inp.open:
        for i in range(64):
            b = val(z3.Select(inp.tail, inp.Q + bv(i)))
            if b == 0:
                break
            delim.append(b)
    return delim


def calls_from(failure):
    """Concrete calls that may show a failure: read off its witness, with
    the bytes before a loop head's next byte made up to fit its state, the
    string where the witness has it."""
    m, p = failure.witness, failure.path
    if m is None or p is None:
        return
    val = lambda e: m.eval(e, model_completion=True).as_long()  # noqa: E731
    delim = set_of(failure, m)
    src, _ = p.source
    # The string as the call found it, before the failing path wrote it.
    string = failure.prover.inp.string if src == "entry" else \
        failure.prover.head_named("F@" + p.source[1]).string
    tail = lambda F: [val(z3.Select(string, F + bv(i))) for i in range(8)]  # noqa: E731
    if src == "entry":
        kind = KINDS.index(p.source[1])
        if kind == 2:
            yield kind, delim, [0], BASE
            return
        start = z3.BitVec("s" if kind == 0 else "lasts0", W)
        yield kind, delim, tail(start) + [0], val(start)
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
            lead = fill * (1 if fill else 0) + fill * extra + before
            yield kind, delim, lead + tail(F) + [0], (val(F) - len(lead)) & TOP


def show(b):
    return '"' + "".join(chr(c) if 32 <= c < 127 and chr(c) not in '"\\' else f"\\x{c:02x}"
                         for c in b) + '"'


def counterexample(code, entry, failure):
    """The failure as a call a person can replay, or None."""
    tried = set()
    for kind, delim, string, base in calls_from(failure):
        string = string[:string.index(0) + 1]
        # Where the witness's string would wrap or sit at NULL, it is
        # moved: the call then shows the failure only if it does not
        # hang on where the string is.
        if base == 0 or base + len(string) > TOP + 1:
            base = BASE
        if (kind, tuple(delim), tuple(string), base) in tried:
            continue
        tried.add((kind, tuple(delim), tuple(string), base))
        f = replay(code, entry, kind, delim, string, base)
        if f is None:
            continue
        due = expected(kind, delim, string)
        got = outcome(f, base)
        at = "" if base == BASE else f", the string at {base:#x}"
        return (f"{KINDS[kind]}{at}: strtok_r({show(string[:-1])}, {show(delim)}): {f.what}"
                f" at {f.ins}; due: {describe(due)}; the code: {describe(got)}")
    return None


def outcome(f, base):
    """What the code gave on a concrete failing path, as offsets."""
    p, m = f.path, f.witness
    if m is None or p is None or p.st is None:
        return None
    val = lambda e: m.eval(e, model_completion=True).as_long()  # noqa: E731
    r3 = val(p.st.gpr[isa.RESULT])
    lasts = val(memory_value(p.lasts_bytes)) if p.lasts_written else "unstored"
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
