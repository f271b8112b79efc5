#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""End-to-end test of zoom and full screen under a real window manager.

Usage: zoom_e2e.py --desktop KIND --screen WxH PROGRAM [SCREENSHOT_DIR]

Runs PROGRAM (the built rotavex) on a desktop of desktop.py (a window manager on Xvfb) with a
screen of WxH, chooses zoom factors and full screen from the menus with the keyboard, and reads
where the window manager put the frame from the X server: the game's window (xwininfo) grown by
the frame's extents (_NET_FRAME_EXTENTS). After every zoom change the whole frame lies on the
screen's work area; a factor whose window cannot fit changes nothing; a remembered factor that
cannot fit starts at the largest that does; full screen covers the screen, also when it is
remembered, and the window comes back at its zoom after it. With SCREENSHOT_DIR, the screen at 3x
(when it fits) and in full screen is kept there.
"""
import os
import re
import shutil
import sys
import tempfile
import time

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
import desktop  # noqa: E402
import window_e2e as e2e  # noqa: E402
from window_e2e import check  # noqa: E402

# Client pixels of the window at 1x, without the menu bar.
CLIENT_W, CLIENT_H = e2e.CLIENT_W, e2e.CLIENT_H

# A choice that must change nothing is given this long to show that it does not.
SETTLE = 1.5


def rect_text(rect):
    x, y, w, h = rect
    return f"{w}x{h}+{x}+{y}"


class Window:
    """The game's main window as the X server and the window manager see it."""

    def __init__(self, game):
        self.game = game

    def client(self):
        """(x, y, width, height) of the game's own window, menu bar included, on the root."""
        info = self.game.display.run(["xwininfo", "-id", self.game.main])
        values = {}
        for key, name in (("x", "Absolute upper-left X"), ("y", "Absolute upper-left Y"),
                          ("w", "Width"), ("h", "Height")):
            found = re.search(rf"^\s*{name}:\s*(-?\d+)", info, re.MULTILINE)
            check(found, f"xwininfo gave no {name}:\n{info}")
            values[key] = int(found.group(1))
        return values["x"], values["y"], values["w"], values["h"]

    def extents(self):
        """(left, right, top, bottom) of the window manager's frame, or None before it has one."""
        text = self.game.display.run(["xprop", "-id", self.game.main, "_NET_FRAME_EXTENTS"])
        found = re.search(r"=\s*(\d+),\s*(\d+),\s*(\d+),\s*(\d+)", text)
        return tuple(int(v) for v in found.groups()) if found else None

    def frame(self):
        """(x, y, width, height) of the frame around the window, on the root."""
        x, y, w, h = self.client()
        left, right, top, bottom = self.extents() or (0, 0, 0, 0)
        return x - left, y - top, w + left + right, h + top + bottom

    def zoom(self):
        """The factor the window's width shows, or None when it shows none (full screen)."""
        width = self.client()[2]
        return width // CLIENT_W if width % CLIENT_W == 0 else None


def work_area(display):
    """(x, y, width, height) of the screen's work area, as the window manager gives it."""
    text = display.run(["xprop", "-root", "_NET_WORKAREA"])
    found = re.search(r"=\s*(\d+),\s*(\d+),\s*(\d+),\s*(\d+)", text)
    check(found, f"the window manager gives no _NET_WORKAREA: {text!r}")
    return tuple(int(v) for v in found.groups())


def inside(frame, area):
    x, y, w, h = frame
    ax, ay, aw, ah = area
    return ax <= x and ay <= y and x + w <= ax + aw and y + h <= ay + ah


def largest_fitting(area, chrome):
    """The largest factor whose frame fits area; chrome: the frame's size beyond the client."""
    fitting = [n for n in range(1, 5)
               if CLIENT_W * n + chrome[0] <= area[2] and CLIENT_H * n + chrome[1] <= area[3]]
    return fitting[-1]


def choose_zoom(game, key):
    """Options, Zoom, then the entry of key ("1" to "4"), all with the keyboard."""
    game.key(game.main, "alt+o")
    game.xdotool("key", "z")
    game.xdotool("key", key)


def close_menus(game):
    """Closes the zoom menu and the Options menu, which a greyed entry leaves open."""
    game.xdotool("key", "Escape", "Escape")


def wait_for_zoom(game, window, factor, area):
    """Waits until the window shows factor with its whole frame on the work area, and returns
    the frame. The window manager may take a while to move the frame after its resize."""
    seen = []

    def on_the_area():
        if window.zoom() != factor or window.extents() is None:
            return None
        seen[:] = [window.frame()]
        return seen[0] if inside(seen[0], area) else None
    try:
        return game.wait_for(f"the window at {factor}x on the work area", on_the_area)
    except e2e.Failure as failure:
        if not seen:
            raise
        raise e2e.Failure(f"at {factor}x the frame {rect_text(seen[0])} leaves the work area "
                          f"{rect_text(area)}") from failure


def write_preferences(home, text):
    folder = os.path.join(home, "config", "rotavex")
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, "rotavex.conf"), "w") as f:
        f.write(text)


