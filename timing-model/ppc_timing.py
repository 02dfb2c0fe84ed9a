# SPDX-License-Identifier: BSD-3-Clause
"""A timing model of 32-bit PowerPC cores, driven by an executed trace.

Each instruction is decoded from the program's own disassembly (objdump -d)
into its timing class and the registers it reads and writes: GPRs, CR
fields, CTR, LR and XER's carry.  The trace (the address of every
instruction executed, in order) then runs through a model of each core:

- dispatch in order, `width` instructions a cycle; on the cores that fold
  branches, a branch takes no dispatch slot;
- issue once the inputs are ready, on the first unit that can run the class
  and is free then, holding it for the class's repeat rate; an instruction cannot issue
  before the one `window` places earlier in its queue has (window 1 is
  in-order issue); branches have a queue of their own on the cores with a
  branch unit, so that one waiting for its condition holds up no other
  instruction, and share the one queue on the 440, whose branches go down
  its I-pipe;
- results after the class's latency; completion in order, `width` a cycle,
  and dispatch waits while `rob` instructions are not yet complete (a
  folded branch takes no entry);
- conditional branches predicted by a 2-bit counter per branch address,
  starting weakly towards the static guess (backward taken, forward not); a
  misprediction lets the next instruction dispatch only `penalty` cycles
  after the branch issues; a taken branch ends its dispatch group and adds
  `bubble` cycles.

Not modelled: caches (every access hits), memory dependences between stores
and loads, fetch alignment, and the multiplier's early exit.

The facts per core come from LLVM's itineraries for these cores.  Where they
leave a choice (values inferred from them, how far a core issues out of
order, branch penalties), a core has two ends: "fast" takes every choice at
its optimistic value and "slow" at its pessimistic one.  Each value below is
written (fast, slow) where the two differ.
"""
import collections
import re

# Timing classes of the instructions this code runs.
SIMPLE, GENERAL, ROTATE, COMPARE, SHIFT = "simple", "general", "rotate", "compare", "shift"
MUL, MULLI, MULHW, DIV = "mul", "mulli", "mulhw", "div"
LOAD, LOADU, STORE, STOREU = "load", "loadu", "store", "storeu"
BRANCH, MTSPR, MFSPR, CRLOGIC, ISEL = "branch", "mtspr", "mfspr", "crlogic", "isel"

INTEGER = (SIMPLE, GENERAL, ROTATE, COMPARE)


def _g(units, lat, rep=None):
    """A class's units (alternatives, each a tuple run at once), latency
    and repeat rate, each a value or a (fast, slow) pair."""
    return (units, lat, lat if rep is None else rep)


def _core_750():
    # G3/G4 itineraries (the 750 uses the G4 tables).  Loads, stores, SPR
    # moves and the multiplier hold their unit for their whole latency in
    # the file, which does not say they are pipelined: inferred repeat
    # rates, so fast takes 1.
    iu = [("IU1",), ("IU2",)]
    cls = {c: _g(iu, 1) for c in INTEGER + (SHIFT,)}
    cls.update({
        MUL: _g([("IU1",)], 5, (1, 5)),
        MULLI: _g([("IU1",)], 3, (1, 3)),
        MULHW: _g([("IU1",)], 6, (1, 6)),
        DIV: _g([("IU1",)], 19),
        LOAD: _g([("SLU",)], 2, (1, 2)),
        LOADU: _g([("SLU",)], 2, (1, 2)),
        STORE: _g([("SLU",)], 2, (1, 2)),
        STOREU: _g([("SLU",)], 2, (1, 2)),
        BRANCH: _g([("BPU",)], 1),
        MTSPR: _g([("SRU",)], 2, (1, 2)),
        MFSPR: _g([("SRU",)], 1),
        CRLOGIC: _g([("SRU",)], 1),
    })
    return dict(name="750/7400", width=2, fold=True, branch_queue=True, rob=6, window=(6, 1), classes=cls)


