#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""End-to-end test of the installed game: install, validate, start it as a desktop would.

Usage: install_e2e.py BUILD_DIR

Installs BUILD_DIR into a temporary prefix, checks the layout (the commands in bin/, the game's
executable in libexec/rotavex/, its data in share/rotavex/ and nothing in lib/, desktop entry,
file type, icons, metainfo, manual pages, copyright and changelog), validates the desktop entry
and the metainfo with their standard validators, which must find nothing to warn about, and starts
the installed launcher without arguments under a private Xvfb server: the player's copy of the
bundled set must be made, the window must show the set's caption, the game must run in the data
folder, and a copy the player already has must be left as it is; options alone still play that
copy, and the build tree's own launcher plays the same copy. The installed solver must clear
the bundled set's first stage. The game runs and is watched with the window test's helpers: every
wait is bounded but generous and polls, a failure prints the game's output, the visible windows
and a screenshot, and the X server and the game are always stopped. The Debian package is tested
by package_e2e.py.
"""
import os
import re
import signal
import subprocess
import sys
import tempfile

# The private display and the checks of the window test.
sys.dont_write_bytecode = True  # no __pycache__ in the source tree
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))
from window_e2e import Display, Failure, Session, check  # noqa: E402

CAPTION = "Rotavex - Grand Tour"
DATA_FILES = ["rotavex.sts", "stage01.map", "stage12.map", "stage03.png", "Rotavx.html",
              "Rotavx.en.html", "Bgm1.mid", "Bgm6.mid", "Start.WAV"]
SHARE_FILES = ["applications/org.example.Rotavex.desktop",
               "applications/org.example.RotavexEdit.desktop",
               "mime/packages/org.example.Rotavex.xml",
               "metainfo/org.example.Rotavex.metainfo.xml",
               "icons/hicolor/scalable/apps/org.example.Rotavex.svg",
               "man/man6/rotavex.6.gz", "man/man6/rotavex-solve.6.gz",
               "man/man6/rotavex-edit.6.gz",
               "doc/rotavex/copyright", "doc/rotavex/changelog.Debian.gz"] + [
    f"icons/hicolor/{s}x{s}/apps/org.example.Rotavex.png" for s in (16, 32, 48, 64, 128, 256)]
COMMANDS = ["rotavex", "rotavex-solve", "rotavex-edit"]


def run(args, **kwargs):
    result = subprocess.run(args, capture_output=True, text=True, timeout=300, **kwargs)
    check(result.returncode == 0,
          f"{' '.join(args)} failed ({result.returncode}):\n{result.stdout}{result.stderr}")
    return result.stdout


def check_layout(prefix):
    for name in DATA_FILES:
        check(os.path.isfile(os.path.join(prefix, "share/rotavex", name)),
              f"share/rotavex/{name} is not installed")
    for name in SHARE_FILES:
        check(os.path.isfile(os.path.join(prefix, "share", name)),
              f"share/{name} is not installed")
    for path in [f"bin/{name}" for name in COMMANDS] + ["libexec/rotavex/rotavex"]:
        full = os.path.join(prefix, path)
        check(os.path.isfile(full) and os.access(full, os.X_OK), f"{path} is not an executable")
    check(sorted(os.listdir(os.path.join(prefix, "libexec/rotavex"))) == ["rotavex"],
          "libexec/rotavex holds more than the game's executable")
    check(not os.path.exists(os.path.join(prefix, "lib")), "something is installed in lib/")


def validate(prefix):
    """The validators' own verdicts, and not one warning: both print nothing else then."""
    for entry in ("org.example.Rotavex.desktop", "org.example.RotavexEdit.desktop"):
        desktop = run(["desktop-file-validate", os.path.join(prefix, "share/applications", entry)])
        check(desktop.strip() == "", f"desktop-file-validate {entry}:\n{desktop}")
    metainfo = run(["appstreamcli", "validate", "--no-net", "--no-color",
                    os.path.join(prefix, "share/metainfo/org.example.Rotavex.metainfo.xml")])
    problems = [line for line in metainfo.splitlines() if line[:2] in ("E:", "W:", "I:")]
    check(not problems, "appstreamcli validate --no-net:\n" + metainfo)


def start_and_quit(launcher, display, home, data_dir, args=(), caption=CAPTION):
    """Starts the launcher with args (none by default), waits for the window, checks that the
    game runs in its data folder, quits with Ctrl+Q."""
    with Session(launcher, display, home, list(args),
                 env={"XDG_DATA_HOME": os.path.join(home, "data")}) as game:
        window = game.find_main(caption)
        working = os.readlink(f"/proc/{game.process.pid}/cwd")
        check(working == os.path.realpath(data_dir),
              f"the game runs in {working}, not in its data folder {data_dir}")
        game.key(window, "ctrl+q")
        check(game.exit_code() == 0, "the game did not end cleanly on Ctrl+Q")


