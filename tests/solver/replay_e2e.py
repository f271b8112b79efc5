#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""End-to-end test of a plan's replay in the real window under Xvfb.

Usage: replay_e2e.py ROTAVEX ROTAVEX_SOLVE

Solves a small stage with rotavex-solve, then plays the plan with 'rotavex --replay' while
arrow keys are sent to the window (they must be ignored), and checks that the stage is cleared:
the "Congratulations!" and "All Stage Clear!" boxes come, and a replay, beating the stored high
score though it does, neither announces nor writes one. Uses the window test's helpers, so its
waits are as generous and a failure is reported the same way. The search is bounded by states,
not by time, so the plan is the same however busy the machine is.
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))
import window_e2e as e2e  # noqa: E402

# The goal five columns of cells right of the start: the arm of 40 must be moved to reach it.
CELLS = {(14, 8): "8", **{(row, 24): "9" for row in range(12, 17)}}
TIME = 200
# The first plan comes after about 1,200 states (it scores 162 already); the bound keeps the
# search short and its plan the same on every machine.
SEARCH_STATES = 100000


def main():
    rotavex, solver = (os.path.abspath(path) for path in sys.argv[1:3])
    for tool in ("Xvfb", "xdotool", "import"):
        e2e.check(shutil.which(tool), f"{tool} is not installed")
    work = tempfile.mkdtemp(prefix="rotavex-replay-")
    try:
        set_path = e2e.write_set(work, "Replay", [("replay.map", CELLS, TIME)])
        with open(set_path, newline="") as f:
            set_text = f.read()
        solved = subprocess.run([solver, "--max-states", str(SEARCH_STATES), "--out", work,
                                 set_path],
                                capture_output=True, text=True, timeout=600)
        e2e.check(solved.returncode == 0, f"rotavex-solve failed:\n{solved.stdout}{solved.stderr}")
        plan_path = os.path.join(work, "replay-stage1-normal.plan")
        with open(plan_path) as f:
            plan = f.read()
        score = int(re.search(r"^score: (-?\d+)$", plan, re.M).group(1))
        e2e.check(score > 0, f"the plan should beat the stored high score 0:\n{plan}")
        frames = int(re.search(r"^frames: (\d+)$", plan, re.M).group(1))
        e2e.check(any(line not in ("-", "") for line in plan.split("---\n")[1].splitlines()),
                  "the plan should hold keys")

        home = os.path.join(work, "home")
        os.makedirs(home)
        with e2e.Display() as display, \
                e2e.Session(rotavex, display, home, ["--replay", plan_path, set_path]) as game:
            # The replay starts at once, and says so in the caption, which may show a rate
            # already.
            main_window = game.find_main("リプレイ - Rotavex - Replay", r"(  (\d+FPS)?)?")
            # The player's keys during the replay would change its course: they are ignored.
            for _ in range(3):
                game.key(main_window, "Left", "Up", "z")
            # At 10 frames a second the plan takes frames / 10 seconds, or longer when busy.
            game.box(timeout=frames / 10 * 3 + e2e.PATIENCE)
            # "Congratulations!" and, the set's one stage being its last, "All Stage Clear!".
            for _ in range(2):
                game.answer_box()
            time.sleep(1)
            e2e.check(not [w for w in game.windows("^Rotavex$") if w != main_window],
                      "a replay announced a high score")
            with open(set_path, newline="") as f:
                text = f.read()
            e2e.check(text == set_text, f"the replay changed the stage set:\n{text}")
            game.key(main_window, "ctrl+q")
            e2e.check(game.exit_code() == 0, "Quit did not exit with 0")
    finally:
        shutil.rmtree(work, ignore_errors=True)
    print("replay e2e: passed")


if __name__ == "__main__":
    e2e.run_as_script(main, "replay e2e")
