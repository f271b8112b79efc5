#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""The programs' command lines without a display: the game and the editor read them before they
reach the window system, so --help and --version print and exit with 0, and a mistake prints
the usage on stderr and exits with 2, with no display at all. Qt's own options (-platform,
-display, ...) are passed over, never taken for a mistake. A valid command line goes on to the
window system, which fails without a display as Qt does: that is no usage error.

Usage: command_line_e2e.py GAME EDITOR VERSION

VERSION is the project's version, which --version must print.
"""
import os
import subprocess
import sys

QT_FAILS = "fails"  # Qt's own end when no display is reachable: neither 0 nor 2


def cases(version):
    """Program, arguments, exit code, where the text goes, a part of it."""
    game_usage = "usage: rotavex [--lang en|ja]"
    editor_usage = "usage: rotavex-edit [STAGESET.sts]"
    return [
        ("game", ["--help"], 0, "stdout", "--replay <PLAN>"),
        ("game", ["--version"], 0, "stdout", f"rotavex {version}\n"),
        ("game", ["set.sts", "-v"], 0, "stdout", f"rotavex {version}\n"),
        ("game", ["-platform", "xcb", "-display", ":99", "--help"], 0, "stdout", "--lang <en|ja>"),
        ("game", ["--bogus"], 2, "stderr", "rotavex: Unknown option 'bogus'.\n" + game_usage),
        ("game", ["--lang", "fr"], 2, "stderr", "--lang takes en or ja, not \"fr\"\n" + game_usage),
        ("game", ["--lang", "fr", "set.sts"], 2, "stderr", "--lang takes en or ja"),
        ("game", ["a.sts", "b.sts"], 2, "stderr", "only one stage set can be given\n" + game_usage),
        ("game", ["--stage", "0", "set.sts"], 2, "stderr", "--stage takes a stage number"),
        ("game", ["--replay", "a.plan"], 2, "stderr", "--replay needs the plan's stage set"),
        ("game", ["-platform", "xcb", "--bogus"], 2, "stderr", game_usage),
        ("game", ["--help-all"], 2, "stderr", game_usage),
        ("game", ["-platform", "xcb", "set.sts"], QT_FAILS, "stderr",
         "could not connect to display"),
        ("editor", ["--help"], 0, "stdout", "STAGESET.sts"),
        ("editor", ["--version"], 0, "stdout", f"rotavex-edit {version}\n"),
        ("editor", ["-style", "fusion", "-h"], 0, "stdout", "The stage set to open."),
        ("editor", ["--bogus"], 2, "stderr",
         "rotavex-edit: Unknown option 'bogus'.\n" + editor_usage),
        ("editor", ["a.sts", "b.sts"], 2, "stderr", "only one stage set can be given"),
        ("editor", ["-platform", "xcb", "set.sts"], QT_FAILS, "stderr",
         "could not connect to display"),
    ]


def main():
    programs = {"game": os.path.abspath(sys.argv[1]), "editor": os.path.abspath(sys.argv[2])}
    version = sys.argv[3]
    env = {k: v for k, v in os.environ.items()
           if k not in ("DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "XDG_SESSION_TYPE")}
    failures = []
    for program, args, code, stream, expected in cases(version):
        command = [programs[program], *args]
        result = subprocess.run(command, env=env, capture_output=True, text=True, timeout=60)
        output = result.stdout if stream == "stdout" else result.stderr
        right_code = (result.returncode not in (0, 2) if code == QT_FAILS
                      else result.returncode == code)
        if not right_code or expected not in output:
            failures.append(f"{os.path.basename(command[0])} {' '.join(args)}: exit "
                            f"{result.returncode} (want {code}), {stream} lacks {expected!r}:\n"
                            f"stdout:\n{result.stdout}\nstderr:\n{result.stderr}")
    if failures:
        print("command line e2e: FAILED\n" + "\n".join(failures), file=sys.stderr)
        sys.exit(1)
    print("command line e2e: passed")


if __name__ == "__main__":
    main()
