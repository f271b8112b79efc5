#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""End-to-end test of runs, watching and the ghost in the real window under Xvfb.

Usage: runs_e2e.py PROGRAM [SCREENSHOT_DIR]

A player clears a stage, watches that run from the File menu, turns the ghost on and beats the
run in the next attempt with the ghost climbing beside the arm; rotavex --replay then plays the
run kept, and refuses it once the stage has changed. With SCREENSHOT_DIR, the window during the
second attempt is saved there as screenshot-ghost.png. Uses the window test's helpers, so its
waits are as generous and a failure is reported the same way.

The stage: a corridor of walls up the field with the start cell at its foot and goal cells across
its top. Holding Up climbs the pivot 7 pixels a frame; the first attempt holds it from Start, the
second moves the pivot ten steps up before Start and then holds it, which is ten frames ahead
however late the keys arrive. Nothing depends on how fast the machine runs the frames.
"""
import glob
import os
import re
import shutil
import subprocess
import sys
import tempfile

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
import window_e2e as e2e  # noqa: E402

START = e2e.CORRIDOR_START
CELLS = e2e.corridor_cells()
for _row in (8, 14, 20):
    CELLS[(_row, 11)] = "2"  # beyond the tip's reach: never collected
TIME = 300
GHOST = (138, 172, 220)  # the ghost's pale blue over the black field, as the window draws it


def menu(game, *keys):
    """Chooses a menu entry by its access keys (alt+f, then the entry's letter)."""
    game.key(game.main, *keys)


def read_bytes(path):
    with open(path, "rb") as f:
        return f.read()


def best_run(home):
    """The one best run kept; the game writes it when the game has ended, after its last box."""
    pattern = os.path.join(home, "data/rotavex/runs/*/stage1-normal-best.run")
    e2e.wait_for("the best run to be kept", lambda: len(glob.glob(pattern)) == 1)
    return glob.glob(pattern)[0]


def score_of(run_path):
    with open(run_path) as f:
        return int(re.search(r"^score: (-?\d+)$", f.read(), re.M).group(1))


def ghost_pixels(shot):
    return sum(1 for row in shot for pixel in row
               if all(abs(a - b) <= 24 for a, b in zip(pixel, GHOST)))


def play(game, moves_before=0, screenshot=None):
    """Plays the stage holding Up from Start, after moves_before presses of Up, to its goal, and
    answers the three boxes of a beaten score on a set of one stage: "Congratulations!", "You
    Got HighScore!!!", "All Stage Clear!". With screenshot, a shot is taken during the climb, and
    saved there unless it is empty; the shot is returned."""
    for _ in range(moves_before):
        game.key(game.main, "Up")
    game.key(game.main, "F2")
    game.xdotool("keydown", "Up")
    shot = None
    try:
        if screenshot is not None:
            shot = e2e.shot_when(game, "the ghost beside the climbing arm",
                                 lambda s: ghost_pixels(s) > 15 and e2e.arm_pixels(s) > 15)
            if screenshot:
                game.screenshot(screenshot)
        game.box(timeout=TIME / 5 + e2e.PATIENCE)
    finally:
        game.xdotool("keyup", "Up")
    for _ in range(3):
        game.answer_box()
    return shot


def main():
    program = os.path.abspath(sys.argv[1])
    screenshot_dir = sys.argv[2] if len(sys.argv) > 2 else None
    for tool in ("Xvfb", "xdotool", "import"):
        e2e.check(shutil.which(tool), f"{tool} is not installed")
    work = tempfile.mkdtemp(prefix="rotavex-runs-")
    try:
        set_path = e2e.write_set(work, "Runs", [("climb.map", CELLS, TIME)])
        home = os.path.join(work, "home")
        os.makedirs(home)
        with e2e.Display() as display:
            with e2e.Session(program, display, home, [set_path]) as game:
                game.find_main("Rotavex - Runs")
                menu(game, "alt+o", "k")  # keyboard mode
                play(game)
                first = score_of(best_run(home))
                e2e.check(first > 0, f"the first attempt scored {first}")

                # Watch the run: it plays in the window, says so, and writes nothing.
                set_bytes = read_bytes(set_path)
                run_bytes = read_bytes(best_run(home))
                menu(game, "alt+f", "w")
                game.wait_for("the replay's caption",
                              lambda: game.caption().startswith("リプレイ - Rotavex - Runs"))
                for _ in range(2):  # "Congratulations!", "All Stage Clear!": no high score
                    game.answer_box()
                game.wait_for("the caption after the replay",
                              lambda: game.caption().startswith("Rotavex - Runs"))
                e2e.check(read_bytes(set_path) == set_bytes, "watching changed the stage set")
                e2e.check(read_bytes(best_run(home)) == run_bytes, "watching changed the run")

                # The ghost on, the next attempt beats the run with the ghost beside it.
                menu(game, "alt+o", "g")
                shot_path = (os.path.join(screenshot_dir, "screenshot-ghost.png")
                             if screenshot_dir else "")
                shot = play(game, moves_before=10, screenshot=shot_path)
                e2e.check(ghost_pixels(shot) > 15, "no ghost during the second attempt")
                e2e.wait_for(f"the second attempt to beat {first}",
                             lambda: score_of(best_run(home)) > first)
                game.key(game.main, "ctrl+q")
                e2e.check(game.exit_code() == 0, "Quit did not exit with 0")

            # The run kept plays from the command line.
            run_path = best_run(home)
            with e2e.Session(program, display, home, ["--replay", run_path, set_path]) as game:
                game.find_main("リプレイ - Rotavex - Runs", r"(  (\d+FPS)?)?")
                game.key(game.main, "ctrl+q")
                e2e.check(game.exit_code() == 0, "Quit during a replay did not exit with 0")

            # Once the stage has changed, the run is refused before a window opens.
            cells = dict(CELLS)
            cells[(8, 11)] = "0"
            e2e.write_map(os.path.join(work, "climb.map"), cells)
            refused = subprocess.run([program, "--replay", run_path, set_path],
                                     env=dict(display.env, HOME=home,
                                              XDG_CONFIG_HOME=os.path.join(home, "config"),
                                              XDG_DATA_HOME=os.path.join(home, "data"),
                                              SDL_AUDIODRIVER="dummy"),
                                     capture_output=True, text=True, timeout=e2e.PATIENCE)
            e2e.check(refused.returncode == 2, f"a stale run gave exit code {refused.returncode}")
            e2e.check("has changed since the run was played" in refused.stderr,
                      f"the refusal does not say why: {refused.stderr!r}")
    finally:
        shutil.rmtree(work, ignore_errors=True)
    print("runs e2e: passed")


if __name__ == "__main__":
    e2e.run_as_script(main, "runs e2e")
