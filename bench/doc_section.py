# SPDX-License-Identifier: BSD-3-Clause
"""Writes a report into its section of a Markdown page, between the lines
<!-- begin NAME --> and <!-- end NAME -->, leaving the prose around it as
it is."""
import sys


def write_section(path, name, text):
    begin, end = f"<!-- begin {name} -->", f"<!-- end {name} -->"
    with open(path) as f:
        page = f.read()
    i, j = page.find(begin), page.find(end)
    if i < 0 or j < i:
        sys.exit(f"{path}: no section {name} (from '{begin}' to '{end}')")
    page = page[:i + len(begin)] + "\n\n" + text.strip("\n") + "\n\n" + page[j:]
    with open(path, "w") as f:
        f.write(page)


def read_section(page, name):
    """The text of the section NAME of a page's text."""
    begin, end = f"<!-- begin {name} -->", f"<!-- end {name} -->"
    i, j = page.find(begin), page.find(end)
    if i < 0 or j < i:
        sys.exit(f"no section {name} (from '{begin}' to '{end}')")
    return page[i + len(begin):j]
