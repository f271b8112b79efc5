#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""The program's command line: without a display, --help and --version print and exit with 0,
opening no window; a mistake prints the usage and exits with 2 before any window opens (those
run on Qt's offscreen platform, as the window system is reached first).

Usage: command_line_e2e.py PROGRAM VERSION

VERSION is the project's version, which --version must print.
"""
import os
import subprocess
import sys

def cases(version):
    """Arguments, exit code, where the text goes, a part of it, on the offscreen platform."""
    return [
        (["--help"], 0, "stdout", "--replay <PLAN>", False),
        (["--version"], 0, "stdout", f"rotavex {version}\n", False),
        (["-v"], 0, "stdout", f"rotavex {version}\n", False),
        (["--bogus"], 2, "stderr", "usage: rotavex", True),
        (["--lang", "fr", "set.sts"], 2, "stderr", "--lang takes en or ja", True),
    ]


def main():
    program, version = os.path.abspath(sys.argv[1]), sys.argv[2]
    env = {k: v for k, v in os.environ.items()
           if k not in ("DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "XDG_SESSION_TYPE")}
    failures = []
    for args, code, stream, expected, offscreen in cases(version):
        run_env = dict(env, QT_QPA_PLATFORM="offscreen") if offscreen else env
        result = subprocess.run([program, *args], env=run_env, capture_output=True, text=True,
                                timeout=60)
        output = result.stdout if stream == "stdout" else result.stderr
        if result.returncode != code or expected not in output:
            failures.append(f"rotavex {' '.join(args)}: exit {result.returncode} (want {code}), "
                            f"{stream}:\n{output}\nstderr:\n{result.stderr}")
    if failures:
        print("command line e2e: FAILED\n" + "\n".join(failures), file=sys.stderr)
        sys.exit(1)
    print("command line e2e: passed")


if __name__ == "__main__":
    main()