def _core_7450():
    iu = [("IU1",), ("IU2",), ("IU3",), ("IU4",)]
    cls = {c: _g(iu, 1) for c in INTEGER}
    cls.update({
        SHIFT: _g(iu, 2, (1, 2)),
        MUL: _g([("IU2",)], 4, (1, 4)),
        MULLI: _g([("IU2",)], 3, (1, 3)),
        MULHW: _g([("IU2",)], 4, (1, 4)),
        DIV: _g([("IU2",)], 23),
        LOAD: _g([("SLU",)], 3, (1, 3)),
        LOADU: _g([("SLU",)], 3, (1, 3)),
        STORE: _g([("SLU",)], 3, (1, 3)),
        STOREU: _g([("SLU",)], 3, (1, 3)),
        BRANCH: _g([("BPU",)], 1),
        MTSPR: _g([("IU2",)], 2, (1, 2)),
        MFSPR: _g([("IU2",)], 2, (1, 2)),
        CRLOGIC: _g([("IU2",)], 2, (1, 2)),
    })
    # Three a cycle plus a branch.
    return dict(name="7450", width=3, fold=True, branch_queue=True, rob=16, window=(16, 1), classes=cls)


def _core_440():
    # Fast takes the latencies the file's comments give (simple results
    # after one stage, loads 3 cycles); slow takes LLVM's edge latencies
    # from the operand cycles.  In order, two a cycle; branches go down
    # the I-pipe.
    ij = [("I",), ("J",)]
    cls = {c: _g(ij, (1, 2)) for c in (SIMPLE, GENERAL, ROTATE, SHIFT)}
    cls.update({
        COMPARE: _g(ij, (2, 3)),   # its CR result has no bypass
        ISEL: _g(ij, (1, 2)),
        MUL: _g([("I",)], (3, 5), 1),
        MULLI: _g([("I",)], (3, 5), 1),
        MULHW: _g([("I",)], (3, 5), 1),
        DIV: _g([("I",)], 36, 33),
        LOAD: _g([("L",)], (3, 5), (1, 2)),
        LOADU: _g([("L",)], (3, 5), (1, 2)),
        STORE: _g([("L",)], 1, (1, 2)),
        STOREU: _g([("L",)], 1, (1, 2)),
        BRANCH: _g([("I",)], 1),
        MTSPR: _g([("I",)], 3),
        MFSPR: _g([("I",)], 3),
        CRLOGIC: _g([("I",)], (2, 4)),
    })
    return dict(name="440", width=2, fold=False, branch_queue=False, rob=8, window=(1, 1), classes=cls)


def _core_e500():
    # The e500 and e500mc files agree but for the multiplier.  Fast takes
    # the latencies the comments state (from the cores' reference manuals)
    # and the e500mc's pipelined multiplier; slow takes LLVM's edge
    # latencies from the operand cycles (stated + 2, a compare's CR to a
    # branch 5) and the e500 model's multiplier, held 4 cycles.  lbzu is
    # two micro-ops, on a simple unit and the LSU.
    su = [("SU0",), ("SU1",)]
    cls = {c: _g(su, (1, 3)) for c in (SIMPLE, GENERAL, ROTATE, SHIFT)}
    cls.update({
        COMPARE: _g(su, (1, 5)),
        ISEL: _g(su, (1, 3)),
        MUL: _g([("MU",)], (4, 6), (1, 4)),
        MULLI: _g([("MU",)], (4, 6), (1, 4)),
        MULHW: _g([("MU",)], (4, 6), (1, 4)),
        DIV: _g([("MU",)], 17, 14),
        LOAD: _g([("LSU",)], (3, 5), 1),
        LOADU: _g([("SU0", "LSU"), ("SU1", "LSU")], (3, 5), 1),
        STORE: _g([("LSU",)], 1, 1),
        STOREU: _g([("SU0", "LSU"), ("SU1", "LSU")], 1, 1),
        BRANCH: _g([("BU",)], 1),
        MTSPR: _g(su, (1, 3)),
        MFSPR: _g(su, (1, 3)),
        CRLOGIC: _g([("BU",)], (1, 3)),
    })
    # Two a cycle into the issue queues; the GPR queue has four entries.
    return dict(name="e500", width=2, fold=False, branch_queue=True, rob=14,
                window=(4, 1), classes=cls, uops={LOADU: 2, STOREU: 2})


