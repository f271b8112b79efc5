#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""End-to-end test of the installed game: install, validate, start it as a desktop would.

Usage: install_e2e.py BUILD_DIR

Installs BUILD_DIR into a temporary prefix, checks the layout (program folder, launcher, desktop
entry, file type, icons, metainfo), validates the desktop entry and the metainfo with their
standard validators, and starts the installed launcher without arguments under a private Xvfb
server: the player's copy of the bundled set must be made, the window must show the set's
caption, and a copy the player already has must be left as it is. Then builds the Debian package
and checks its dependencies and contents. The game runs and is watched with the window test's
helpers: every wait is bounded but generous and polls, a failure prints the game's output, the
visible windows and a screenshot, and the X server and the game are always stopped.
"""
import os
import signal
import subprocess
import sys
import tempfile

# The private display and the checks of the window test.
sys.dont_write_bytecode = True  # no __pycache__ in the source tree
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))
from window_e2e import Display, Failure, Session, check  # noqa: E402

CAPTION = "Rotavex - Grand Tour"
PROGRAM_FILES = ["rotavex", "rotavex.sts", "stage01.map", "stage12.map", "stage03.png",
                 "Rotavx.html", "Rotavx.en.html", "Bgm1.mid", "Bgm6.mid", "Start.WAV"]
SHARE_FILES = ["applications/org.example.Rotavex.desktop",
               "mime/packages/org.example.Rotavex.xml",
               "metainfo/org.example.Rotavex.metainfo.xml",
               "icons/hicolor/scalable/apps/org.example.Rotavex.svg",
               "man/man6/rotavex.6.gz", "man/man6/rotavex-solve.6.gz"] + [
    f"icons/hicolor/{s}x{s}/apps/org.example.Rotavex.png" for s in (16, 32, 48, 64, 128, 256)]
PACKAGE_NEEDS = ["libqt6widgets6", "qt6-qpa-plugins", "libfluidsynth3", "libsdl2-mixer-2.0-0",
                 "timgm6mb-soundfont", "fonts-ipafont-gothic"]


def run(args, **kwargs):
    result = subprocess.run(args, capture_output=True, text=True, timeout=300, **kwargs)
    check(result.returncode == 0,
          f"{' '.join(args)} failed ({result.returncode}):\n{result.stdout}{result.stderr}")
    return result.stdout


def check_layout(prefix):
    for name in PROGRAM_FILES:
        check(os.path.isfile(os.path.join(prefix, "lib/rotavex", name)),
              f"lib/rotavex/{name} is not installed")
    for name in SHARE_FILES:
        check(os.path.isfile(os.path.join(prefix, "share", name)),
              f"share/{name} is not installed")
    launcher = os.path.join(prefix, "bin/rotavex")
    check(os.path.isfile(launcher) and os.access(launcher, os.X_OK),
          "bin/rotavex is not an executable launcher")


def validate(prefix):
    run(["desktop-file-validate",
         os.path.join(prefix, "share/applications/org.example.Rotavex.desktop")])
    run(["appstreamcli", "validate", "--no-net",
         os.path.join(prefix, "share/metainfo/org.example.Rotavex.metainfo.xml")])


def start_and_quit(launcher, display, home):
    """Starts the launcher with no arguments, waits for the window, quits with Ctrl+Q."""
    with Session(launcher, display, home, [],
                 env={"XDG_DATA_HOME": os.path.join(home, "data")}) as game:
        window = game.find_main(CAPTION)
        game.key(window, "ctrl+q")
        check(game.exit_code() == 0, "the game did not end cleanly on Ctrl+Q")


def check_first_and_later_start(prefix, work):
    launcher = os.path.join(prefix, "bin/rotavex")
    home = os.path.join(work, "home")
    os.makedirs(home, mode=0o700)  # also the runtime directory, which must be private
    copy = os.path.join(home, "data/rotavex")
    with Display() as display:
        start_and_quit(launcher, display, home)
        for name in ("rotavex.sts", "stage01.map", "stage12.map", "stage03.png"):
            check(os.path.isfile(os.path.join(copy, name)),
                  f"the first start did not copy {name} into {copy}")
        # The player's own high score survives the next start.
        player_set = os.path.join(copy, "rotavex.sts")
        with open(player_set, "rb") as f:
            mine = f.read().replace(b"HighScore=0", b"HighScore=4321", 1)
        with open(player_set, "wb") as f:
            f.write(mine)
        start_and_quit(launcher, display, home)
        with open(player_set, "rb") as f:
            check(f.read() == mine, "a later start changed the player's copy of the set")


def check_package(build, work):
    out = os.path.join(work, "package")
    run(["cpack", "-G", "DEB", "-B", out, "--config", os.path.join(build, "CPackConfig.cmake")])
    debs = [n for n in os.listdir(out) if n.endswith(".deb")]
    check(len(debs) == 1, f"cpack made {debs}, not one .deb")
    deb = os.path.join(out, debs[0])
    depends = run(["dpkg-deb", "-f", deb, "Depends"])
    for package in PACKAGE_NEEDS:
        check(package in depends, f"the package does not depend on {package}: {depends}")
    contents = run(["dpkg-deb", "-c", deb])
    for path in ("./usr/bin/rotavex", "./usr/lib/rotavex/rotavex", "./usr/lib/rotavex/rotavex.sts",
                 "./usr/share/applications/org.example.Rotavex.desktop"):
        check(path in contents, f"the package lacks {path}")


def main():
    build = os.path.abspath(sys.argv[1])
    with tempfile.TemporaryDirectory() as work:
        prefix = os.path.join(work, "prefix")
        try:
            run(["cmake", "--install", build, "--prefix", prefix])
            check_layout(prefix)
            validate(prefix)
            check_first_and_later_start(prefix, work)
            check_package(build, work)
        except Failure as failure:
            print("FAIL:", failure)
            return 1
    print("installed game: layout, validators, launcher and package all right")
    return 0


if __name__ == "__main__":
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(1))  # stopped from outside: still cleans up
    sys.exit(main())