def check_first_and_later_start(prefix, work):
    launcher = os.path.join(prefix, "bin/rotavex")
    data_dir = os.path.join(prefix, "share/rotavex")
    home = os.path.join(work, "home")
    os.makedirs(home, mode=0o700)  # also the runtime directory, which must be private
    copy = os.path.join(home, "data/rotavex")
    with Display() as display:
        start_and_quit(launcher, display, home, data_dir)
        for name in ("rotavex.sts", "stage01.map", "stage12.map", "stage03.png"):
            check(os.path.isfile(os.path.join(copy, name)),
                  f"the first start did not copy {name} into {copy}")
        # The player's own high score survives the next start.
        player_set = os.path.join(copy, "rotavex.sts")
        with open(player_set, "rb") as f:
            mine = f.read().replace(b"HighScore=0", b"HighScore=4321", 1)
        with open(player_set, "wb") as f:
            f.write(mine)
        start_and_quit(launcher, display, home, data_dir)
        with open(player_set, "rb") as f:
            check(f.read() == mine, "a later start changed the player's copy of the set")
        # Options go with the player's copy: the set is loaded, at the stage asked for.
        for args in (["--lang", "en"], ["--stage", "3"]):
            start_and_quit(launcher, display, home, data_dir, args)
        check_update(launcher, display, home, data_dir, copy)


def set_sections(text):
    """{section name: section text} of a stage set's text."""
    return {part.split("]", 1)[0]: part for part in text.split("\r\n[")[1:]}


def poke(path, at, byte):
    with open(path, "rb") as f:
        data = bytearray(f.read())
    data[at] = ord(byte)
    with open(path, "wb") as f:
        f.write(bytes(data))


def check_update(launcher, display, home, data_dir, copy):
    """A new version of the bundled set reaches the player's copy where the player changed
    nothing, and keeps the high scores of the stages that stayed the same."""
    player_set = os.path.join(copy, "rotavex.sts")
    with open(player_set, newline="") as f:
        text = f.read()
    for stage, score in ((1, 111), (2, 222), (3, 333)):
        head, rest = text.split(f"[Stage{stage}]\r\n", 1)
        rest = re.sub(r"HighScore=\d*", f"HighScore={score}", rest, count=1)
        text = head + f"[Stage{stage}]\r\n" + rest
    with open(player_set, "w", newline="") as f:
        f.write(text)
    poke(os.path.join(copy, "stage05.map"), 40, "2")  # the player's own change
    # The new version: stage 2's map, stage 3's time and stage 5's map change.
    poke(os.path.join(data_dir, "stage02.map"), 40, "1")
    poke(os.path.join(data_dir, "stage05.map"), 41, "1")
    bundled_set = os.path.join(data_dir, "rotavex.sts")
    with open(bundled_set, newline="") as f:
        bundled = f.read()
    head, rest = bundled.split("[Stage3]\r\n", 1)
    time = re.search(r"Time=(\d+)", rest).group(1)
    with open(bundled_set, "w", newline="") as f:
        f.write(head + "[Stage3]\r\n" + rest.replace(f"Time={time}", f"Time={int(time) + 1}", 1))

    start_and_quit(launcher, display, home, data_dir)
    with open(player_set, newline="") as f:
        sections = set_sections(f.read())
    for stage, expected in ((1, "111"), (2, "0"), (3, "0")):
        found = re.search(r"HighScore=(\d*)", sections[f"Stage{stage}"]).group(1)
        check(found == expected, f"stage {stage}'s high score after the update is {found}, "
                                 f"not {expected}")
    check(f"Time={int(time) + 1}\r\n" in sections["Stage3"], "stage 3's new time did not arrive")
    for name, same in (("stage02.map", True), ("stage05.map", False), ("stage01.map", True)):
        with open(os.path.join(copy, name), "rb") as mine, \
                open(os.path.join(data_dir, name), "rb") as new:
            check((mine.read() == new.read()) == same,
                  f"{name} {'was not updated' if same else 'of the player was overwritten'}")


def check_build_tree_launcher(build, work):
    """The build tree's launcher (scripts/play's) plays the same player's copy, so a rebuild
    that copies the bundled set into the build tree again leaves the player's scores alone."""
    home = os.path.join(work, "build-home")
    os.makedirs(home, mode=0o700)
    copy = os.path.join(home, "data/rotavex/rotavex.sts")
    with Display() as display:
        start_and_quit(os.path.join(build, "rotavex"), display, home,
                       os.path.join(build, "program"))
    check(os.path.isfile(copy), f"the build tree's launcher did not make {copy}")


def check_solver(prefix, work):
    """The installed solver clears the bundled set's first stage, which clears itself."""
    out = os.path.join(work, "plans")
    os.makedirs(out)
    report = run([os.path.join(prefix, "bin/rotavex-solve"), "--stage", "1", "--first-plan",
                  "--out", out, os.path.join(prefix, "share/rotavex/rotavex.sts")])
    check("clearable" in report, f"the solver did not clear stage 1:\n{report}")


def main():
    build = os.path.abspath(sys.argv[1])
    with tempfile.TemporaryDirectory() as work:
        prefix = os.path.join(work, "prefix")
        try:
            run(["cmake", "--install", build, "--prefix", prefix])
            check_layout(prefix)
            validate(prefix)
            check_first_and_later_start(prefix, work)
            check_build_tree_launcher(build, work)
            check_solver(prefix, work)
        except Failure as failure:
            print("FAIL:", failure)
            return 1
    print("installed game: layout, validators, launcher and solver all right")
    return 0


if __name__ == "__main__":
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(1))  # stopped from outside: still cleans up
    sys.exit(main())
