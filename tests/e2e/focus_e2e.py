#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""End-to-end test of the pointer, held keys and the focus on a real desktop.

Usage: focus_e2e.py --desktop KIND PROGRAM [RUN...]

Under a window manager (openbox): after a game over in mouse mode the pointer shows and is
free, in the box and after it, also the second time round; a key released while a box has the
focus does not stay held into the next game; another application taking the focus, or a
minimise, neither pauses nor stops a game, and the pointer is free meanwhile and held again on
return; with "Pause when inactive" chosen, the focus loss pauses as the Pause command would.
Under weston's XWayland (xwayland): the first mouse move after Start moves the pivot the way the
mouse went.

Whether the pointer shows is asked of the X server itself: the XFixes extension gives the image
of the cursor it shows at the pointer (XFixesGetCursorImage, through ctypes), and a hidden
cursor is an image without one opaque pixel. xdotool cannot tell, and screenshots never hold
the cursor. Whether the pointer is held shows by itself: the game puts a held pointer back at
the window's centre every frame, and leaves a free one where it was moved.

What the game took in is read from the run it keeps of the last game of the stage: the keys held
in each frame (keyboard mode) or the pivot's motion (mouse mode).
"""
import ctypes
import glob
import os
import shutil
import subprocess
import sys
import tempfile
import time

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
import window_e2e as e2e  # noqa: E402
import desktop  # noqa: E402

# A corridor up the field between walls, the start cell at its foot and goal cells across its
# top (as in the runs test): Up held from Start climbs to the goal, Left held runs the tip into
# the left wall within a few frames, and no key held turns the arm in place until the time has
# run out (a crash).
START = e2e.CORRIDOR_START
CLIMB = e2e.corridor_cells()
CLIMB_TIME = 60


class CursorImage(ctypes.Structure):
    _fields_ = [("x", ctypes.c_short), ("y", ctypes.c_short),
                ("width", ctypes.c_ushort), ("height", ctypes.c_ushort),
                ("xhot", ctypes.c_ushort), ("yhot", ctypes.c_ushort),
                ("cursor_serial", ctypes.c_ulong),
                ("pixels", ctypes.POINTER(ctypes.c_ulong)),  # one ARGB value in each long
                ("atom", ctypes.c_ulong), ("name", ctypes.c_char_p)]


class XServer:
    """The few Xlib and XFixes calls the test needs, on one display."""

    def __init__(self, display_name):
        self.x11 = ctypes.CDLL("libX11.so.6")
        self.xfixes = ctypes.CDLL("libXfixes.so.3")
        self.x11.XOpenDisplay.restype = ctypes.c_void_p
        self.x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
        self.x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
        self.x11.XFree.argtypes = [ctypes.c_void_p]
        self.xfixes.XFixesGetCursorImage.restype = ctypes.POINTER(CursorImage)
        self.xfixes.XFixesGetCursorImage.argtypes = [ctypes.c_void_p]
        self.display = self.x11.XOpenDisplay(display_name.encode())
        e2e.check(self.display, f"cannot open the X display {display_name}")

    def cursor_shows(self):
        """True when the cursor the server shows at the pointer has an opaque pixel."""
        image = self.xfixes.XFixesGetCursorImage(self.display)
        e2e.check(image, "XFixesGetCursorImage gave nothing")
        try:
            picture = image.contents
            count = picture.width * picture.height
            return any(picture.pixels[i] >> 24 for i in range(count))
        finally:
            self.x11.XFree(image)

    def close(self):
        self.x11.XCloseDisplay(self.display)


def geometry(game, window):
    """x, y, width, height of a window on the screen."""
    values = dict(line.split("=", 1) for line in
                  game.xdotool("getwindowgeometry", "--shell", window).splitlines())
    return int(values["X"]), int(values["Y"]), int(values["WIDTH"]), int(values["HEIGHT"])


def pointer(game):
    values = dict(line.split("=", 1) for line in
                  game.xdotool("getmouselocation", "--shell").splitlines())
    return int(values["X"]), int(values["Y"])


def move_pointer(game, window, x, y):
    game.xdotool("mousemove", "--window", window, str(x), str(y))


def check_pointer(game, server, where, shows):
    """Waits until the cursor at the pointer shows (or is hidden)."""
    state = "shows" if shows else "is hidden"
    game.wait_for(f"the pointer {where} {state}", lambda: server.cursor_shows() == shows, 5)


def check_free(game, window, where):
    """The pointer moved over window stays where it was put: nothing holds it."""
    move_pointer(game, window, 30, 60)
    put = pointer(game)
    time.sleep(0.5)  # five frames at 10 fps: a held pointer would be back at the centre
    e2e.check(pointer(game) == put, f"the pointer {where} is held: moved to {put}, now at "
              f"{pointer(game)}")


def check_held(game, where):
    """The game puts the pointer back where it holds it, however often it is moved."""
    move_pointer(game, game.main, 30, 60)
    put = pointer(game)
    game.wait_for(f"the pointer {where} to be put back", lambda: pointer(game) != put, 5)


def playing(game):
    """The caption shows a frame rate while the frame loop runs; paused, it shows none."""
    return e2e.rate(game.caption()) is not None


def check_runs_on(game, what):
    """The game still plays some frames later."""
    time.sleep(1.2)
    e2e.check(playing(game), f"the game stopped when {what}: caption {game.caption()!r}")


def last_run(home):
    """The text of the run kept of the last game of stage 1, or None."""
    paths = glob.glob(os.path.join(home, "data/rotavex/runs/*/stage1-last.run"))
    if len(paths) != 1:
        return None
    with open(paths[0]) as f:
        return f.read()


def frame_lines(run):
    return run.split("\n---\n", 1)[1].splitlines()


def answer_boxes(game, first_timeout=e2e.PATIENCE):
    """Closes the boxes the game shows one after the other, at least one."""
    game.box(first_timeout)
    game.answer_box()
    while True:
        try:
            game.box(5)  # the next box follows at once if there is one
        except e2e.Failure:
            return
        game.answer_box()


def run_pointer_after_game_over(program, display, home, work, server):
    """The pointer shows and is free after a game over in mouse mode, in the box and after."""
    set_path = e2e.write_set(work, "Crash", [("crash.map", e2e.CRASH_CELLS, e2e.CLEAR_TIME)])
    with e2e.Session(program, display, home, [set_path]) as game:
        main = game.find_main("Rotavex - Crash")
        for attempt in ("first", "second"):
            game.key(main, "F2")  # the arm hits the wall in its third frame
            box = game.box()
            width, height = geometry(game, box)[2:]
            move_pointer(game, box, width // 2, height // 4)
            check_pointer(game, server, f"over the box, {attempt} game over", True)
            game.answer_box()
            # Over the field and over the menu bar, without anything moving it there first.
            for where, (px, py) in (("over the field", (300, 150)), ("over the menu bar", (60, 8))):
                move_pointer(game, main, px, py)
                check_pointer(game, server, f"{where} after the {attempt} game over", True)
            check_free(game, main, f"after the {attempt} game over")
        game.key(main, "ctrl+q")
        e2e.check(game.exit_code() == 0, "Quit did not exit with 0")


def run_keys_released_in_a_box(program, display, home, work, server):
    """A key released while a box has the focus does not stay held into the next game."""
    set_path = e2e.write_set(work, "Climb", [("climb.map", CLIMB, CLIMB_TIME)])
    with e2e.Session(program, display, home, [set_path]) as game:
        main = game.find_main("Rotavex - Climb")
        game.key(main, "alt+o", "k")  # keyboard mode
        # Left held runs into the wall ("GemeOver!"), Up held climbs to the goal
        # ("Congratulations!", "You Got HighScore!!!", "All Stage Clear!").
        for key, letter in (("Left", "L"), ("Up", "U")):
            game.key(main, "F2")
            game.xdotool("keydown", key)
            try:
                box = game.box(CLIMB_TIME / 5 + e2e.PATIENCE)
                game.wait_for("the box to have the focus",
                              lambda: game.xdotool("getwindowfocus") == box)
            finally:
                game.xdotool("keyup", key)  # the box has the keyboard: the game sees no release
            answer_boxes(game)
            before = last_run(home)

            # The next game, no key held: its arm turns in place until the time runs out.
            game.key(main, "F2")
            answer_boxes(game, CLIMB_TIME / 5 + e2e.PATIENCE)
            run = game.wait_for("the next game's run", lambda: (lambda r: r if r != before
                                                                else None)(last_run(home)))
            held = [line for line in frame_lines(run) if letter in line.split()[0]]
            e2e.check(not held, f"{key} released in the box is held in {len(held)} of the next "
                      f"game's {len(frame_lines(run))} frames:\n{run}")
        game.key(main, "ctrl+q")
        e2e.check(game.exit_code() == 0, "Quit did not exit with 0")


def other_application(display):
    """Another application's window, given the focus: a running xmessage."""
    process = subprocess.Popen(["xmessage", "-name", "rotavex-other", "-geometry", "+0+0",
                                "Another application"], env=display.env,
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                               preexec_fn=e2e.die_with_this_script)
    window = e2e.wait_for("the other application's window", lambda: (display.xdotool(
        "search", "--onlyvisible", "--classname", "rotavex-other").split() or [None])[0])
    return process, window


