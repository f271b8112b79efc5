#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""End-to-end test of the Debian package: build it, lint it, install it into a fresh Debian 12.

Usage: package_e2e.py BUILD_DIR VERSION

Builds the package with cpack from BUILD_DIR and checks what a distribution checks: its version
is VERSION with the Debian revision, its dependencies come from dpkg-shlibdeps plus the data
packages the game needs, it recommends Qt's Wayland plugin, its files lie where Debian puts a game's files, owned by root with the
usual permissions, and lintian finds neither an error nor a warning in it (info tags are
printed). Then, as root, makes a fresh Debian 12 system with debootstrap from the mirror the
machine's apt uses, installs the package there with apt, which brings in what it depends on and
nothing else, and as a player of that system starts the installed game under a private Xvfb
server (it must open its window on its own copy of the bundled set, running in its data folder)
and runs the installed solver on the bundled set. Without root or debootstrap that part is
skipped (exit code 77). The new system is always unmounted and removed.
"""
import os
import shutil
import signal
import subprocess
import sys
import tempfile

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))
from window_e2e import Display, Failure, Session, check  # noqa: E402

SKIPPED = 77
CAPTION = "Rotavex - Grand Tour"
# Packages that only the game's data and plugins need: dpkg-shlibdeps cannot see them.
DATA_PACKAGES = ["qt6-qpa-plugins", "timgm6mb-soundfont", "fonts-ipafont-gothic"]
# Recommended: Qt's Wayland plugin, so that a Wayland desktop without XWayland runs the game.
RECOMMENDED_PACKAGES = ["qt6-wayland"]
# Libraries dpkg-shlibdeps must have found, each with the version the build needs.
LIBRARY_PACKAGES = ["libc6 (>=", "libqt6widgets6 (>=", "libfluidsynth3 (>=",
                    "libsdl2-mixer-2.0-0 (>="]
EXECUTABLES = ["usr/games/rotavex", "usr/games/rotavex-solve", "usr/games/rotavex-edit",
               "usr/libexec/rotavex/rotavex"]
FILES = ["usr/share/rotavex/rotavex.sts", "usr/share/rotavex/Bgm1.mid",
         "usr/share/rotavex/Rotavx.html", "usr/share/doc/rotavex/copyright",
         "usr/share/doc/rotavex/changelog.Debian.gz", "usr/share/man/man6/rotavex.6.gz",
         "usr/share/man/man6/rotavex-solve.6.gz", "usr/share/man/man6/rotavex-edit.6.gz",
         "usr/share/applications/org.example.RotavexEdit.desktop",
         "usr/share/applications/org.example.Rotavex.desktop",
         "usr/share/metainfo/org.example.Rotavex.metainfo.xml",
         "usr/share/icons/hicolor/256x256/apps/org.example.Rotavex.png",
         "usr/share/icons/hicolor/scalable/apps/org.example.Rotavex.svg"]
# Where nothing of a game belongs: commands go to /usr/games, data to /usr/share.
FORBIDDEN = ("usr/bin/", "usr/lib/", "usr/local/")
SUITE = "bookworm"
PLAYER_HOME = "/home/player"


def run(args, timeout=300, **kwargs):
    try:
        result = subprocess.run(args, capture_output=True, text=True, timeout=timeout, **kwargs)
    except subprocess.TimeoutExpired:
        raise Failure(f"{' '.join(args)} did not finish in {timeout} s")
    check(result.returncode == 0,
          f"{' '.join(args)} failed ({result.returncode}):\n{result.stdout}{result.stderr}")
    return result.stdout


def build_package(build, out):
    run(["cpack", "-G", "DEB", "-B", out, "--config", os.path.join(build, "CPackConfig.cmake")])
    debs = [n for n in os.listdir(out) if n.endswith(".deb")]
    check(len(debs) == 1, f"cpack made {debs}, not one .deb")
    return os.path.join(out, debs[0])


def check_fields(deb, version):
    found = run(["dpkg-deb", "-f", deb, "Version"]).strip()
    check(found == version + "-1", f"the package's version is {found}, not {version}-1")
    depends = run(["dpkg-deb", "-f", deb, "Depends"])
    for needed in DATA_PACKAGES + LIBRARY_PACKAGES:
        check(needed in depends, f"the package does not depend on {needed}: {depends}")
    recommends = run(["dpkg-deb", "-f", deb, "Recommends"])
    for wanted in RECOMMENDED_PACKAGES:
        check(wanted in recommends, f"the package does not recommend {wanted}: {recommends!r}")


def check_contents(deb):
    """Every entry root's, directories and executables 0755, other files 0644, each where it
    belongs."""
    entries = {}
    for line in run(["dpkg-deb", "-c", deb]).splitlines():
        mode, owner, _, _, _, path = line.split(None, 5)
        entries[path.removeprefix("./")] = (mode, owner)
    for path, (mode, owner) in entries.items():
        check(owner == "root/root", f"{path} belongs to {owner}")
        check(not path.startswith(FORBIDDEN), f"the package installs {path}")
        if path.endswith("/"):
            wanted = "drwxr-xr-x"
        elif path in EXECUTABLES:
            wanted = "-rwxr-xr-x"
        else:
            wanted = "-rw-r--r--"
        check(mode == wanted, f"{path} has the mode {mode}, not {wanted}")
    for path in EXECUTABLES + FILES:
        check(path in entries, f"the package lacks {path}")


def lint(deb):
    """lintian: no error and no warning. The info tags and the package's own overrides (each
    with its reason) are printed."""
    result = subprocess.run(["lintian", "--display-info", "--show-overrides",
                             "--tag-display-limit", "0", deb],
                            capture_output=True, text=True, timeout=300)
    tags = [line for line in result.stdout.splitlines() if line[1:3] == ": "]
    problems = [line for line in tags if line[0] in "EW"]
    check(result.returncode == 0 and not problems,
          f"lintian ({result.returncode}):\n{result.stdout}{result.stderr}")
    for line in tags:
        print("lintian:", line)


def debian_mirror():
    """The Debian mirror the machine's apt takes the suite from."""
    targets = run(["apt-get", "indextargets", "--format", "$(REPO_URI) $(RELEASE) $(COMPONENT)"])
    for line in targets.splitlines():
        fields = line.split()
        if fields[1:] == [SUITE, "main"]:
            return fields[0]
    raise Failure(f"apt takes {SUITE} main from no mirror:\n{targets}")


