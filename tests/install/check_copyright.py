#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Checks COPYRIGHT, the licences in Debian's machine-readable copyright format (DEP-5).

Usage: check_copyright.py SOURCE_DIR

The header names the format; every Files paragraph has a Copyright and a License field whose
licence has a paragraph of its own with its text or where to find it; every pattern matches at
least one file of the repository (a pattern that matches nothing has gone stale, and its files
fell back to the licence of "*"). Skipped (exit code 77) outside a git checkout.
"""
import fnmatch
import subprocess
import sys

FORMAT = "https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/"


def paragraphs(text):
    """Each paragraph as {field: value}; a continuation line (leading blank) joins its field."""
    result = []
    for block in text.split("\n\n"):
        fields, name = {}, None
        for line in block.splitlines():
            if line.startswith((" ", "\t")):
                if name is None:
                    raise ValueError(f"a continuation line opens a paragraph: {line!r}")
                fields[name] += "\n" + line.strip()
            else:
                name, _, value = line.partition(":")
                if not _ or name in fields:
                    raise ValueError(f"not a new field: {line!r}")
                fields[name] = value.strip()
        if fields:
            result.append(fields)
    return result


def problems(text, files):
    found = []
    header, *rest = paragraphs(text)
    if header.get("Format") != FORMAT:
        found.append(f"the header's Format is not {FORMAT}")
    licences = {p["License"].split("\n")[0]: p for p in rest if "Files" not in p}
    for paragraph in (p for p in rest if "Files" in p):
        patterns = paragraph["Files"].split()
        for field in ("Copyright", "License"):
            if not paragraph.get(field):
                found.append(f"Files: {patterns[0]}...: no {field}")
        for name in paragraph.get("License", "").replace(" and ", " or ").split(" or "):
            name = name.strip()
            if name and len(licences.get(name, {}).get("License", "").split("\n")) < 2:
                found.append(f"the licence {name} has no paragraph with its text")
        for pattern in patterns:
            if not any(fnmatch.fnmatchcase(f, pattern) for f in files):
                found.append(f"the pattern {pattern} matches no file")
    return found


def main():
    source = sys.argv[1]
    listing = subprocess.run(["git", "-C", source, "ls-files"], capture_output=True, text=True)
    if listing.returncode != 0:
        print("not a git checkout: skipped")
        return 77
    with open(f"{source}/COPYRIGHT", encoding="utf-8") as f:
        text = f.read()
    try:
        found = problems(text, listing.stdout.splitlines())
    except ValueError as error:
        found = [str(error)]
    for problem in found:
        print("COPYRIGHT:", problem)
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main())
