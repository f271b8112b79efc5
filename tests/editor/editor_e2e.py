#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""End-to-end test of rotavex-edit under Xvfb: paint a goal into a small stage with the mouse
and the palette's key, check the stage with the solver (its plan's path shows on the map), save,
and quit.

Usage: editor_e2e.py EDITOR

Every wait polls and is generous, for a busy machine; a failure prints the editor's output, the
visible windows and a screenshot's path. The X server and the editor are always stopped.
"""
import os
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))
from window_e2e import (PATIENCE, Display, Failure, Session, check,  # noqa: E402
                        parse_ppm, wait_for)

START = (14, 15)
GOAL = (11, 15)  # on the arm's circle at radius 30, a quarter turn on: it clears by turning
CELL = 20        # a 10-pixel cell at the editor's 2x
GREEN = (0, 255, 0)
CYAN = (0, 255, 255)
CHECK_PATIENCE = 300.0


def write_set(directory):
    rows = [[" "] * 33 for _ in range(29)]
    rows[START[0]][START[1]] = "8"
    with open(os.path.join(directory, "small.map"), "w", newline="") as f:
        f.write("".join("".join(r) + "\r\n" for r in rows))
    text = ("[StageSet]\r\nSetName=Editor e2e\r\nStages=1\r\n\r\n[Stage1]\r\nFileName=small.map\r\n"
            "StageName=Small\r\nTime=100\r\nRadius=30\r\nBlockSize=Large\r\nBG=\r\nBGM=1\r\n"
            "HighScore=0\r\n")
    path = os.path.join(directory, "small.sts")
    with open(path, "w", newline="") as f:
        f.write(text)
    return path


def window_shot(session):
    data = session.display.run(["import", "-window", session.main, "-depth", "8", "ppm:-"],
                               text=False)
    check(data.startswith(b"P6"), "import gave no screenshot of the editor")
    width, height, pixels = parse_ppm(data)

    def pixel(x, y):
        at = (y * width + x) * 3
        return tuple(pixels[at:at + 3])
    return width, height, pixel


def find_colour(shot, colour):
    """The top-left pixel of the first run of colour, scanning rows, or None."""
    width, height, pixel = shot
    for y in range(height):
        for x in range(width):
            if pixel(x, y) == colour:
                return x, y
    return None


def count_whitish(shot, box):
    """Pixels in box that are white or nearly so: the pivot, and the plan's path of the tip,
    drawn smooth."""
    _, _, pixel = shot
    left, top, right, bottom = box
    return sum(1 for y in range(top, bottom) for x in range(left, right)
               if min(pixel(x, y)) >= 200)


def main():
    editor = os.path.abspath(sys.argv[1])
    for tool in ("Xvfb", "xdotool", "import"):
        check(any(os.access(os.path.join(d, tool), os.X_OK)
                  for d in os.environ.get("PATH", "").split(os.pathsep)), f"{tool} is missing")
    with tempfile.TemporaryDirectory(prefix="rotavex-edit-e2e-") as work, Display() as display:
        path = write_set(work)
        map_before = open(os.path.join(work, "small.map"), "rb").read()
        set_before = open(path, "rb").read()
        home = os.path.join(work, "home")
        os.makedirs(home)
        with Session(editor, display, home, [path]) as session:
            window = session.find_main("Editor e2e", r" \(.*\) - rotavex-edit")
            # The map is drawn once the set has been read: its start cell is green. The window
            # may still settle its layout: the start must stay put between two looks.
            seen = []

            def settled_start():
                seen.append(find_colour(window_shot(session), GREEN))
                return seen[-1] if len(seen) > 1 and seen[-1] == seen[-2] else None
            start = session.wait_for("the start cell on the map, settled", settled_start)
            left = start[0] - START[1] * CELL
            top = start[1] - START[0] * CELL
            goal = (left + GOAL[1] * CELL + CELL // 2, top + GOAL[0] * CELL + CELL // 2)
            canvas = (left, top, left + 33 * CELL, top + 29 * CELL)

            session.key(window, "9")
            session.xdotool("mousemove", "--window", window, str(goal[0]), str(goal[1]))
            session.xdotool("click", "1")
            # Looked at off the cell's centre, where the arm's dashed circle passes.
            inside = (goal[0] - CELL // 4, goal[1] - CELL // 4)
            session.wait_for("the goal painted", lambda: window_shot(session)[2](*inside) == CYAN)
            white_before = count_whitish(window_shot(session), canvas)

            # Check: the plan's path of the tip is drawn in white over the map.
            session.key(window, "F5")
            session.wait_for("the checked plan's path on the map",
                             lambda: count_whitish(window_shot(session), canvas)
                             > white_before + 40, CHECK_PATIENCE)

            session.key(window, "ctrl+s")
            map_path = os.path.join(work, "small.map")
            wait_for("the map saved", lambda: open(map_path, "rb").read() != map_before)
            saved = open(map_path, "rb").read()
            line = saved[GOAL[0] * 35:(GOAL[0] + 1) * 35]
            check(len(saved) == 29 * 35, f"the saved map has {len(saved)} bytes")
            check(line[GOAL[1]:GOAL[1] + 1] == b"9", f"the goal is not in the saved map: {line!r}")
            check(saved.replace(b"9", b" ") == map_before, "other cells of the map changed")
            check(open(path, "rb").read() == set_before, "the set's file changed")

            session.key(window, "ctrl+q")
            code = session.exit_code()
            check(code == 0, f"the editor exited with {code}")
    print("editor e2e: passed")


if __name__ == "__main__":
    try:
        main()
    except Failure as failure:
        print(f"editor e2e: FAILED: {failure}", file=sys.stderr)
        sys.exit(1)