CORES = [_core_e500(), _core_7450(), _core_750(), _core_440()]
# What every core shares: a misprediction's penalty and a taken branch's
# bubble, neither given by the facts.
BRANCHES = {"penalty": (3, 8), "bubble": (0, 1)}
ENDS = ("fast", "slow")


def core(name):
    for c in CORES:
        if c["name"] == name:
            return c
    raise KeyError(name)


def params(c, end):
    """Core c's values at one end, as plain numbers."""
    k = ENDS.index(end)
    pick = lambda v: v[k] if isinstance(v, tuple) else v
    classes = {n: (u, pick(lat), pick(rep)) for n, (u, lat, rep) in c["classes"].items()}
    return dict(width=c["width"], fold=c["fold"], rob=c["rob"], window=pick(c["window"]),
                branch_queue=c["branch_queue"],
                classes=classes, uops=c.get("uops", {}),
                penalty=pick(BRANCHES["penalty"]), bubble=pick(BRANCHES["bubble"]))


# ---- decoding -------------------------------------------------------------

class Insn:
    __slots__ = ("pc", "text", "cls", "srcs", "dsts", "cond", "target", "hint")

    def __init__(self, pc, text, cls, srcs, dsts, cond=False, target=None, hint=""):
        self.pc, self.text, self.cls = pc, text, cls
        self.srcs, self.dsts = tuple(srcs), tuple(dsts)
        self.cond, self.target, self.hint = cond, target, hint


GPR = re.compile(r"^r(\d+)$")
CRF = re.compile(r"^cr([0-7])$")
MEM = re.compile(r"^(-?\d+)\((r\d+|0)\)$")
CRBITS = {"lt": 0, "gt": 1, "eq": 2, "so": 3, "un": 3}
ALU3 = {"add": GENERAL, "subf": GENERAL, "and": SIMPLE, "andc": SIMPLE, "or": SIMPLE,
        "orc": SIMPLE, "xor": SIMPLE, "nor": SIMPLE, "nand": SIMPLE, "eqv": SIMPLE,
        "slw": GENERAL, "srw": GENERAL, "sraw": SHIFT, "mullw": MUL, "mulhw": MULHW,
        "mulhwu": MULHW, "divw": DIV, "divwu": DIV, "sub": GENERAL}
ALU3_CA = {"addc": GENERAL, "subfc": GENERAL, "adde": GENERAL, "subfe": GENERAL}
ALU2 = {"addi": SIMPLE, "addis": SIMPLE, "ori": SIMPLE, "oris": SIMPLE, "xori": SIMPLE,
        "xoris": SIMPLE, "andi.": SIMPLE, "andis.": SIMPLE, "mulli": MULLI,
        "slwi": GENERAL, "srwi": GENERAL, "clrlwi": GENERAL, "clrrwi": GENERAL,
        "rotlwi": GENERAL, "rlwinm": GENERAL, "extlwi": GENERAL, "extrwi": GENERAL,
        "clrlslwi": GENERAL, "rotrwi": GENERAL, "subi": SIMPLE, "subis": SIMPLE}
ALU2_CA = {"addic": GENERAL, "addic.": GENERAL, "subfic": GENERAL, "srawi": SHIFT,
           "subic": GENERAL, "subic.": GENERAL}
ALU1 = {"mr": SIMPLE, "not": SIMPLE, "neg": SIMPLE, "extsb": SIMPLE, "extsh": SIMPLE,
        "cntlzw": GENERAL}
ALU1_CA = {"addze": GENERAL, "addme": GENERAL, "subfze": GENERAL, "subfme": GENERAL}
LOADS = {"lbz": LOAD, "lhz": LOAD, "lha": LOAD, "lwz": LOAD, "lbzu": LOADU, "lhzu": LOADU,
         "lwzu": LOADU, "lbzx": LOAD, "lwzx": LOAD, "lhzx": LOAD, "lbzux": LOADU}
