#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""End-to-end test of the game as a native Wayland client of weston (desktop.py's "wayland").

Usage: wayland_e2e.py PROGRAM

Twice, each time in a home of its own: with QT_QPA_PLATFORM=wayland beside weston's XWayland
display, and as on a Wayland session without XWayland (no X display, no platform chosen). Each
time the game must open its window on Wayland, and a game in mouse mode (the default) must
steer by the pointer's motion: the pointer lies over the field, Start locks it, and xdotool
moves the pointer of the Xvfb server that holds weston's window, which weston's X11 backend
turns into relative motion of the seat's pointer. Abort ends the game; the run the game keeps of
it must hold that motion, to the right and nothing up or down, and the game's output no line
repeated frame after frame.

The X tools cannot see a Wayland client's windows: the field is found in a screenshot of weston's
window (the one black area of 330 x 290 pixels on weston's grey desktop), keys and pointer go to
weston's window on Xvfb.
"""
import glob
import os
import shutil
import subprocess
import sys
import tempfile
import time
from collections import Counter

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
import window_e2e as e2e  # noqa: E402
import desktop  # noqa: E402

FIELD_W, FIELD_H = 330, 290
# 3 pixels a step: below the X server's acceleration threshold, so that each step is 3 pixels of
# motion, and at most a few steps a frame, below the 10 pixels a frame the pivot follows.
STEP, STEPS = 3, 20
HALF = STEP * STEPS // 2
ARM = 40  # the arm's length at Start (window_e2e.write_set's Radius)


def outer_shot(display):
    """weston's window on Xvfb as (width, height, rows of bytes, 3 per pixel)."""
    data = subprocess.run(["import", "-window", "root", "-depth", "8", "ppm:-"],
                          env=display.outer_env, capture_output=True,
                          timeout=e2e.PATIENCE).stdout
    e2e.check(data.startswith(b"P6"), "import gave no screenshot of weston's window")
    width, height, pixels = e2e.parse_ppm(data)
    return width, height, [pixels[y * width * 3:(y + 1) * width * 3] for y in range(height)]


def black_runs(row):
    """The longest run of black pixels in a row: (start, length)."""
    best, start, length = (0, 0), 0, 0
    for x in range(0, len(row), 3):
        if row[x:x + 3] == b"\0\0\0":
            if length == 0:
                start = x // 3
            length += 1
            best = max(best, (start, length), key=lambda run: run[1])
        else:
            length = 0
    return best


def shown_field(display):
    """The centre of a game's field on the outer screen, if one shows: rows whose longest black
    run is about the field's width, nearly the field's height of them."""
    _, _, rows = outer_shot(display)
    field = []
    for y, row in enumerate(rows):
        if row.count(b"\0\0\0") < FIELD_W - 40:  # quick test before the exact one
            continue
        start, length = black_runs(row)
        if FIELD_W - 40 <= length <= FIELD_W:
            field.append((y, start, length))
    if len(field) < FIELD_H - 40:
        return None
    y, start, length = field[len(field) // 2]
    return (start + length // 2, (field[0][0] + field[-1][0]) // 2)


def point_at(display, point):
    """Puts weston's pointer at point of its output. weston's X11 backend moves its pointer by
    the X pointer's motion, not to where the X pointer is: a move from the bottom-right corner
    to the top-left one takes it to the top-left corner, where it stops, and from there the
    two pointers go together."""
    width, height = display.outer_xdotool("getdisplaygeometry").split()
    display.outer_xdotool("mousemove", str(int(width) - 1), str(int(height) - 1))
    display.outer_xdotool("mousemove", "0", "0")
    display.outer_xdotool("mousemove", str(point[0]), str(point[1]))


def arm_columns(display, centre):
    """The columns of the outer screen where the arm's lines show near the field's centre."""
    _, _, rows = outer_shot(display)
    x, y = centre
    colours = {bytes(colour) for colour in e2e.ARM_COLOURS}
    return {column for row in range(y - 60, y + 60) for column in range(x - 40, x + 140)
            if rows[row][column * 3:column * 3 + 3] in colours}


def run_frames(home):
    """(input mode, the mouse frames' motions) of the one last run kept."""
    pattern = os.path.join(home, "data/rotavex/runs/*/stage1-last.run")
    e2e.wait_for("the last run to be kept", lambda: len(glob.glob(pattern)) == 1)
    with open(glob.glob(pattern)[0]) as f:
        text = f.read()
    header, _, frames = text.partition("---\n")
    mode = next((line.split(": ", 1)[1] for line in header.splitlines()
                 if line.startswith("input: ")), None)
    motions = []
    for line in frames.splitlines():
        if line and not line.startswith("#"):
            fields = line.split()
            motions.append((int(fields[0]), int(fields[1])))
    return mode, motions


def repeated_lines(output):
    """Lines of the game's output written more than twice: a warning of every frame."""
    counts = Counter(line for line in output.splitlines() if line.strip())
    return {line: count for line, count in counts.items() if count > 2}


def play_mouse_game(program, display, home, set_path, command, env):
    """Starts the game with command and env, plays a mouse-mode game of STEPS steps right, aborts
    it and checks the run kept and the game's output."""
    # The window of a game before, gone, so that the field found is this game's.
    e2e.wait_for("no game window", lambda: shown_field(display) is None)
    with e2e.Session(command[0], display, home, command[1:] + [program, set_path],
                     env=env) as game:
        centre = game.wait_for("the game's field in weston's window",
                               lambda: shown_field(display))
        # On the field, where the lock takes hold; a click before Start does nothing in the game
        # but gives its window the keyboard.
        point_at(display, centre)
        display.outer_xdotool("click", "1")
        display.outer_xdotool("key", "F2")
        game.wait_for("the arm to show after Start", lambda: arm_columns(display, centre))
        for _ in range(STEPS):
            display.outer_xdotool("mousemove_relative", "--", str(STEP), "0")
            time.sleep(0.03)
        # The frames take the motion as it comes: once the arm (40 pixels) and its trail all lie
        # right of the column left, the pivot (at first the start cell's centre, the field's)
        # has followed half of it at least. A little later it has all of it, unless the machine
        # is very busy; the rest is lost when Abort ends the game.
        left = centre[0] + HALF - ARM - 2
        game.wait_for(f"the arm right of column {left}",
                      lambda: min(arm_columns(display, centre) or [0]) >= left)
        time.sleep(0.5)
        display.outer_xdotool("key", "F12")  # Abort: the arm falls and "GemeOver!" shows
        # The box has the keyboard once it shows; the run is kept once it is closed.
        e2e.wait_for("the box after Abort, answered", lambda: (
            display.outer_xdotool("key", "Return") is not None and run_exists(home)),
            interval=0.5)
        mode, motions = run_frames(home)
        e2e.check(game.process.poll() is None,
                  f"the game ended with exit code {game.process.returncode}")
        e2e.check(mode == "mouse", f"the run was played in {mode!r} mode, not mouse mode")
        moved = (sum(dx for dx, _ in motions), sum(dy for _, dy in motions))
        # More than the motion is a pivot that drifts on by itself, frame after frame.
        e2e.check(HALF <= moved[0] <= STEP * STEPS and moved[1] == 0,
                  f"the pivot followed the pointer by {moved}, not about {(STEP * STEPS, 0)}: "
                  f"{motions}")
        repeated = repeated_lines(game.output())
        e2e.check(not repeated, f"the game wrote the same lines again and again: {repeated}")


def run_exists(home):
    return bool(glob.glob(os.path.join(home, "data/rotavex/runs/*/stage1-last.run")))


def main():
    program = os.path.abspath(sys.argv[1])
    for tool in ("Xvfb", "xdotool", "import", "weston"):
        e2e.check(shutil.which(tool), f"{tool} is not installed")
    work = tempfile.mkdtemp(prefix="rotavex-e2e-wayland-")
    try:
        # An empty field around the start cell, with time for the whole game.
        set_path = e2e.write_set(work, "Wide", [("wide.map", {e2e.START: "8"}, 300)])
        cases = [
            ("QT_QPA_PLATFORM=wayland beside an X display", []),
            ("no X display", ["-u", "DISPLAY", "-u", "QT_QPA_PLATFORM"]),
        ]
        with desktop.Desktop("wayland") as display:
            for number, (name, unset) in enumerate(cases, 1):
                print(f"== mouse mode on Wayland, {name}", flush=True)
                home = os.path.join(work, f"home{number}")
                os.makedirs(home)
                play_mouse_game(program, display, home, set_path, ["env"] + unset, None)
    finally:
        shutil.rmtree(work, ignore_errors=True)
    print("e2e: all passed")


if __name__ == "__main__":
    e2e.run_as_script(main)