def mounted_under(root):
    with open("/proc/self/mountinfo") as f:
        return [line.split()[4] for line in f
                if line.split()[4] == root or line.split()[4].startswith(root + "/")]


class FreshSystem:
    """A fresh Debian system in a folder of its own, with /proc mounted while it is used; always
    unmounted and removed at the end, but never removed while something is still mounted in it."""

    def __init__(self, parent):
        self.root = os.path.join(parent, "debian")
        self.proc = os.path.join(self.root, "proc")

    def __enter__(self):
        mirror = debian_mirror()
        run(["debootstrap", "--variant=minbase", SUITE, self.root, mirror], timeout=900)
        shutil.copy("/etc/resolv.conf", os.path.join(self.root, "etc/resolv.conf"))
        run(["mount", "-t", "proc", "proc", self.proc])
        return self

    def __exit__(self, *_):
        if mounted_under(self.root):
            subprocess.run(["umount", self.proc])
        if mounted_under(self.root):
            subprocess.run(["umount", "--lazy", self.proc])  # still busy: detach it now
        left = mounted_under(self.root)
        if left:
            print(f"package_e2e: {self.root} is left in place: {left} still mounted",
                  file=sys.stderr)
        else:
            shutil.rmtree(self.root, ignore_errors=True)
        return False

    def run(self, *args, user=None, timeout=300):
        who = [f"--userspec={user}:{user}"] if user else []
        return run(["chroot", *who, self.root, *args], timeout=timeout,
                   env={"PATH": "/usr/sbin:/usr/bin:/sbin:/bin:/usr/games", "LANG": "C.UTF-8",
                        "DEBIAN_FRONTEND": "noninteractive"})

    def path(self, inside):
        return os.path.join(self.root, inside.lstrip("/"))


def install_and_play(deb, work):
    with FreshSystem(work) as system:
        shutil.copy(deb, system.path("/tmp"))
        system.run("apt-get", "update", timeout=600)
        system.run("apt-get", "install", "-y", "--no-install-recommends",
                   "/tmp/" + os.path.basename(deb), timeout=900)
        system.run("useradd", "--create-home", "--home-dir", PLAYER_HOME, "player")
        system.run("install", "-d", "-m", "700", "-o", "player", "-g", "player",
                   "/tmp/runtime-player")
        for path in FILES:
            check(os.path.isfile(system.path(path)), f"/{path} is not installed")
        play(system, work)
        report = system.run("rotavex-solve", "--stage", "1", "--first-plan", "--out", "/tmp",
                            "/usr/share/rotavex/rotavex.sts", user="player")
        check("clearable" in report, f"the installed solver did not clear stage 1:\n{report}")


def play(system, work):
    """The installed command without arguments, as the player, on this machine's X server (its
    socket in the abstract namespace is reachable from inside the new system)."""
    logs = os.path.join(work, "logs")
    os.makedirs(logs)
    env = {"HOME": PLAYER_HOME, "XDG_CONFIG_HOME": PLAYER_HOME + "/.config",
           "XDG_DATA_HOME": PLAYER_HOME + "/.local/share",
           "XDG_RUNTIME_DIR": "/tmp/runtime-player", "PATH": "/usr/bin:/bin:/usr/games",
           "LANG": "C.UTF-8"}
    with Display() as display:
        chroot = shutil.which("chroot", path="/usr/sbin:/usr/bin:/sbin:/bin")
        with Session(chroot, display, logs, ["--userspec=player:player", system.root,
                                             "/usr/games/rotavex"], env=env) as game:
            window = game.find_main(CAPTION)
            working = os.readlink(f"/proc/{game.process.pid}/cwd")
            check(working == system.path("/usr/share/rotavex"),
                  f"the installed game runs in {working}, not in /usr/share/rotavex")
            game.key(window, "ctrl+q")
            check(game.exit_code() == 0, "the installed game did not end cleanly on Ctrl+Q")
    copy = system.path(PLAYER_HOME + "/.local/share/rotavex/rotavex.sts")
    check(os.path.isfile(copy), "the installed game made no copy of the bundled set")


def main():
    build, version = os.path.abspath(sys.argv[1]), sys.argv[2]
    with tempfile.TemporaryDirectory() as work:
        try:
            deb = build_package(build, os.path.join(work, "package"))
            check_fields(deb, version)
            check_contents(deb)
            lint(deb)
            if os.geteuid() != 0 or not shutil.which("debootstrap"):
                print("package built and checked; installing it into a fresh Debian needs root "
                      "and debootstrap: skipped")
                return SKIPPED
            install_and_play(deb, work)
        except Failure as failure:
            print("FAIL:", failure)
            return 1
    print("Debian package: fields, contents, lintian, and a fresh Debian 12 plays it")
    return 0


if __name__ == "__main__":
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(1))  # stopped from outside: still cleans up
    sys.exit(main())