STORES = {"stb": STORE, "sth": STORE, "stw": STORE, "stbu": STOREU, "stwu": STOREU,
          "stbx": STORE, "stwx": STORE, "sthx": STORE}
CONDS = ("eq", "ne", "lt", "gt", "le", "ge", "so", "ns", "un", "nu", "nl", "ng")
CA = "ca"


def _gpr(op, zero_is_literal=False):
    m = GPR.match(op)
    if m:
        if zero_is_literal and m.group(1) == "0":
            return []
        return ["r" + m.group(1)]
    if op == "0" and zero_is_literal:
        return []
    raise ValueError(f"not a GPR: {op}")


def _crfield_of_bit(op):
    """The CR field that a CR bit operand (eq, 4*cr7+eq, 30) names."""
    m = re.match(r"^4\*cr([0-7])\+(\w+)$", op)
    if m:
        return "cr" + m.group(1)
    if op in CRBITS:
        return "cr0"
    if op.isdigit():
        return f"cr{int(op) // 4}"
    raise ValueError(f"not a CR bit: {op}")


def decode(pc, text):
    """One instruction from objdump's text, e.g. 'lbzu    r9,1(r3)'."""
    text = re.sub(r"\s*<[^>]*>\s*$", "", text.strip())
    parts = text.split(None, 1)
    mn = parts[0]
    ops = [o.strip() for o in parts[1].split(",")] if len(parts) > 1 else []
    rec = mn.endswith(".") and mn not in ALU2 and mn not in ALU2_CA
    base = mn[:-1] if rec else mn
    extra_dst = ["cr0"] if rec else []
    d = lambda cls, srcs, dsts: Insn(pc, text, cls, srcs, dsts + extra_dst)

    if base == "nop":
        return d(SIMPLE, [], [])
    if base in ALU3:
        return d(ALU3[base], _gpr(ops[1]) + _gpr(ops[2]), _gpr(ops[0]))
    if base in ALU3_CA:
        ca_in = [CA] if base in ("adde", "subfe") else []
        return d(ALU3_CA[base], _gpr(ops[1]) + _gpr(ops[2]) + ca_in, _gpr(ops[0]) + [CA])
    if mn in ALU2 or base in ALU2:
        key = mn if mn in ALU2 else base
        dst = _gpr(ops[0]) + (["cr0"] if key.endswith(".") or rec else [])
        src = _gpr(ops[1], zero_is_literal=key in ("addi", "addis", "subi", "subis"))
        return Insn(pc, text, ALU2[key], src, dst)
    if mn in ALU2_CA or base in ALU2_CA:
        key = mn if mn in ALU2_CA else base
        dst = _gpr(ops[0]) + [CA] + (["cr0"] if key.endswith(".") or rec else [])
        return Insn(pc, text, ALU2_CA[key], _gpr(ops[1]), dst)
    if base in ALU1:
        return d(ALU1[base], _gpr(ops[1]), _gpr(ops[0]))
    if base in ALU1_CA:
        return d(ALU1_CA[base], _gpr(ops[1]) + [CA], _gpr(ops[0]) + [CA])
    if base in ("rlwimi", "inslwi", "insrwi"):
        return d(ROTATE, _gpr(ops[0]) + _gpr(ops[1]), _gpr(ops[0]))
    if base in ("li", "lis"):
        return d(SIMPLE, [], _gpr(ops[0]))
    if base in ("cmpw", "cmplw", "cmpwi", "cmplwi"):
        if CRF.match(ops[0]):
            crf, ops = ops[0], ops[1:]
        else:
            crf = "cr0"
        srcs = _gpr(ops[0]) + (_gpr(ops[1]) if base in ("cmpw", "cmplw") else [])
        return Insn(pc, text, COMPARE, srcs, [crf])
    if base in LOADS:
        if base.endswith("x"):
            srcs = _gpr(ops[1], zero_is_literal=True) + _gpr(ops[2])
            base_reg = ops[1]
        else:
            m = MEM.match(ops[1])
            if not m:
                raise ValueError(f"bad address in {text}")
            srcs = _gpr(m.group(2), zero_is_literal=True)
            base_reg = m.group(2)
        dsts = _gpr(ops[0])
        if LOADS[base] == LOADU:
            dsts = dsts + ["upd:" + base_reg]
        return d(LOADS[base], srcs, dsts)
    if base in STORES:
        if base.endswith("x"):
            srcs = _gpr(ops[0]) + _gpr(ops[1], zero_is_literal=True) + _gpr(ops[2])
            dsts = []
        else:
            m = MEM.match(ops[1])
            if not m:
                raise ValueError(f"bad address in {text}")
            srcs = _gpr(ops[0]) + _gpr(m.group(2), zero_is_literal=True)
            dsts = ["upd:" + m.group(2)] if STORES[base] == STOREU else []
        return d(STORES[base], srcs, dsts)
    if base in ("mtctr", "mtlr"):
        return d(MTSPR, _gpr(ops[0]), [base[2:]])
    if base in ("mfctr", "mflr"):
        return d(MFSPR, [base[2:]], _gpr(ops[0]))
    if base in ("crxor", "cror", "crand", "crnor", "creqv", "crandc", "crorc", "crnand"):
        return d(CRLOGIC, [_crfield_of_bit(ops[1]), _crfield_of_bit(ops[2]),
                           _crfield_of_bit(ops[0])], [_crfield_of_bit(ops[0])])
    if base in ("crset", "crclr"):
        return d(CRLOGIC, [_crfield_of_bit(ops[0])], [_crfield_of_bit(ops[0])])
    if base in ("crnot", "crmove"):
        return d(CRLOGIC, [_crfield_of_bit(ops[1]), _crfield_of_bit(ops[0])],
                 [_crfield_of_bit(ops[0])])
    if base == "isel":
        return d(ISEL, _gpr(ops[1], zero_is_literal=True) + _gpr(ops[2]) +
                 [_crfield_of_bit(ops[3])], _gpr(ops[0]))
    return _decode_branch(pc, text, mn, ops)


