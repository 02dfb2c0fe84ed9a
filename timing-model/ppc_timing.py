# SPDX-License-Identifier: BSD-3-Clause
"""A timing model of 32-bit PowerPC cores, driven by an executed trace.

Each instruction is decoded from the program's own disassembly (objdump -d,
in the 32-bit dialect, which shows each conditional branch's static
prediction as + or -) into its timing class and the registers it reads and
writes: GPRs, CR fields, CTR, LR and XER's carry.  The trace (the address
of every instruction executed, in order) then runs through a model of each
core:

- dispatch in order, `width` instructions a cycle; a branch that the core
  folds takes no dispatch slot (the 750 and 7450 fold every branch, the
  e600 a taken one that writes neither LR nor CTR, the e300 all but a
  conditional one on CTR or LR);
- issue once the inputs are ready, on the first unit that can run the class
  and is free then, holding it for the class's repeat rate; an instruction cannot issue
  before the one `window` places earlier in its queue has (window 1 is
  in-order issue); branches have a queue of their own on the cores with a
  branch unit, so that one waiting for its condition holds up no other
  instruction, and share the one queue on the 440 and 405, whose branches
  go down the pipe like the rest;
- results after the class's latency; completion in order, `width` a cycle,
  and dispatch waits while `rob` instructions are not yet complete (a
  folded branch takes no entry);
- conditional branches predicted by a 2-bit counter per branch address,
  starting weakly towards the static guess (backward taken, forward not,
  the hint reversing it), or on the e300 and 405 by the static guess
  alone; a misprediction lets the next instruction dispatch only `penalty`
  cycles after the branch issues, or on the e300 and 405 after its
  condition is ready (a branch whose condition was ready early needs no
  guess); there, too, a bclr or bcctr waits so for LR or CTR;
- on the e600, e300 and 405 a fetch stage: `width` instructions a cycle
  within an aligned block, into a queue of so many entries; a taken
  branch ends its fetch group and its target comes `bubble` cycles later
  than the next group would.  On the others a taken branch ends its
  dispatch group and adds `bubble` cycles.

Not modelled: caches (every access hits), memory dependences between stores
and loads, fetch alignment on today's four cores (e500, 7450, 750, 440),
the multiplier's early exit, the e300's record forms on its SRU.

The facts per core come from LLVM's itineraries for the e500, 7450, 750
and 440, and for the e600, e300 and 405 from their manuals, data sheets and
GCC's models.  Where they leave a choice (values inferred from them or
assumed, how far a core issues out of order, branch penalties), a core has
two ends: "fast" takes every choice at its optimistic value and "slow" at
its pessimistic one.  Each value below is written (fast, slow) where the
two differ; each core's comment says which of its values are assumptions.
"""
import collections
import re

# Timing classes of the instructions this code runs.
SIMPLE, ADD, GENERAL, ROTATE, COMPARE, SHIFT = ("simple", "add", "general", "rotate", "compare",
                                                "shift")
MUL, MULLI, MULHW, DIV = "mul", "mulli", "mulhw", "div"
LOAD, LOADU, STORE, STOREU = "load", "loadu", "store", "storeu"
BRANCH, MTSPR, MFSPR, CRLOGIC, ISEL = "branch", "mtspr", "mfspr", "crlogic", "isel"

INTEGER = (SIMPLE, ADD, GENERAL, ROTATE, COMPARE)


def _g(units, lat, rep=None):
    """A class's units (a list of alternatives, each a tuple of units held
    at once), latency and repeat rate, each a value or a (fast, slow) pair."""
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
    return dict(name="750/7400", width=2, fold="all", branch_queue=True, rob=6, window=(6, 1), classes=cls)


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
    return dict(name="7450", width=3, fold="all", branch_queue=True, rob=16, window=(16, 1), classes=cls)


def _core_440():
    # Fast takes the latencies the file's comments give (simple results
    # after one stage, loads 3 cycles); slow takes LLVM's edge latencies
    # from the operand cycles.  In order, two a cycle; branches go down
    # the I-pipe.
    ij = [("I",), ("J",)]
    cls = {c: _g(ij, (1, 2)) for c in (SIMPLE, ADD, GENERAL, ROTATE, SHIFT)}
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
    return dict(name="440", width=2, fold="none", branch_queue=False, rob=8, window=(1, 1), classes=cls)


