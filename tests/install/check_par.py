#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Proves the bundled stage set playable with the stage solver and checks its par table.

Usage: check_par.py SOLVER SET.sts PAR.txt

Every stage must be clearable on Normal, and the par table beside the set must list the set's
stages by number and name. The proof takes the solver's first checked plan of each stage, found
within FIRST_PLAN_STATES states. The par scores come from searches bounded by states (the command
is in the table's header), the same on every machine: no par may be below the first plan's
score; a par that a complete search proved the best is searched again when that search is cheap
(CHEAP_STATES states or fewer), which must find the same score and call itself complete; a
partial search's line gives the most any plan can score as far as it got, which no par may
exceed. Every search here is bounded by states, never by time, so the verdict is the same however
busy the machine is. Exits 77 (skipped) when the solver has not been built.
"""
import json
import os
import shutil
import subprocess
import sys
import tempfile

SKIPPED = 77
# Far more than any bundled stage needs for its first plan (at most about 2,000).
FIRST_PLAN_STATES = 100_000
# Complete searches up to this many states are repeated: a few seconds each in a release build.
CHEAP_STATES = 300_000


def read_par(path):
    """{stage: (par, frames, search, states, at_most, name)} from the tab-separated table;
    at_most is None where the table has "-" (a complete search: the par is the best)."""
    table = {}
    with open(path, encoding="utf-8") as f:
        for line in f:
            if line.startswith("#") or not line.strip():
                continue
            stage, par, frames, search, states, at_most, name = line.rstrip("\n").split("\t")
            table[int(stage)] = (int(par), int(frames), search, int(states),
                                 None if at_most == "-" else int(at_most), name)
    return table


def solve(solver, set_copy, work, *options):
    result = subprocess.run(
        [solver, set_copy, "--json", "--out", os.path.join(work, "plans"), *options],
        capture_output=True, text=True)
    if result.returncode not in (0, 1):
        print(result.stderr)
        raise RuntimeError(f"the solver ended with exit code {result.returncode}")
    return json.loads(result.stdout)


def main():
    solver, set_path, par_path = sys.argv[1:4]
    if not os.path.isfile(solver):
        print(f"skipped: the stage solver {solver} has not been built")
        return SKIPPED
    par = read_par(par_path)
    failures = []
    with tempfile.TemporaryDirectory() as work:
        # The solver reads the set only; a copy keeps the source tree out of reach anyway.
        set_dir = os.path.dirname(os.path.abspath(set_path))
        copy = os.path.join(work, "set")
        shutil.copytree(set_dir, copy)
        set_copy = os.path.join(copy, os.path.basename(set_path))
        try:
            report = solve(solver, set_copy, work, "--first-plan", "--max-states",
                           str(FIRST_PLAN_STATES))
        except RuntimeError as error:
            print(f"FAIL: {error}")
            return 1
        for stage in report["stages"]:
            number, name = stage["stage"], stage["name"]
            print(f"stage {number} {name}: {stage['verdict']}, score {stage['score']}, "
                  f"frames {stage['frames']}")
            if stage["verdict"] != "clearable":
                failures.append(f"stage {number} ({name}) is {stage['verdict']}, not clearable")
            recorded = par.get(number)
            if recorded is None:
                failures.append(f"the par table has no line for stage {number}")
                continue
            score, frames, search, states, at_most, recorded_name = recorded
            if recorded_name != name:
                failures.append(f"the par table names stage {number} {recorded_name!r}, "
                                f"the set {name!r}")
                continue
            print(f"  par {score} in {frames} frames, {search} search of {states} states"
                  + (f", no plan above {at_most}" if at_most is not None else ""))
            if stage["score"] is not None and score < stage["score"]:
                failures.append(f"stage {number}: par {score} is below the first plan's "
                                f"{stage['score']}: the table is out of date")
            if search not in ("complete", "partial"):
                failures.append(f"stage {number}: the search is {search!r}, "
                                "not complete or partial")
            if (search == "complete") != (at_most is None):
                failures.append(f"stage {number}: a {search} search "
                                + ("gives no most a plan can score" if at_most is None
                                   else f"gives a most a plan can score ({at_most})"))
            if at_most is not None and at_most < score:
                failures.append(f"stage {number}: par {score} is above {at_most}, "
                                "the most any plan can score")
            if search == "complete" and states <= CHEAP_STATES:
                try:
                    again = solve(solver, set_copy, work, "--stage", str(number),
                                  "--max-states", str(states + 1000))["stages"][0]
                except RuntimeError as error:
                    failures.append(f"stage {number}: {error}")
                    continue
                found = "complete" if again["complete"] else "partial"
                print(f"  searched again: score {again['score']}, {found}, "
                      f"{again['states']} states")
                if not again["complete"] or again["score"] != score:
                    failures.append(f"stage {number}: the complete search gives "
                                    f"{again['score']} ({found}), the par table {score} as proven")
                elif again["states"] != states:
                    failures.append(f"stage {number}: the complete search keeps "
                                    f"{again['states']} states, the par table says {states}: "
                                    "the table is out of date")
    extra = sorted(set(par) - {s["stage"] for s in report["stages"]})
    if extra:
        failures.append(f"the par table lists stages the set does not have: {extra}")
    for failure in failures:
        print("FAIL:", failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