def run_focus_and_minimise(program, display, home, work, server):
    """Focus loss and minimise: the game runs on, the pointer free meanwhile and held after;
    with "Pause when inactive" chosen, the focus loss pauses."""
    set_path = e2e.write_set(work, "Spin", [("spin.map", e2e.SPIN_CELLS, 5000)])
    config = os.path.join(home, "config", "rotavex", "rotavex.conf")
    with e2e.Session(program, display, home, [set_path]) as game:
        main = game.find_main("Rotavex - Spin")
        game.key(main, "F2")
        game.wait_for("play", lambda: playing(game))
        check_pointer(game, server, "over the field during play", False)

        other, other_window = other_application(display)
        try:
            game.xdotool("windowactivate", "--sync", other_window)
            check_runs_on(game, "another application took the focus")
            move_pointer(game, main, 300, 150)
            check_pointer(game, server, "over the field while another application is active",
                          True)
            check_free(game, main, "while another application is active")

            game.xdotool("windowactivate", "--sync", main)
            check_pointer(game, server, "over the field with the focus back", False)
            check_held(game, "with the focus back")
            e2e.check(playing(game), "the game stopped when the focus came back")

            game.xdotool("windowminimize", "--sync", main)
            check_runs_on(game, "the window was minimised")
            game.xdotool("windowactivate", "--sync", main)
            check_held(game, "after the minimise")
            check_runs_on(game, "the window came back")

            game.key(main, "F12")
            game.answer_box()
            game.wait_for("Start again", lambda: not playing(game))

            # The option: chosen in the menu, remembered, and then the focus loss pauses.
            game.key(main, "alt+o", "u")
            game.wait_for("the option in rotavex.conf", lambda: os.path.exists(config) and
                          "pauseWhenInactive=true" in open(config).read())
            game.key(main, "F2")
            game.wait_for("play", lambda: playing(game))
            game.xdotool("windowactivate", "--sync", other_window)
            game.wait_for("the pause on the focus loss", lambda: not playing(game))
            check_pointer(game, server, "over the field while paused", True)
        finally:
            other.kill()
            other.wait()
        game.key(main, "ctrl+q")
        e2e.check(game.exit_code() == 0, "Quit did not exit with 0")
    os.remove(config)