def _core_e500():
    # The e500 and e500mc files agree but for the multiplier.  Fast takes
    # the latencies the comments state (from the cores' reference manuals)
    # and the e500mc's pipelined multiplier; slow takes LLVM's edge
    # latencies from the operand cycles (stated + 2, a compare's CR to a
    # branch 5) and the e500 model's multiplier, held 4 cycles.  lbzu is
    # two micro-ops, on a simple unit and the LSU.
    su = [("SU0",), ("SU1",)]
    cls = {c: _g(su, (1, 3)) for c in (SIMPLE, ADD, GENERAL, ROTATE, SHIFT)}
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
    return dict(name="e500", width=2, fold="none", branch_queue=True, rob=14,
                window=(4, 1), classes=cls, uops={LOADU: 2, STOREU: 2})


def _core_e600():
    # e600 (MPC7448, MPC8641): the 7450's core [A: no integer timing found
    # that differs], from its data sheets and the family's optimization
    # guide.  Three simple IUs, IU2 for multiply, divide, SPR moves and CR
    # logic; a compare 1 cycle (2 in GCC's model, slow); a 32-bit multiply
    # 4, IU2 held 2, smaller operands 3 and 1 (their size is not followed:
    # fast takes the small ones).  Fetch: four a cycle within a 32-byte
    # block into a 12-entry queue; a taken branch costs a cycle of fetch,
    # two for bclr/bcctr, whose target the BTIC does not give.  A branch
    # folds when taken unless it writes LR or CTR; otherwise it takes a
    # dispatch slot and a completion entry.  The BHT as on the 7450.  From
    # a mispredicted branch to the next dispatch: 3 cycles in the guide's
    # worked example; 6, the data sheet's minimum penalty, at the slow end.
    iu = [("IU1a",), ("IU1b",), ("IU1c",)]
    cls = {c: _g(iu, 1) for c in (SIMPLE, ADD, GENERAL, ROTATE, SHIFT)}
    cls.update({
        COMPARE: _g(iu, (1, 2), 1),
        MUL: _g([("IU2",)], (3, 4), (1, 2)),
        MULLI: _g([("IU2",)], 3, 1),
        MULHW: _g([("IU2",)], 4, 2),
        DIV: _g([("IU2",)], 23),
        LOAD: _g([("LSU",)], 3, 1),
        LOADU: _g([("LSU",)], 3, 1),
        STORE: _g([("LSU",)], 3, 1),
        STOREU: _g([("LSU",)], 3, 1),
        BRANCH: _g([("BPU",)], 1),
        MTSPR: _g([("IU2",)], 2, (1, 2)),
        MFSPR: _g([("IU2",)], 2, (1, 2)),
        CRLOGIC: _g([("IU2",)], (1, 2), 1),
    })
    return dict(name="e600", width=3, fold="taken", branch_queue=True, rob=16, window=(16, 1),
                classes=cls, penalty=(3, 6),
                fetch=dict(width=4, block=32, bubble=1, indirect=2, queue=12, leave="dispatch"))


def _core_e300(name, iu, adds, compare, mul, div, spr, crlogic):
    # e300, from the 603e and G2 manuals and GCC's models (its own timing
    # tables were not read).  Two a cycle from a 6-entry queue into one
    # reservation station per unit, plus a folded branch: every branch but
    # a conditional one on CTR or LR folds.  Loads 2 cycles, pipelined.
    # Static prediction, the CR looked ahead: a wrong guess costs only when
    # the branch had to guess.  Assumed [A]: fast lets an instruction pass
    # two waiting ones, slow issues in order; five in flight (the 603e's
    # five renames); a store completes after 2 cycles (GCC), 3 (603e,
    # slow); fetch two a cycle within a 32-byte block, an aligned pair at
    # the slow end; a taken branch's target one cycle after it (fast) or
    # two; from a wrong guess, or an indirect target not yet known, to the
    # next dispatch 2 or 3 cycles after the condition (or LR, CTR) is
    # ready; the SRU's adds and compares not serialized.
    cls = {c: _g(iu, 1) for c in (SIMPLE, GENERAL, ROTATE, SHIFT)}
    sru = [("SRU",)]
    cls.update({
        ADD: _g(adds, 1),
        COMPARE: _g(iu + sru, compare, 1),
        MUL: _g(iu, mul[0], mul[1]),
        MULLI: _g(iu, 2),
        MULHW: _g(iu, mul[0], mul[1]),
        DIV: _g(iu, div[0], div[1]),
        LOAD: _g([("LSU",)], 2, 1),
        LOADU: _g([("LSU",)], 2, 1),
        STORE: _g([("LSU",)], (2, 3), 1),
        STOREU: _g([("LSU",)], (2, 3), 1),
        BRANCH: _g([("BPU",)], 1),
        MTSPR: _g(sru, spr, 1),
        MFSPR: _g(sru, (1, 2), 1),
        CRLOGIC: _g(sru, crlogic, 1),
    })
    return dict(name=name, width=2, fold="cr", branch_queue=True, rob=5, window=(3, 1),
                classes=cls, predict="static", resolve="ready", penalty=(2, 3),
                fetch=dict(width=2, block=(32, 8), bubble=(0, 1), indirect=(0, 1), queue=6,
                           leave="dispatch"))


