#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""The windows of the game and of the editor belong to their desktop entries, so that docks and
task switchers show the entry's name and icon for them.

Usage: desktop_entry_e2e.py GAME EDITOR ENTRIES_DIR GAME_ID EDITOR_ID

ENTRIES_DIR holds the entries GAME_ID.desktop and EDITOR_ID.desktop. Under openbox on Xvfb, the
class of each program's WM_CLASS must be its entry's StartupWMClass, also when Qt's own options
-display and -name pick the display and the instance name. As a Wayland client of weston,
each program's toplevel must carry the entry's id as its app_id: libwayland-client's log of the
requests it sends (WAYLAND_DEBUG=client) shows the set_app_id request. Qt 6.4 puts the desktop
file name nowhere on X11, so there is nothing of it to see there.
"""
import configparser
import os
import re
import sys
import tempfile

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
import desktop  # noqa: E402
from window_e2e import Failure, Session, check  # noqa: E402


def entry(entries_dir, desktop_id):
    parser = configparser.ConfigParser(interpolation=None)
    parser.optionxform = str  # keys are case-sensitive
    parser.read(os.path.join(entries_dir, desktop_id + ".desktop"), encoding="utf-8")
    return parser["Desktop Entry"]


def wm_class(display, window):
    """(instance, class) of the window's WM_CLASS."""
    text = display.run(["xprop", "-id", window, "WM_CLASS"])
    found = re.fullmatch(r'WM_CLASS\(STRING\) = "([^"]*)", "([^"]*)"\s*', text)
    check(found, f"window {window} has no WM_CLASS: {text!r}")
    return found.group(1), found.group(2)


def check_x11(program, caption, wanted_class, home):
    """WM_CLASS on X11, with the display and the instance name taken from the environment, then
    from Qt's options."""
    with desktop.Desktop("openbox") as display:
        runs = [([], {}, os.path.basename(program)),
                (["-display", display.name, "-name", "e2e-instance"], {"DISPLAY": ""},
                 "e2e-instance")]
        for args, env, instance in runs:
            with Session(program, display, home, args, env=env) as run:
                window = run.find_main(caption)
                check(wm_class(display, window) == (instance, wanted_class),
                      f"{' '.join(run.command)}: WM_CLASS {wm_class(display, window)}, not "
                      f"({instance!r}, {wanted_class!r}) as the entry's StartupWMClass says")


def check_wayland(program, desktop_id, home):
    """The app_id of the program's toplevel as a Wayland client."""
    with desktop.Desktop("wayland") as display:
        with Session(program, display, home, [], env={"WAYLAND_DEBUG": "client"}) as run:
            request = run.wait_for("the toplevel's set_app_id request", lambda: re.search(
                r'-> xdg_toplevel@\d+\.set_app_id\("([^"]*)"\)', run.output()))
            check(request.group(1) == desktop_id,
                  f"{run.command[0]}: app_id {request.group(1)!r}, not the entry's id "
                  f"{desktop_id!r}")


def main():
    game, editor, entries_dir, game_id, editor_id = sys.argv[1:6]
    programs = [(os.path.abspath(game), "Rotavex", game_id),
                (os.path.abspath(editor), "rotavex-edit", editor_id)]
    with tempfile.TemporaryDirectory(prefix="rotavex-e2e-") as work:
        try:
            for number, (program, caption, desktop_id) in enumerate(programs):
                home = os.path.join(work, f"home{number}")
                os.makedirs(home, mode=0o700)  # also the runtime directory, which must be private
                wanted_class = entry(entries_dir, desktop_id).get("StartupWMClass")
                check(wanted_class, f"{desktop_id}.desktop has no StartupWMClass")
                check_x11(program, caption, wanted_class, home)
                check_wayland(program, desktop_id, home)
        except Failure as failure:
            print(f"desktop entry e2e: FAILED: {failure}", file=sys.stderr)
            return 1
    print("desktop entry e2e: passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