def run_zoom_menu(program, display, home, screenshot_dir):
    """Every factor from the menu keeps the frame on the screen; one that cannot fit does
    nothing."""
    write_preferences(home, "[window]\n")
    with e2e.Session(program, display, home, []) as game:
        game.find_main("Rotavex")
        window = Window(game)
        area = work_area(display)
        frame = wait_for_zoom(game, window, 1, area)
        client = window.client()
        chrome = (frame[2] - CLIENT_W, frame[3] - CLIENT_H)
        largest = largest_fitting(area, chrome)
        print(f"   work area {rect_text(area)}, frame at 1x {rect_text(frame)} around "
              f"{rect_text(client)}: up to {largest}x fits", flush=True)
        check(largest < 4, "4x fits this screen: the test learns nothing of a factor that does not")
        # At 1x the start-up centres the window as it stands before the window manager frames
        # it, on the whole screen: the frame's top-left corner lies where that puts it.
        width, height = (int(v) for v in display.xdotool("getdisplaygeometry").split())
        centred = ((width - client[2]) // 2, (height - client[3]) // 2)
        check(frame[:2] == centred,
              f"at 1x the start-up put the frame at {frame[:2]}, not {centred}")

        for factor in [*range(2, largest + 1), 1, largest, 1]:
            before = window.frame()
            choose_zoom(game, str(factor))
            frame = wait_for_zoom(game, window, factor, area)
            if factor == 3 and screenshot_dir:
                display.screenshot_screen(
                    os.path.join(screenshot_dir, f"zoom-3x-{display.kind}.png"))
            # Room around it: the centre stays (within the pixels of halving odd sizes).
            centre = (before[0] + before[2] // 2, before[1] + before[3] // 2)
            room = inside((centre[0] - frame[2] // 2, centre[1] - frame[3] // 2, *frame[2:]),
                          area)
            if room:
                moved = abs(frame[0] + frame[2] // 2 - centre[0]) + abs(
                    frame[1] + frame[3] // 2 - centre[1])
                check(moved <= 2, f"{factor}x moved the centre by {moved} pixels: "
                      f"{rect_text(before)} to {rect_text(frame)}")

        for factor in range(largest + 1, 5):
            before = window.client()
            choose_zoom(game, str(factor))
            time.sleep(SETTLE)
            close_menus(game)
            check(window.client() == before,
                  f"choosing {factor}x, which cannot fit, changed the window from "
                  f"{rect_text(before)} to {rect_text(window.client())}")
        game.key(game.main, "ctrl+q")
        check(game.exit_code() == 0, "Quit did not exit with 0")


def run_remembered_zoom(program, display, home, screenshot_dir):
    """A remembered factor starts on the screen, the largest that fits when it cannot."""
    area = work_area(display)
    for remembered in (4, 3, 2):
        print(f"   remembered {remembered}x", flush=True)
        write_preferences(home, f"[window]\nzoom={remembered}\n")
        with e2e.Session(program, display, home, []) as game:
            game.find_main("Rotavex")
            window = Window(game)

            def started():
                factor = window.zoom()
                return factor if factor and window.extents() is not None else None
            factor = game.wait_for("the window", started)
            frame = wait_for_zoom(game, window, factor, area)
            chrome = (frame[2] - CLIENT_W * factor, frame[3] - CLIENT_H * factor)
            expected = min(remembered, largest_fitting(area, chrome))
            check(factor == expected,
                  f"remembered {remembered}x started at {factor}x, not {expected}x")
            game.key(game.main, "ctrl+q")
            check(game.exit_code() == 0, "Quit did not exit with 0")


def run_full_screen(program, display, home, screenshot_dir):
    """Full screen covers the screen, chosen or remembered, and gives the window back at its
    zoom."""
    width, height = (int(v) for v in display.xdotool("getdisplaygeometry").split())
    area = work_area(display)
    for remembered in (False, True):
        print(f"   {'remembered' if remembered else 'chosen'} at 2x", flush=True)
        write_preferences(home, "[window]\nzoom=2\nfullScreen=" +
                          ("true" if remembered else "false") + "\n")
        with e2e.Session(program, display, home, []) as game:
            game.find_main("Rotavex")
            window = Window(game)
            if not remembered:
                wait_for_zoom(game, window, 2, area)
                game.key(game.main, "F11")
            game.wait_for(f"the window to cover the screen {width}x{height}",
                          lambda: window.client() == (0, 0, width, height))
            if screenshot_dir and not remembered:
                display.screenshot_screen(
                    os.path.join(screenshot_dir, f"full-screen-{display.kind}.png"))
            game.key(game.main, "F11")
            wait_for_zoom(game, window, 2, area)
            game.key(game.main, "ctrl+q")
            check(game.exit_code() == 0, "Quit did not exit with 0")


def main():
    args = sys.argv[1:]
    kind, screen = "openbox", "1280x1024"
    while args[:1] in (["--desktop"], ["--screen"]):
        if args[0] == "--desktop":
            kind = args[1]
        else:
            screen = args[1]
        args = args[2:]
    program = os.path.abspath(args[0])
    screenshot_dir = args[1] if len(args) > 1 else None
    for tool in ("Xvfb", "xdotool", "xwininfo", "xprop", "import"):
        check(shutil.which(tool), f"{tool} is not installed")
    work = tempfile.mkdtemp(prefix="rotavex-e2e-zoom-")
    try:
        home = os.path.join(work, "home")
        os.makedirs(home)
        with desktop.Desktop(kind, screen=screen) as display:
            for run in (run_zoom_menu, run_remembered_zoom, run_full_screen):
                print(f"== {kind} {screen}: {run.__doc__}", flush=True)
                run(program, display, home, screenshot_dir)
    finally:
        shutil.rmtree(work, ignore_errors=True)
    print("e2e: all passed")


if __name__ == "__main__":
    e2e.run_as_script(main)