def _core_e300c1():
    # e300c1 (MPC8349, MPC8347, MPC8343): one IU, and the SRU takes adds
    # and compares too (603e manual); a compare's CR 1 cycle, 3 at the
    # slow end (GCC's 603e model); mullw 2, 3 slow, IU held 2; SPR moves
    # and CR logic as on the 603e (GCC), at the slow end.
    iu = [("IU",)]
    return _core_e300("e300c1", iu, iu + [("SRU",)], (1, 3), ((2, 3), 2), (37, 37),
                      (1, 4), (1, 2))


def _core_e300c3():
    # e300c3 (MPC8315, MPC8377, MPC8308): two IUs; mullw at most 2 cycles,
    # not pipelined; compares on either IU or the SRU, 1 cycle (GCC's
    # e300c3 model); adds on the SRU too at the fast end only [A].
    iu = [("IU1",), ("IU2",)]
    return _core_e300("e300c3", iu, (iu + [("SRU",)], iu), 1, (2, 2), (20, 19), 1, 1)


def _core_405():
    # PPC405 (IBM, AMCC; in Xilinx's Virtex-II Pro and Virtex-4): scalar
    # and in order, one instruction a cycle through its one execute stage,
    # a branch as well [A]; everything 1 cycle but loads (2 to their use;
    # 3 with the operand forwarding a system may disable, slow), multiply
    # (the operands' size is not followed: 16-bit ones, 3 and held 2, at
    # the fast end, 32-bit ones, 5 and held 4, at the slow end; GCC) and
    # divide (35).  Fetch two a cycle into DCD and two prefetch buffers,
    # within a 32-byte line, or at the slow end an aligned pair [A]; a
    # taken branch's target arrives two cycles after the branch did, so it
    # costs 1 cycle when it waited behind another instruction and 2 when it
    # reached decode first.  Static prediction: a wrong guess, or a
    # bclr/bcctr whose target register is not yet known, lets the next
    # instruction issue 3 cycles after the condition (or LR, CTR) is ready,
    # which is 3, 2 and 1 cycles for none, one and two between (manual).
    x = [("EXE",)]
    cls = {c: _g(x, 1) for c in INTEGER + (SHIFT, STORE, STOREU, BRANCH, MTSPR)}
    cls.update({
        MUL: _g(x, (3, 5), (2, 4)),
        MULLI: _g(x, 3, 2),
        MULHW: _g(x, (3, 5), (2, 4)),
        DIV: _g(x, 35),
        LOAD: _g(x, (2, 3), 1),
        LOADU: _g(x, (2, 3), 1),
        MFSPR: _g(x, (1, 2), 1),
        CRLOGIC: _g(x, (1, 2), 1),
    })
    return dict(name="405", width=1, fold="none", branch_queue=False, rob=4, window=1,
                classes=cls, predict="static", resolve="ready", penalty=3,
                fetch=dict(width=2, block=(32, 8), bubble=1, indirect=1, queue=3, leave="issue"))


CORES = [_core_e500(), _core_7450(), _core_750(), _core_440(),
         _core_e600(), _core_e300c1(), _core_e300c3(), _core_405()]