def _target(op):
    return int(op, 16)


def _decode_branch(pc, text, mn, ops):
    hint = mn[-1] if mn[-1] in "+-" else ""
    m = mn.rstrip("+-")
    if m in ("b", "bl"):
        return Insn(pc, text, BRANCH, [], ["lr"] if m == "bl" else [],
                    target=_target(ops[0]))
    if m in ("blr", "blrl"):
        return Insn(pc, text, BRANCH, ["lr"], ["lr"] if m == "blrl" else [])
    if m in ("bctr", "bctrl"):
        return Insn(pc, text, BRANCH, ["ctr"], ["lr"] if m == "bctrl" else [])
    if m in ("bcl", "bc") and ops and ops[0] == "20":
        # BO 20: branch always (the PIC sequence's bcl 20,31,next).
        return Insn(pc, text, BRANCH, [], ["lr"] if m == "bcl" else [],
                    target=_target(ops[2]))
    if m in ("bdnz", "bdz"):
        return Insn(pc, text, BRANCH, ["ctr"], ["ctr"], cond=True, target=_target(ops[0]),
                    hint=hint)
    for c in CONDS:
        for suffix, lr in (("", False), ("lr", True)):
            if m == "b" + c + suffix:
                crf = ops[0] if ops and CRF.match(ops[0]) else "cr0"
                rest = ops[1:] if ops and CRF.match(ops[0]) else ops
                srcs = [crf] + (["lr"] if lr else [])
                return Insn(pc, text, BRANCH, srcs, [], cond=True,
                            target=None if lr else _target(rest[0]), hint=hint)
    raise ValueError(f"ppc_timing: cannot model {text!r} at {pc:#x}")


DISASM = re.compile(r"^\s*([0-9a-f]+):\s+(\S.*)$")


def parse_disassembly(text):
    """Instructions by address, from objdump -d --no-show-raw-insn output."""
    code = {}
    for line in text.splitlines():
        m = DISASM.match(line)
        if m:
            pc = int(m.group(1), 16)
            code[pc] = decode(pc, m.group(2))
    return code


