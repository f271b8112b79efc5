#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""The desktops the end-to-end tests run the game on, beside the bare Xvfb of window_e2e.

    with desktop.Desktop("openbox") as display:
        with window_e2e.Session(program, display, home, args) as game:
            ...

A Desktop is a window_e2e.Display (the same methods, so a Session runs on it unchanged) with
what a player's desktop adds:

  "bare"      Xvfb alone, for pixel-exact screenshots
  "openbox"   Xvfb with the openbox window manager: frames, placement, focus, size hints and
  "xfwm4"     full screen go through a real window manager (or xfwm4's)
  "xwayland"  the weston compositor in a window of Xvfb, and the game an X client of weston's
              XWayland, started as on a Wayland session: XDG_SESSION_TYPE=wayland,
              WAYLAND_DISPLAY and DISPLAY set; the X tools (xdotool, import) talk to XWayland
  "wayland"   the same, and the game a Wayland client (QT_QPA_PLATFORM=wayland); the X tools
              cannot see its windows: outer_xdotool() drives weston's own window on Xvfb, which
              weston turns into the seat's keyboard and pointer

Everything started is stopped when the block ends, also when this script is killed; a failure
inside the block prints the window manager's or the compositor's log with the game's.
"""
import os
import re
import shutil
import signal
import subprocess
import tempfile

import window_e2e as e2e

KINDS = ("bare", "openbox", "xfwm4", "xwayland", "wayland")

WINDOW_MANAGERS = {
    "openbox": ["openbox", "--sm-disable"],
    # xfwm4 reads its settings through xfconf, which it reaches on a session bus.
    "xfwm4": ["dbus-run-session", "--", "xfwm4", "--compositor=off", "--sm-client-disable"],
}


class Helper:
    """A program the desktop runs (window manager, compositor), its output kept in a file, and
    the log it writes itself, if any."""

    def __init__(self, name, args, env, log_path=None):
        self.name = name
        self.log_path = log_path
        self.log = tempfile.NamedTemporaryFile(prefix=f"rotavex-e2e-{name}-", suffix=".log")
        # A process group of its own, so that stopping it stops what it started (a bus, a
        # settings daemon, XWayland).
        self.process = subprocess.Popen(args, env=env, stdout=self.log, stderr=subprocess.STDOUT,
                                        preexec_fn=e2e.die_with_this_script,
                                        start_new_session=True)

    def running(self):
        return self.process.poll() is None

    def own_log(self):
        if not self.log_path or not os.path.exists(self.log_path):
            return ""
        with open(self.log_path, errors="replace") as f:
            return f.read()

    def output(self):
        with open(self.log.name, errors="replace") as f:
            return (self.own_log() + f.read())[-20000:]

    def stop(self):
        for sig in (signal.SIGTERM, signal.SIGKILL):
            try:
                os.killpg(self.process.pid, sig)
            except ProcessLookupError:
                break
            try:
                self.process.wait(e2e.PATIENCE)
                break
            except subprocess.TimeoutExpired:
                continue
        self.log.close()


class Desktop(e2e.Display):
    def __init__(self, kind, screen="1280x1024"):
        if kind not in KINDS:
            raise ValueError(f"no desktop {kind!r}: one of {', '.join(KINDS)}")
        super().__init__(screen)
        self.kind = kind
        self.outer_env = dict(self.env)  # the Xvfb server's
        self.helpers = []
        # The helpers' own home: what they remember stays out of the user's.
        self.runtime = tempfile.mkdtemp(prefix="rotavex-e2e-desktop-")
        os.chmod(self.runtime, 0o700)
        self.helper_env = dict(self.outer_env, HOME=self.runtime, XDG_RUNTIME_DIR=self.runtime,
                               XDG_CONFIG_HOME=os.path.join(self.runtime, "config"),
                               XDG_CACHE_HOME=os.path.join(self.runtime, "cache"),
                               NO_AT_BRIDGE="1")
        try:
            if kind in WINDOW_MANAGERS:
                self.start_window_manager(kind)
            elif kind in ("xwayland", "wayland"):
                self.start_compositor(screen)
        except BaseException:
            self.stop()
            raise

    def start(self, name, args, env, log_path=None):
        helper = Helper(name, args, env, log_path)
        self.helpers.append(helper)
        return helper

    def wait_for_helper(self, helper, what, predicate):
        def ready():
            return predicate() if helper.running() else "ended"
        result = e2e.wait_for(what, ready)
        if result == "ended":
            raise e2e.Failure(f"{helper.name} ended with exit code {helper.process.returncode} "
                              f"before {what}:\n{helper.output()}")
        return result

    def start_window_manager(self, kind):
        manager = self.start(kind, WINDOW_MANAGERS[kind], self.helper_env)
        # A window manager announces itself on the root window once it manages the screen.
        self.wait_for_helper(manager, f"{kind} to manage the screen", lambda: re.search(
            r"window id # 0x[0-9a-f]+",
            self.run(["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"])))

    def start_compositor(self, screen):
        width, height = screen.split("x")
        # The compositor's sockets live in the helpers' runtime folder, only the user's (as
        # XDG_RUNTIME_DIR is on a desktop). The game's XDG_RUNTIME_DIR is its home (Session):
        # WAYLAND_DISPLAY is therefore a full path.
        socket = "wayland-rotavex"
        log = os.path.join(self.runtime, "weston.log")
        weston = self.start("weston", [
            "weston", "--no-config", "--backend=x11-backend.so", "--use-pixman", "--xwayland",
            f"--socket={socket}", f"--width={width}", f"--height={height}", "--idle-time=0",
            f"--log={log}"], self.helper_env, log)

        def xwayland_display():
            found = re.search(r"xserver listening on display (:\d+)", weston.own_log())
            return found.group(1) if found else None
        xdisplay = self.wait_for_helper(weston, "weston's XWayland display", xwayland_display)
        self.env = dict(self.outer_env, DISPLAY=xdisplay, XDG_SESSION_TYPE="wayland",
                        WAYLAND_DISPLAY=os.path.join(self.runtime, socket))
        if self.kind == "wayland":
            self.env["QT_QPA_PLATFORM"] = "wayland"
        # XWayland starts with its first client.
        self.wait_for_helper(weston, "XWayland to answer",
                             lambda: self.xdotool("getdisplaygeometry"))

    def outer_xdotool(self, *args):
        """xdotool on the Xvfb server that holds the compositor's window."""
        try:
            result = subprocess.run(["xdotool", *args], env=self.outer_env, capture_output=True,
                                    text=True, timeout=e2e.PATIENCE)
        except subprocess.TimeoutExpired:
            raise e2e.Failure(f"xdotool {' '.join(args)} did not finish in {e2e.PATIENCE:.0f} s")
        return result.stdout.rstrip("\n")

    def screenshot_screen(self, path):
        # Under weston the whole desktop is weston's window on Xvfb.
        subprocess.run(["import", "-window", "root", path], env=self.outer_env,
                       capture_output=True, timeout=e2e.PATIENCE)

    def output(self):
        parts = [super().output()]
        for helper in self.helpers:
            parts.append(f"--- output of {helper.name}:\n{helper.output() or '(nothing)'}")
        return "\n".join(parts)

    def stop(self):
        for helper in reversed(self.helpers):
            helper.stop()
        self.helpers = []
        if self.runtime:
            shutil.rmtree(self.runtime, ignore_errors=True)
            self.runtime = None
        super().stop()