# What the cores share unless they say: a misprediction's penalty and a
# taken branch's bubble, neither given by the facts.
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
    classes = {n: (pick(u), pick(lat), pick(rep)) for n, (u, lat, rep) in c["classes"].items()}
    fetch = c.get("fetch")
    return dict(width=c["width"], fold=c["fold"], rob=c["rob"], window=pick(c["window"]),
                branch_queue=c["branch_queue"],
                classes=classes, uops=c.get("uops", {}),
                penalty=pick(c.get("penalty", BRANCHES["penalty"])),
                bubble=pick(BRANCHES["bubble"]),
                predict=c.get("predict", "dynamic"), resolve=c.get("resolve", "issue"),
                fetch=fetch and {n: pick(v) for n, v in fetch.items()})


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
ALU3 = {"add": ADD, "subf": GENERAL, "and": SIMPLE, "andc": SIMPLE, "or": SIMPLE,
        "orc": SIMPLE, "xor": SIMPLE, "nor": SIMPLE, "nand": SIMPLE, "eqv": SIMPLE,
        "slw": GENERAL, "srw": GENERAL, "sraw": SHIFT, "mullw": MUL, "mulhw": MULHW,
        "mulhwu": MULHW, "divw": DIV, "divwu": DIV, "sub": GENERAL}
ALU3_CA = {"addc": GENERAL, "subfc": GENERAL, "adde": GENERAL, "subfe": GENERAL}
ALU2 = {"addi": ADD, "addis": ADD, "ori": SIMPLE, "oris": SIMPLE, "xori": SIMPLE,
        "xoris": SIMPLE, "andi.": SIMPLE, "andis.": SIMPLE, "mulli": MULLI,
        "slwi": GENERAL, "srwi": GENERAL, "clrlwi": GENERAL, "clrrwi": GENERAL,
        "rotlwi": GENERAL, "rlwinm": GENERAL, "extlwi": GENERAL, "extrwi": GENERAL,
        "clrlslwi": GENERAL, "rotrwi": GENERAL, "subi": ADD, "subis": ADD}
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
        return d(ADD, [], _gpr(ops[0]))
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

def guess_taken(ins):
    """The static guess for a conditional branch: the hint where objdump
    shows one (+ taken, - not), else taken backward and not forward, and a
    bclr or bcctr not taken."""
    if ins.hint:
        return ins.hint == "+"
    return ins.target is not None and ins.target <= ins.pc


def _slots(fold, ins, uops):
    """Dispatch slots of a branch when taken and when not."""
    spr = {"ctr", "lr"}
    n = uops.get(BRANCH, 1)
    if fold == "all":
        return 0, 0
    if fold == "taken":   # unless it writes LR or CTR
        return (n if spr & set(ins.dsts) else 0), n
    if fold == "cr":      # all but a conditional one on CTR or LR
        return (0, 0) if not ins.cond or not spr & set(ins.srcs + ins.dsts) else (n, n)
    return n, n