# ---- the model ------------------------------------------------------------

def simulate(code, trace, p):
    """Cycles to run `trace` (addresses in execution order) on the core
    whose values at one end are `p` (see params)."""
    width, fold, rob, window = p["width"], p["fold"], p["rob"], p["window"]
    own_branch_queue = p["branch_queue"]
    penalty, bubble, classes, uops = p["penalty"], p["bubble"], p["classes"], p["uops"]

    # Per static instruction: what the loop needs, resolved once.
    prepared = {}
    for pc, ins in code.items():
        if ins.cls not in classes:
            raise ValueError(f"ppc_timing: this core has no {ins.cls} ({ins.text})")
        units, lat, rep = classes[ins.cls]
        slots = 0 if (fold and ins.cls == BRANCH) else uops.get(ins.cls, 1)
        # A load's updated base is written like a simple op's result.
        dsts = tuple((r[4:], classes[SIMPLE][1]) if r.startswith("upd:") else (r, lat)
                     for r in ins.dsts)
        queue = 1 if (ins.cls == BRANCH and own_branch_queue) else 0
        prepared[pc] = (ins, units, lat, rep, slots, dsts, queue)

    ready = {}
    busy = collections.defaultdict(set)   # per unit, the cycles it is held
    counters = {}
    n = len(trace)
    queues = ([], [])
    in_rob = []     # completion cycles of the instructions that take an entry
    disp_cycle, disp_used = 0, 0
    fetch_ok = 0
    comp_cycle, comp_used, last_complete = -1, 0, 0
    for k in range(n):
        pc = trace[k]
        ins, units, lat, rep, slots, dsts, queue = prepared[pc]
        # Dispatch.
        t = fetch_ok if fetch_ok > disp_cycle else disp_cycle
        if slots and len(in_rob) >= rob and in_rob[-rob] > t:
            t = in_rob[-rob]
        if t == disp_cycle:
            if disp_used + slots > width:
                t += 1
                disp_used = slots
            else:
                disp_used += slots
        else:
            disp_used = slots
        disp_cycle = t
        dispatch = t
        if k % 4096 == 0:   # nothing issues before its dispatch
            for x in busy:
                busy[x] = {c for c in busy[x] if c >= t}
        # Issue.
        for r in ins.srcs:
            rt = ready.get(r, 0)
            if rt > t:
                t = rt
        order = queues[queue]
        if len(order) >= window and order[-window] > t:
            t = order[-window]
        # The earliest cycle from t at which some alternative's units are
        # all free for the repeat rate: a later instruction may take a
        # cycle that an earlier one left free.
        best = None
        for alt in units:
            u = t
            while any(c in busy[x] for x in alt for c in range(u, u + rep)):
                u += 1
            if best is None or u < best[0]:
                best = (u, alt)
        t = best[0]
        for x in best[1]:
            busy[x].update(range(t, t + rep))
        order.append(t)
        for r, l in dsts:
            ready[r] = t + l
        # Completion, in order, `width` a cycle.
        c = t + lat
        if c < last_complete:
            c = last_complete
        if c == comp_cycle:
            if comp_used >= width:
                c += 1
                comp_used = 1
            else:
                comp_used += 1
        else:
            comp_used = 1
        comp_cycle = c
        last_complete = c
        if slots:
            in_rob.append(c)
        # Branches: where the next instruction comes from, and when.
        if ins.cls == BRANCH:
            nxt = trace[k + 1] if k + 1 < n else None
            taken = nxt != pc + 4
            if ins.cond:
                s = counters.get(pc)
                if s is None:
                    backward = ins.target is not None and ins.target <= pc
                    s = 2 if (ins.hint == "+" or (backward and ins.hint != "-")) else 1
                if (s >= 2) != taken:
                    fetch_ok = max(fetch_ok, t + penalty)
                counters[pc] = min(3, s + 1) if taken else max(0, s - 1)
            if taken:
                fetch_ok = max(fetch_ok, dispatch + 1 + bubble)
    return last_complete
