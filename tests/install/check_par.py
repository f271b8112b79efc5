#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Proves the bundled stage set playable with the stage solver and checks its par table.

Usage: check_par.py SOLVER SET.sts PAR.txt

Every stage must be clearable on Normal, and the par table beside the set must list the set's
stages by number and name. The proof takes the solver's first checked plan of each stage, which
comes after at most some 1,500 states; the search is bounded by states, never by time, so that
the verdict is the same however busy the machine is. The par scores come from longer searches
(rotavex-solve --max-seconds 40) and are printed beside it, not compared. Exits 77 (skipped) when
the solver has not been built.
"""
import json
import os
import shutil
import subprocess
import sys
import tempfile

SKIPPED = 77
# Far more than any bundled stage needs for its first plan (at most about 1,500).
FIRST_PLAN_STATES = 100000


def read_par(path):
    table = {}
    with open(path, encoding="utf-8") as f:
        for line in f:
            if line.startswith("#") or not line.strip():
                continue
            stage, par, frames, name = line.rstrip("\n").split("\t")
            table[int(stage)] = (par, frames, name)
    return table


def main():
    solver, set_path, par_path = sys.argv[1:4]
    if not os.path.isfile(solver):
        print(f"skipped: the stage solver {solver} has not been built")
        return SKIPPED
    with tempfile.TemporaryDirectory() as work:
        # The solver reads the set only; a copy keeps the source tree out of reach anyway.
        set_dir = os.path.dirname(os.path.abspath(set_path))
        copy = os.path.join(work, "set")
        shutil.copytree(set_dir, copy)
        result = subprocess.run(
            [solver, os.path.join(copy, os.path.basename(set_path)), "--json", "--out",
             os.path.join(work, "plans"), "--first-plan", "--max-seconds", "1e9",
             "--max-states", str(FIRST_PLAN_STATES)],
            capture_output=True, text=True)
    if result.returncode not in (0, 1):
        print(result.stderr)
        print(f"FAIL: the solver ended with exit code {result.returncode}")
        return 1
    report = json.loads(result.stdout)
    par = read_par(par_path)
    failures = []
    for stage in report["stages"]:
        number, name = stage["stage"], stage["name"]
        print(f"stage {number} {name}: {stage['verdict']}, score {stage['score']}, "
              f"frames {stage['frames']}")
        if stage["verdict"] != "clearable":
            failures.append(f"stage {number} ({name}) is {stage['verdict']}, not clearable")
        recorded = par.get(number)
        if recorded is None:
            failures.append(f"the par table has no line for stage {number}")
        elif recorded[2] != name:
            failures.append(f"the par table names stage {number} {recorded[2]!r}, "
                            f"the set {name!r}")
        else:
            print(f"  par {recorded[0]} in {recorded[1]} frames")
    extra = sorted(set(par) - {s["stage"] for s in report["stages"]})
    if extra:
        failures.append(f"the par table lists stages the set does not have: {extra}")
    for failure in failures:
        print("FAIL:", failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