def simulate(code, trace, p, charge=None):
    """Cycles to run `trace` (addresses in execution order) on the core
    whose values at one end are `p` (see params).  With a list `charge` as
    long as the trace, each instruction's entry is set to how much it moved
    the in-order completion time on: the entries sum to the cycles."""
    width, rob, window = p["width"], p["rob"], p["window"]
    own_branch_queue = p["branch_queue"]
    penalty, bubble, classes, uops = p["penalty"], p["bubble"], p["classes"], p["uops"]
    static, at_ready, fetch = p["predict"] == "static", p["resolve"] == "ready", p["fetch"]

    # Per static instruction: what the loop needs, resolved once.  Registers
    # and units are numbered; each unit's busy cycles are a set.
    regs, units = {}, {}
    prepared = {}
    for pc, ins in code.items():
        if ins.cls not in classes:
            raise ValueError(f"ppc_timing: this core has no {ins.cls} ({ins.text})")
        alts, lat, rep = classes[ins.cls]
        alts = tuple(tuple(units.setdefault(x, set()) for x in alt) for alt in alts)
        # One unit, or one of several: the common case.
        singles = tuple(a[0] for a in alts) if all(len(a) == 1 for a in alts) else None
        srcs = tuple(regs.setdefault(r, len(regs)) for r in ins.srcs)
        # A load's updated base is written like a simple op's result.
        dsts = tuple((regs.setdefault(r[4:], len(regs)), classes[SIMPLE][1]) if r.startswith("upd:")
                     else (regs.setdefault(r, len(regs)), lat) for r in ins.dsts)
        queue = 1 if (ins.cls == BRANCH and own_branch_queue) else 0
        br = None
        slots = uops.get(ins.cls, 1)
        if ins.cls == BRANCH:
            taken_slots, slots = _slots(p["fold"], ins, uops)
            indirect = ins.target is None
            br = (ins.cond, guess_taken(ins), taken_slots,
                  (fetch["indirect"] if indirect else fetch["bubble"]) if fetch else bubble,
                  static and indirect)
        prepared[pc] = (srcs, alts, singles, lat, rep, slots, dsts, queue, br)

    ready = [0] * len(regs)
    sets = list(units.values())
    counters = {}
    n = len(trace)
    queues = ([], [])
    in_rob = []     # completion cycles of the instructions that take an entry
    disp_cycle, disp_used = 0, 0
    fetch_ok = 0
    comp_cycle, comp_used, last_complete = -1, 0, 0
    if fetch:
        f_width, f_queue, leave_at_issue = fetch["width"], fetch["queue"], fetch["leave"] == "issue"
        f_shift = fetch["block"].bit_length() - 1
        q, f_used, f_block, f_min, f_new = -1, 0, -1, 0, True
        leave = []  # when each instruction left the fetch queue
    for k in range(n):
        pc = trace[k]
        srcs, alts, singles, lat, rep, slots, dsts, queue, br = prepared[pc]
        if br is not None:
            taken = k + 1 < n and trace[k + 1] != pc + 4
            if taken:
                slots = br[2]
        if fetch:
            # Fetch: `f_width` a cycle within an aligned block, a new group
            # after a taken or mispredicted branch, into a queue of
            # `f_queue`; q is the cycle the instruction can dispatch.
            block = pc >> f_shift
            same = not f_new and f_used < f_width and block == f_block
            qq = q if same else q + 1
            if qq < f_min:
                qq = f_min
            if k >= f_queue and leave[k - f_queue] >= qq:
                qq = leave[k - f_queue] + 1
            if qq != q or not same:
                q, f_used, f_block = qq, 1, block
            else:
                f_used += 1
            f_new = False
            t = q if q > disp_cycle else disp_cycle
        else:
            t = fetch_ok if fetch_ok > disp_cycle else disp_cycle
        # Dispatch.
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
            for x in sets:
                x.difference_update([c for c in x if c < t])
        # Issue.
        inputs = 0
        for r in srcs:
            if ready[r] > inputs:
                inputs = ready[r]
        if inputs > t:
            t = inputs
        order = queues[queue]
        if len(order) >= window and order[-window] > t:
            t = order[-window]
        # The earliest cycle from t at which some alternative's units are
        # all free for the repeat rate: a later instruction may take a
        # cycle that an earlier one left free.
        if singles is not None and rep == 1:
            if len(singles) == 1:
                x = singles[0]
                while t in x:
                    t += 1
                x.add(t)
            else:
                best = -1
                for x in singles:
                    u = t
                    while u in x:
                        u += 1
                    if best < 0 or u < best:
                        best, bx = u, x
                        if u == t:
                            break
                t = best
                bx.add(t)
        elif singles is not None:
            best = -1
            for x in singles:
                u = c = t
                end = t + rep
                while c < end:
                    if c in x:
                        u = c = c + 1   # no start up to c is free
                        end = u + rep
                    else:
                        c += 1
                if best < 0 or u < best:
                    best, bx = u, x
                    if u == t:
                        break
            t = best
            bx.update(range(t, t + rep))
        else:
            best = -1
            for alt in alts:
                u = c = t
                while c < u + rep:
                    for x in alt:
                        if c in x:
                            u = c = c + 1   # no start up to c is free
                            break
                    else:
                        c += 1
                if best < 0 or u < best:
                    best, balt = u, alt
                    if u == t:
                        break
            t = best
            for x in balt:
                x.update(range(t, t + rep))
        order.append(t)
        for r, l in dsts:
            ready[r] = t + l
        if fetch:
            leave.append(t if leave_at_issue else dispatch)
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
        if charge is not None:
            charge[k] = c - last_complete
        last_complete = c
        if slots:
            in_rob.append(c)
        # Branches: where the next instruction comes from, and when.
        if br is not None:
            cond, guess, _, bub, late_target = br
            wrong = False
            if cond:
                if static:
                    wrong = guess != taken
                else:
                    s = counters.get(pc)
                    if s is None:
                        s = 2 if guess else 1
                    wrong = (s >= 2) != taken
                    counters[pc] = min(3, s + 1) if taken else max(0, s - 1)
            if wrong or (late_target and taken):
                when = (inputs if at_ready else t) + penalty
                if fetch:
                    f_new = True
                    if when > f_min:
                        f_min = when
                elif when > fetch_ok:
                    fetch_ok = when
            if taken:
                if fetch:
                    f_new = True
                    if q + 1 + bub > f_min:
                        f_min = q + 1 + bub
                elif dispatch + 1 + bub > fetch_ok:
                    fetch_ok = dispatch + 1 + bub
    return last_complete