def outer_position(display, colour, right_of_it):
    """Where on the outer screen (weston's window on Xvfb) the first pixel of colour lies that
    has a pixel of right_of_it one cell to its right, or None."""
    data = subprocess.run(["import", "-window", "root", "-depth", "8", "ppm:-"],
                          env=display.outer_env, capture_output=True,
                          timeout=e2e.PATIENCE).stdout
    e2e.check(data.startswith(b"P6"), "import gave no screenshot of the outer screen")
    width, height, pixels = e2e.parse_ppm(data)
    wanted, beside = bytes(colour), bytes(right_of_it)
    at = pixels.find(wanted)
    while at >= 0:
        x, y = (at // 3) % width, (at // 3) // width
        next_cell = (at // 3 + e2e.CELL) * 3
        if at % 3 == 0 and x + e2e.CELL < width and pixels[next_cell:next_cell + 3] == beside:
            return x, y
        at = pixels.find(wanted, at + 1)
    return None


def run_first_move_after_start(program, display, home, work, server):
    """XWayland: the first mouse move after Start moves the pivot the way the mouse went."""
    set_path = e2e.write_set(work, "Spin", [("spin.map", e2e.SPIN_CELLS, 5000)])
    with e2e.Session(program, display, home, [set_path]) as game:
        main = game.find_main("Rotavex - Spin")
        e2e.shot_when(game, "the stage drawn", lambda shot: e2e.cell_centre(shot, 0, 0) == e2e.RED)
        # The seat's pointer is moved on weston's own window, as a player's mouse moves it, to
        # below-left of the centre of the game's window where weston shows it, found by the
        # field's red corner cell: where xdotool says the window lies is not always there.
        # weston fades a new window in: its colours are the game's once that has ended.
        corner = game.wait_for("the field on weston's window",
                               lambda: outer_position(display, e2e.RED, e2e.MAGENTA))
        width, height = geometry(game, main)[2:]
        field_top = height - e2e.CLIENT_H  # below the menu bar
        target = (corner[0] - e2e.FIELD_LEFT + width // 2 - 60,
                  corner[1] - field_top + height // 2 + 60)
        # weston follows its window's pointer by its motion, from wherever it had it: pushed
        # into the top-left corner first, both are at (0, 0) and move together from there, and
        # XWayland's pointer is weston's.
        display.outer_xdotool("mousemove", "0", "0")
        display.outer_xdotool("mousemove", str(target[0]), str(target[1]))
        game.wait_for(f"the pointer at {target}", lambda: pointer(game) == target)

        game.key(main, "F2")
        game.wait_for("play", lambda: playing(game))
        time.sleep(0.5)
        for _ in range(3):
            display.outer_xdotool("mousemove_relative", "--", "4", "0")
            time.sleep(0.3)
        game.key(main, "F12")
        game.answer_box()
        run = game.wait_for("the game's run", lambda: last_run(home))
        moves = [tuple(map(int, line.split()[:2])) for line in frame_lines(run)]
        moved = [move for move in moves if move != (0, 0)]
        e2e.check(moved, f"the mouse moves did not move the pivot:\n{run}")
        e2e.check(all(dx > 0 and dy == 0 for dx, dy in moved),
                  f"moves to the right moved the pivot by {moved}")


RUNS = {
    "openbox": (run_pointer_after_game_over, run_keys_released_in_a_box, run_focus_and_minimise),
    "xwayland": (run_first_move_after_start,),
}


def main():
    args = sys.argv[1:]
    e2e.check(args[:1] == ["--desktop"] and len(args) >= 3 and args[1] in RUNS,
              f"usage: focus_e2e.py --desktop {{{','.join(RUNS)}}} PROGRAM [RUN...]")
    kind, program = args[1], os.path.abspath(args[2])
    # The runs named (their function names without "run_"), all of the desktop's by default.
    runs = [run for run in RUNS[kind] if not args[3:] or run.__name__[4:] in args[3:]]
    for tool in ("Xvfb", "xdotool", "xmessage"):
        e2e.check(shutil.which(tool), f"{tool} is not installed")
    work = tempfile.mkdtemp(prefix="rotavex-focus-")
    try:
        with desktop.Desktop(kind) as display:
            server = XServer(display.env["DISPLAY"])
            try:
                for run in runs:
                    print(f"== {run.__doc__}", flush=True)
                    home = os.path.join(work, run.__name__)
                    os.makedirs(home)
                    run(program, display, home, work, server)
            finally:
                server.close()
    finally:
        shutil.rmtree(work, ignore_errors=True)
    print("focus e2e: all passed")


if __name__ == "__main__":
    e2e.run_as_script(main, "focus e2e")
