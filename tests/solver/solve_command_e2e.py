#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""End-to-end test of rotavex-solve's answers to sets that count stages they do not hold, to
plans it cannot write and to a stage the set does not have: what it prints and how it exits.

Usage: solve_command_e2e.py ROTAVEX_SOLVE
"""
import json
import os
import subprocess
import sys
import tempfile

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))
import window_e2e as e2e  # noqa: E402

# A stage cleared in a few frames without a key: the arm's tip reaches the goal as it turns.
CELLS = e2e.CLEAR_CELLS
# Seconds any case may take: a set counting two thousand million stages must not take longer.
BOUND = 120


def write_set(work, name, stages_value, sections):
    """A set of the clearing stage in the sections numbered, its Stages value as given."""
    path = e2e.write_set(work, name, [("clear.map", CELLS, e2e.CLEAR_TIME)])
    with open(path, newline="") as f:
        text = f.read()
    header, stage = text.split("\r\n\r\n[Stage1]\r\n")
    header = header.replace("Stages=1", f"Stages={stages_value}")
    text = header + "".join(f"\r\n\r\n[Stage{n}]\r\n" + stage for n in sections)
    with open(path, "w", newline="") as f:
        f.write(text)
    return path


def zero_link(work):
    path = os.path.join(work, "zero.sts")
    os.symlink("/dev/zero", path)
    return path


def solve(solver, args):
    try:
        return subprocess.run([solver, "--first-plan", *args], capture_output=True, text=True,
                              timeout=BOUND)
    except subprocess.TimeoutExpired as expired:
        return subprocess.CompletedProcess(expired.cmd, None, "",
                                           f"(still running after {BOUND} s)")


def main():
    solver = os.path.abspath(sys.argv[1])
    failures = []
    with tempfile.TemporaryDirectory(prefix="rotavex-solve-") as work:
        plans = os.path.join(work, "plans")
        cases = [
            # (what, set, further arguments, exit code, lines on standard error, in the table)
            ("a set counting far more stages than it holds",
             write_set(work, "Huge", 2147483647, [1]), [], 1,
             ["Stages 2 to 2147483647: the set has no sections for them"], ["clearable"]),
            ("gaps between the stages it holds", write_set(work, "Gaps", 5, [1, 3, 4]), [], 1,
             ["Stage 2: the set has no [Stage2] section",
              "Stage 5: the set has no [Stage5] section"], []),
            ("a plan it cannot write",
             write_set(work, "p" * 240, 1, [1]), [], 3, [], ["File name too long"]),
            ("a stage the set does not have", write_set(work, "One", 1, [1]), ["--stage", "3"],
             2, ["has 1 stage: there is no stage 3."], []),
            ("a set that is a link to a device", zero_link(work), [], 2,
             ["cannot be read (Not a regular file)"], []),
        ]
        for what, set_path, args, code, errors, table in cases:
            result = solve(solver, ["--out", plans, *args, set_path])
            problems = []
            if result.returncode != code:
                problems.append(f"exit code {result.returncode}, not {code}")
            for line in errors:
                if result.stderr.count(line) != 1:
                    problems.append(f"standard error does not say {line!r} once")
            for text in table:
                if text not in result.stdout:
                    problems.append(f"the table does not say {text!r}")
            if problems:
                failures.append(f"{what}: {'; '.join(problems)}\n--- stdout:\n{result.stdout}"
                                f"--- stderr:\n{result.stderr[:3000]}")

        # The JSON report gives each run of missing stages once.
        result = solve(solver, ["--json", "--out", plans, write_set(work, "Json", 6, [1, 4])])
        try:
            report = json.loads(result.stdout)
            missing = report["missing"]
        except (ValueError, KeyError) as problem:
            missing = f"unreadable ({problem})"
        if missing != [{"first": 2, "last": 3}, {"first": 5, "last": 6}]:
            failures.append(f"--json: missing is {missing!r}\n{result.stdout}")
    if failures:
        print("FAIL:\n" + "\n".join(failures))
        return 1
    print("rotavex-solve: missing stages, unwritable plans and absent stages all answered")
    return 0


if __name__ == "__main__":
    sys.exit(main())
