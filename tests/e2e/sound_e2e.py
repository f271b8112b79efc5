#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""End-to-end test of the game's sound through a real sound server.

Usage: sound_e2e.py PROGRAM

Runs the game under Xvfb with SDL on its default driver, its output going to the null sink of a
private PipeWire (sound_server.py), and listens to the sink's monitor:
- while the game sits idle its output lets the server idle the sink (IDLE or SUSPENDED, not
  RUNNING); the wake-ups a second of the game and of the server are printed;
- after that long silence, Start's effect (BGM off) is heard within MAX_LATENCY of the key press;
- with BGM on, the stage's tune sounds at a level above MUSIC_FLOOR with no gap of GAP or more.

The key press's instant is the one the X server makes the event, taken around a direct XTest
call with a round trip, not a run of xdotool; the sound's is when the recorder received the block
that holds its first audible frame, which is after the sink played it (sound_server.Recorder).
The latency measured is thus the longest it can have been. Every wait is bounded and polls.
"""
import ctypes
import ctypes.util
import math
import os
import shutil
import sys
import tempfile
import time

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
import sound_server  # noqa: E402
import window_e2e as e2e  # noqa: E402
from window_e2e import Failure, check, wait_for  # noqa: E402

RATE, CHANNELS = sound_server.RATE, sound_server.CHANNELS
MAX_LATENCY = 0.030
GAP = 0.010
MUSIC_FLOOR_DB = -40.0  # RMS over the tune, full scale 0 dB
AUDIBLE = 300           # a sample above this (about -40 dBFS) is sound
SILENT = 4              # the samples of a gap stay at or below this: the server's silence
SILENCE_BEFORE = 4.0    # seconds with nothing sounding before the effect's key press
TUNE_SECONDS = 5.0      # of the stage's tune heard and checked
IDLE_SECONDS = 5.0      # over which the idle wake-ups are counted
IDLE_STATES = ("IDLE", "SUSPENDED")


class Keyboard:
    """Key presses sent to the X server by XTest directly, so that the instant of each is known
    to within the round trip of one request."""

    def __init__(self, display_name):
        x11 = ctypes.CDLL(ctypes.util.find_library("X11"))
        self.xtst = ctypes.CDLL(ctypes.util.find_library("Xtst"))
        x11.XOpenDisplay.restype = ctypes.c_void_p
        x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
        x11.XStringToKeysym.restype = ctypes.c_ulong
        x11.XStringToKeysym.argtypes = [ctypes.c_char_p]
        x11.XKeysymToKeycode.restype = ctypes.c_ubyte
        x11.XKeysymToKeycode.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
        x11.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
        x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
        self.xtst.XTestFakeKeyEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int,
                                                ctypes.c_ulong]
        self.x11 = x11
        self.display = x11.XOpenDisplay(display_name.encode())
        check(self.display, f"cannot open the X display {display_name}")

    def press(self, key):
        """Presses and releases key; the monotonic time just before the press was sent (the
        event is made between that and the round trip's end, less than a millisecond later)."""
        code = self.x11.XKeysymToKeycode(self.display, self.x11.XStringToKeysym(key.encode()))
        check(code, f"no key code for {key}")
        pressed = time.monotonic()
        self.xtst.XTestFakeKeyEvent(self.display, code, 1, 0)
        self.x11.XSync(self.display, 0)
        self.xtst.XTestFakeKeyEvent(self.display, code, 0, 0)
        self.x11.XSync(self.display, 0)
        return pressed

    def close(self):
        self.x11.XCloseDisplay(self.display)


def switches(pid):
    """Context switches so far of each thread of process pid, voluntary and not: each one a
    wake-up of that thread."""
    counts = {}
    task = f"/proc/{pid}/task"
    for tid in os.listdir(task):
        try:
            with open(f"{task}/{tid}/status") as f:
                counts[tid] = sum(int(line.split()[1]) for line in f
                                  if line.split(":")[0].endswith("ctxt_switches"))
        except FileNotFoundError:
            pass  # the thread has just ended
    return counts


def wake_ups_per_second(pids, seconds):
    """The wake-ups a second of each named process over the next seconds. A thread that ends
    meanwhile is not counted."""
    before = {name: switches(pid) for name, pid in pids.items()}
    time.sleep(seconds)
    rates = {}
    for name, pid in pids.items():
        after = switches(pid)
        woken = sum(count - before[name].get(tid, 0) for tid, count in after.items())
        rates[name] = woken / seconds
    return rates


def first_loud(samples, start_frame, level=AUDIBLE):
    """The first frame from start_frame on with a sample above level, or None."""
    for i in range(start_frame * CHANNELS, len(samples)):
        if abs(samples[i]) > level:
            return i // CHANNELS
    return None


def loudest(samples, first_frame, end_frame):
    return max((abs(s) for s in samples[first_frame * CHANNELS:end_frame * CHANNELS]), default=0)


def longest_gap(samples, first_frame, end_frame):
    """The longest run of frames in [first_frame, end_frame) whose samples are all SILENT or
    below, in seconds, and the frame where it starts."""
    longest, longest_at, run, run_at = 0, first_frame, 0, first_frame
    for frame in range(first_frame, end_frame):
        at = frame * CHANNELS
        if all(abs(samples[at + c]) <= SILENT for c in range(CHANNELS)):
            if run == 0:
                run_at = frame
            run += 1
            if run > longest:
                longest, longest_at = run, run_at
        else:
            run = 0
    return longest / RATE, longest_at


def level_db(samples, first_frame, end_frame):
    part = samples[first_frame * CHANNELS:end_frame * CHANNELS]
    mean_square = sum(s * s for s in part) / max(1, len(part)) / 32768.0 ** 2
    return 10 * math.log10(mean_square) if mean_square > 0 else -math.inf


def wait_for_frames(recorder, frame):
    wait_for(f"the recording to reach frame {frame}", lambda: recorder.frames() > frame)


def idle(game, server):
    """The game sits idle: the sink idles; the wake-ups of the game and of the server."""
    print("== idle: the game's output lets the sink idle", flush=True)
    # Nothing has sounded since the window opened. No recorder runs: it would keep the sink's
    # graph running.
    state = wait_for("the sink to idle while the game sits idle (RUNNING: the game's stream "
                     "keeps it awake)",
                     lambda: (lambda s: s if s in IDLE_STATES else None)(server.sink_state()))
    pids = dict(server.pids(), rotavex=game.process.pid)
    rates = wake_ups_per_second(pids, IDLE_SECONDS)
    print(f"sink {state}; idle wake-ups a second over {IDLE_SECONDS:.0f} s: "
          + ", ".join(f"{name} {rate:.1f}" for name, rate in sorted(rates.items())), flush=True)


def effect_after_silence(game, server, keyboard):
    """Start with BGM off after a long silence: the effect's latency."""
    print("== an effect after a long silence starts at once", flush=True)
    with server.recorder() as recorder:
        wait_for("the recording of the silence",
                 lambda: recorder.reached_by(0) < time.monotonic() - SILENCE_BEFORE)
        game.xdotool("windowfocus", "--sync", game.main)
        pressed = keyboard.press("F2")
        silence_from = recorder.frame_at(pressed - SILENCE_BEFORE)
        command_frame = recorder.frame_at(pressed)
        samples = recorder.samples()
        loud = first_loud(samples, silence_from)
        if loud is not None and loud < command_frame:
            raise Failure(f"something sounded {(command_frame - loud) / RATE:.2f} s before the "
                          "key press, in the silence")
        wait_for_frames(recorder, command_frame + 2 * RATE)
        samples = recorder.samples()
        onset = first_loud(samples, command_frame)
        check(onset is not None and onset < command_frame + RATE,
              "the effect was not heard within a second of Start")
        latency = recorder.reached_by(onset) - pressed
        print(f"the effect reached the sink {latency * 1000:.1f} ms after the key press",
              flush=True)
        check(latency <= MAX_LATENCY, f"the effect started {latency * 1000:.1f} ms after its "
              f"command, more than {MAX_LATENCY * 1000:.0f} ms")
        # With BGM off only the short effect sounds.
        check(first_loud(samples, onset + RATE) is None,
              "sound goes on a second after Start with BGM off")


def stage_tune(game, server, keyboard):
    """Start with BGM on: the tune's level and gaps."""
    print("== music: the stage's tune sounds without gaps", flush=True)
    # Abort the game started above, answer "GemeOver!", turn BGM on.
    game.key(game.main, "F12")
    game.answer_box()
    game.key(game.main, "alt+o")
    game.key(game.main, "b")
    with server.recorder() as recorder:
        game.xdotool("windowfocus", "--sync", game.main)
        command_frame = recorder.frame_at(keyboard.press("F2"))
        wait_for_frames(recorder, command_frame + RATE)
        onset = first_loud(recorder.samples(), command_frame)
        check(onset is not None, "nothing was heard within a second of Start with BGM on")
        end = onset + int(TUNE_SECONDS * RATE)
        wait_for_frames(recorder, end)
        samples = recorder.samples()
    level = level_db(samples, onset, end)
    gap, gap_at = longest_gap(samples, onset, end)
    print(f"tune: {level:.1f} dBFS RMS over {TUNE_SECONDS:.0f} s, peak "
          f"{loudest(samples, onset, end)}, longest gap {gap * 1000:.1f} ms", flush=True)
    check(level > MUSIC_FLOOR_DB, f"the tune is too quiet: {level:.1f} dBFS")
    check(gap < GAP, f"a gap of {gap * 1000:.1f} ms in the tune, {(gap_at - onset) / RATE:.2f} s "
          "after it started")
    game.key(game.main, "ctrl+q")
    check(game.exit_code() == 0, "Quit did not exit with 0")


def main():
    program = os.path.abspath(sys.argv[1])
    for tool in ("Xvfb", "xdotool", "import"):
        check(shutil.which(tool), f"{tool} is not installed")
    work = tempfile.mkdtemp(prefix="rotavex-e2e-sound-")
    try:
        home = os.path.join(work, "home")
        os.makedirs(home)
        # The spinning arm meets nothing in the stage's time: nothing ends the game by itself.
        set_path = e2e.write_set(work, "Spin", [("spin.map", e2e.SPIN_CELLS, 5000)])
        with sound_server.SoundServer() as server, e2e.Display() as display:
            keyboard = Keyboard(display.name)
            with e2e.Session(program, display, home, [set_path], env=server.env) as game:
                game.find_main("Rotavex - Spin")
                game.key(game.main, "alt+o")
                game.key(game.main, "b")  # BGM off
                idle(game, server)
                effect_after_silence(game, server, keyboard)
                stage_tune(game, server, keyboard)
            keyboard.close()
    finally:
        shutil.rmtree(work, ignore_errors=True)
    print("e2e: all passed")


if __name__ == "__main__":
    e2e.run_as_script(main)
