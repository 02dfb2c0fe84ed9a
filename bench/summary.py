# SPDX-License-Identifier: BSD-3-Clause
"""Writes the summaries of the generated tables: the README's performance
table (section performance of README.md) and the ppc32 summary of
docs/performance.md (section ppc32-summary), from the tables that
timing-model/estimate-cycles and bench/report write into
docs/performance.md (sections ppc32 and host-benchmark), so that every
figure is rounded once, where those tools print it.  They run it after
writing their own sections; it also runs alone.

usage: bench/summary.py [--page docs/performance.md] [--readme README.md]
"""
import argparse
import os
import re
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path[:0] = [HERE, os.path.join(HERE, "..", "timing-model")]
import ppc_timing  # noqa: E402
from doc_section import read_section, write_section  # noqa: E402


def tables(text):
    """Each Markdown table of text as a list of rows, each a list of cells,
    the heading row first."""
    out, rows = [], []
    for line in text.splitlines() + [""]:
        if line.startswith("|"):
            cells = [c.strip() for c in line.strip().strip("|").split("|")]
            if not all(re.fullmatch(r"-+:?", c) for c in cells):
                rows.append(cells)
        elif rows:
            out.append(rows)
            rows = []
    return out


def table_with(text, heading):
    for t in tables(text):
        if t[0][:len(heading)] == heading:
            return t
    sys.exit(f"summary: no table headed {' | '.join(heading)}")


def number(cell):
    return float(cell.replace("*", ""))


def ppc32_worst(section):
    """{workload: {"ceiling"|"limit": (ratio, core, retok's cycles a byte)}}:
    the worst of both ends on any core, as the cycles table prints it, and
    retok's cycles a byte there."""
    t = table_with(section, ["workload", "core"])
    col = {name: t[0].index(name) for name in ("retok / ceiling", "retok / limit")}
    retok = t[0].index("retok")
    worst = {}
    for row in t[1:]:
        w, core = row[0], row[1]
        cycles = row[retok].split(" / ")
        for name, i in col.items():
            ref = name.split(" / ")[1]
            ratios = [number(x) for x in row[i].split(" / ")]
            end = ratios.index(max(ratios))
            best = worst.setdefault(w, {}).get(ref)
            if best is None or ratios[end] > best[0]:
                worst[w][ref] = (ratios[end], core, cycles[end])
    return worst


def host_figures(section):
    """{workload: (retok / ceiling, retok's ns a byte)} and the processor
    named by the host benchmark's record."""
    t = table_with(section, ["workload"])
    ratio = t[0].index("retok_strtok_r / ceiling")
    ns = t[0].index("retok_strtok_r, ns a byte")
    m = re.search(r"processor ([^,]+),", section)
    if not m:
        sys.exit("summary: the host benchmark's record names no processor (bench/report)")
    return {row[0]: (row[ratio], row[ns]) for row in t[1:]}, m.group(1)


def workload_texts(page):
    """{workload: (text, set)} from the page's table of workloads."""
    t = table_with(page, ["workload", "file (package)", "set"])
    out = {}
    for row in t[1:]:
        names = [n.strip() for n in row[0].split(",")]
        if len(names) == 1:
            out[names[0]] = (row[1], row[2])
        else:
            for n, s in zip(names, row[2].split(" / ")):
                out[n] = ("generated", s.strip())
    return out


def readme_table(page):
    """page: the text of docs/performance.md."""
    worst = ppc32_worst(read_section(page, "ppc32"))
    host, processor = host_figures(read_section(page, "host-benchmark"))
    texts = workload_texts(page)
    cores = ", ".join(c["name"] for c in ppc_timing.CORES)
    out = [f"PowerPC cores modelled ([the model](docs/performance.md#32-bit-powerpc-cycles-from-a-"
           f"timing-model)): {cores}. x86-64 measured on an {processor}.", "",
           "| workload | text | set | 32-bit PowerPC (GCC): retok's cycles ÷ the ceiling's, "
           "worst core (retok's cycles a byte there), lower is better | x86-64: retok's time "
           "÷ the ceiling's (retok's ns a byte), lower is better |",
           "|---|---|---|---:|---:|"]
    # Real text first, then the generated workloads.
    order = sorted(worst, key=lambda w: texts.get(w, ("",))[0] == "generated")
    for w in order:
        refs = worst[w]
        text, dset = texts.get(w, ("", ""))
        value, core, cycles = refs["ceiling"]
        ratio, ns = host.get(w, ("", ""))
        out.append(f"| {w} | {text} | {dset} | {value:.2f} ({core}, {cycles}) "
                   f"| {ratio} ({ns}) |")
    limits = sorted((refs["limit"][0], w) for w, refs in worst.items())
    out += ["", f"Against the limit, retok's cycles ÷ the limit's on the worst core run from "
            f"{limits[0][0]:.2f} ({limits[0][1]}) to {limits[-1][0]:.2f} ({limits[-1][1]})."]
    return "\n".join(out)


def ppc32_summary(page):
    """page: the text of docs/performance.md."""
    section = read_section(page, "ppc32")
    worst = ppc32_worst(section)
    ins = table_with(section, ["workload", "ceiling", "limit", "retok"])
    out = ["| workload | instructions per byte: ceiling / limit / retok | retok's cycles ÷ "
           "the ceiling's, worst core (retok's cycles a byte there; lower is better) | retok's "
           "cycles ÷ the limit's, worst core (lower is better) |",
           "|---|---|---:|---:|"]
    for row in ins[1:]:
        w = row[0]
        c, l = worst[w]["ceiling"], worst[w]["limit"]
        out.append(f"| {w} | {row[1]} / {row[2]} / {row[3]} | {c[0]:.2f} ({c[1]}, {c[2]}) "
                   f"| {l[0]:.2f} ({l[1]}) |")
    return "\n".join(out)


def write_summaries(page="docs/performance.md", readme=None):
    """readme: by default the README.md of the tree that holds page."""
    if readme is None:
        readme = os.path.join(os.path.dirname(os.path.abspath(page)), "..", "README.md")
    with open(page) as f:
        text = f.read()
    write_section(page, "ppc32-summary", ppc32_summary(text))
    write_section(readme, "performance", readme_table(text))


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--page", default="docs/performance.md")
    ap.add_argument("--readme", help="default: the README.md above the page's directory")
    a = ap.parse_args()
    write_summaries(a.page, a.readme)


if __name__ == "__main__":
    main()
