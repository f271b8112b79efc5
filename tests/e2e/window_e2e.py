#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""End-to-end test of the real game window under Xvfb, driven with xdotool.

Usage: window_e2e.py [--desktop KIND] PROGRAM [SCREENSHOT_DIR]

Starts a private X server (with KIND, a desktop of desktop.py around it: a window manager, or
weston with the game on its XWayland), runs PROGRAM (the built rotavex) with small stage sets written to a
temporary directory, and checks what a player sees and what the game writes: captions, message
boxes, the open dialog, screenshots of the field and the stage-set file. Every wait is bounded
but generous, for a busy machine, and polls, so that a quick machine does not wait; nothing
depends on how fast the game runs. A failure prints the game's own output, the visible windows
and the path of a screenshot of the whole screen taken at that moment. The X server and the game
are always stopped, also when this script is killed.
"""
import ctypes
import os
import re
import select
import shutil
import signal
import subprocess
import sys
import tempfile
import time

CLIENT_W, CLIENT_H = 434, 289
FIELD_LEFT = 104
CELL = 10

RED, MAGENTA, YELLOW = (255, 0, 0), (255, 0, 255), (255, 255, 0)
GREEN, CYAN, BLACK, WHITE = (0, 255, 0), (0, 255, 255), (0, 0, 0), (255, 255, 255)
ARM_COLOURS = {(128, 128, 128), (224, 224, 224), (64, 64, 64), WHITE}

# Stage maps: 29 lines of 33 cells. The start cell at row 14, column 16 puts the pivot at
# (269, 145); with an arm of 40 the tip reaches row 10, column 16 in frame 9 (a quarter turn),
# row 12, column 20 in frame 3, and nothing else listed here.
START = (14, 16)
CLEAR_CELLS = {START: "8", (10, 16): "9"}
CRASH_CELLS = {START: "8", (12, 20): "0"}
SPIN_CELLS = {START: "8", (0, 0): "0", (0, 1): "1", (3, 3): "2", (28, 32): "9"}
CLEAR_TIME = 200
CLEAR_SCORE = CLEAR_TIME - 8  # the goal frame takes no time


def corridor_cells():
    """A corridor up the field between walls, its start cell at its foot (row 24, column 16) and
    goal cells across its top: holding Up from Start climbs to the goal."""
    cells = {CORRIDOR_START: "8"}
    for row in range(0, 3):
        for column in range(11, 22):
            cells[(row, column)] = "9"
    for row in range(3, 29):
        cells[(row, 10)] = "0"
        cells[(row, 22)] = "1"
    return cells


CORRIDOR_START = (24, 16)

# Seconds to wait at most for something the game or the X server does (a window, a box, a
# caption, an exit), and for one run of xdotool or import. A busy machine can take long; a
# quick one is done at once, as every wait polls.
PATIENCE = 30.0


class Failure(Exception):
    pass


def check(condition, message):
    if not condition:
        raise Failure(message)


def wait_for(what, predicate, timeout=PATIENCE, interval=0.05):
    deadline = time.monotonic() + timeout
    while True:
        value = predicate()
        if value:
            return value
        if time.monotonic() > deadline:
            raise Failure(f"timed out after {timeout:.0f} s waiting for {what}")
        time.sleep(interval)


def die_with_this_script():
    """Run in each child before it starts: the kernel kills it when this script ends, also when
    the script itself is killed (a CTest timeout) and no cleanup of ours can run."""
    pr_set_pdeathsig = 1
    ctypes.CDLL(None, use_errno=True).prctl(pr_set_pdeathsig, signal.SIGKILL)


def end_process(process, patience=PATIENCE):
    """Asks process to end, and kills it when it has not within patience seconds."""
    if process.poll() is not None:
        return
    process.terminate()
    try:
        process.wait(patience)
    except subprocess.TimeoutExpired:
        process.kill()
        process.wait()


def write_map(path, cells):
    rows = [[" "] * 33 for _ in range(29)]
    for (row, column), char in cells.items():
        rows[row][column] = char
    with open(path, "w", newline="") as f:
        f.write("".join("".join(r) + "\r\n" for r in rows))


def write_set(directory, name, stages):
    text = f"[StageSet]\r\nSetName={name}\r\nStages={len(stages)}\r\n"
    for number, (map_name, cells, stage_time) in enumerate(stages, 1):
        write_map(os.path.join(directory, map_name), cells)
        text += (f"\r\n[Stage{number}]\r\nFileName={map_name}\r\nStageName=Stage {number}\r\n"
                 f"Time={stage_time}\r\nRadius=40\r\nBlockSize=Large\r\nBG=\r\nBGM=1\r\n"
                 "HighScore=0\r\n")
    path = os.path.join(directory, name.lower() + ".sts")
    with open(path, "w", newline="") as f:
        f.write(text)
    return path


def report_failure(error, display, sessions):
    """Prints what is left to look at after a failure: the visible windows, a screenshot of the
    whole screen kept in a directory of its own, and the output of Xvfb and of each game run.
    Marks the error as reported, so that an enclosing block does not report it again. A problem
    while reporting is printed, never raised in place of the failure."""
    error.reported = True
    try:
        print("\n".join(failure_report(error, display, sessions)), file=sys.stderr, flush=True)
    except Exception as problem:
        print(f"e2e: failure: {error!r}; it could not be reported: {problem!r}", file=sys.stderr,
              flush=True)


def failure_report(error, display, sessions):
    lines = [f"e2e: failure: {error!r}"]
    if display is not None and display.running():
        try:
            shots = tempfile.mkdtemp(prefix="rotavex-e2e-failure-")
            path = os.path.join(shots, "screen.png")
            display.screenshot_screen(path)
            lines.append(f"--- screenshot at the failure: {path}" if os.path.isfile(path)
                         else "--- screenshot at the failure: import wrote none")
        except Failure as problem:
            lines.append(f"--- screenshot at the failure: none ({problem})")
        try:
            windows = display.visible_windows()
            lines.append(f"--- visible windows ({len(windows)}):")
            lines += [f"  {window}  {name!r}" for window, name in windows]
        except Failure as problem:
            lines.append(f"--- visible windows: unknown ({problem})")
    else:
        lines.append("--- no X server running: no windows, no screenshot")
    if display is not None:
        lines.append(f"--- output of Xvfb {display.name}:")
        lines.append(display.output() or "(nothing)")
    for session in sessions:
        lines.append(f"--- output of {' '.join(session.command)} ({session.log_path}):")
        lines.append(session.output() or "(nothing)")
    if not sessions:
        lines.append("--- no game was started")
    return lines


def reported(error):
    return getattr(error, "reported", False)


class Display:
    """A private Xvfb server on a free display number, and the X clients run on it. In a with
    block, a failure inside that no game run has reported is reported before the server stops."""

    def __init__(self, screen="1280x1024"):
        self.sessions = []  # the game runs on this display, for the failure report
        self.log = tempfile.TemporaryFile()
        read_end, write_end = os.pipe()
        # -noreset: by default the server starts afresh each time its last client leaves, and
        # drops a client that connects meanwhile. Between two xdotool runs that is the game
        # starting up, which then ends at once ("could not connect to display"), more often the
        # busier the machine.
        self.process = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end), "-screen", "0", f"{screen}x24", "-nolisten",
             "tcp", "-noreset"], pass_fds=(write_end,), stdout=self.log,
            stderr=subprocess.STDOUT, preexec_fn=die_with_this_script)
        os.close(write_end)
        self.name = "(unknown)"
        with os.fdopen(read_end) as f:
            ready, _, _ = select.select([f], [], [], PATIENCE)
            number = f.readline().strip() if ready else ""
        if not number.isdigit():
            self.process.kill()
            self.process.wait()
            self.log.seek(0)
            output = self.log.read().decode(errors="replace")
            self.log.close()
            raise Failure(f"Xvfb did not start:\n{output}")
        self.name = ":" + number
        self.env = dict(os.environ, DISPLAY=self.name)
        for name in ("WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "XDG_SESSION_TYPE"):
            self.env.pop(name, None)

    def __enter__(self):
        return self

    def __exit__(self, kind, error, traceback):
        try:
            if error is not None and not reported(error):
                report_failure(error, self, self.sessions)
        finally:
            self.stop()
        return False

    def running(self):
        return self.process.poll() is None

    def output(self):
        if self.log.closed:
            return ""
        self.log.seek(0)
        return self.log.read().decode(errors="replace")[-20000:]

    def run(self, args, text=True):
        """Runs an X client on the display; its standard output."""
        try:
            result = subprocess.run(args, env=self.env, capture_output=True, text=text,
                                    timeout=PATIENCE)
        except subprocess.TimeoutExpired:
            raise Failure(f"{' '.join(args)} did not finish in {PATIENCE:.0f} s")
        return result.stdout

    def xdotool(self, *args):
        return self.run(["xdotool", *args]).rstrip("\n")  # captions may end in blanks

    def screenshot_screen(self, path):
        """The whole screen as a picture file."""
        self.run(["import", "-window", "root", path])

    def visible_windows(self):
        """(id, name) of every visible window."""
        return [(window, self.xdotool("getwindowname", window))
                for window in self.xdotool("search", "--onlyvisible", "--name", "").split()]

    def stop(self):
        end_process(self.process)
        self.log.close()


class Session:
    """One run of the game on the display, its output going to a file of its own. In a with
    block, a failure inside is reported while the game still runs, then the game is stopped."""

    def __init__(self, program, display, home, args, env=None):
        self.display = display
        self.env = dict(display.env, HOME=home, XDG_CONFIG_HOME=os.path.join(home, "config"),
                        XDG_DATA_HOME=os.path.join(home, "data"), XDG_RUNTIME_DIR=home,
                        SDL_AUDIODRIVER="dummy")
        # A name given None is left out: SDL_AUDIODRIVER=None, SDL on its default driver.
        for name, value in (env or {}).items():
            if value is None:
                self.env.pop(name, None)
            else:
                self.env[name] = value
        self.command = [program] + args
        display.sessions.append(self)
        self.log_path = os.path.join(home, f"rotavex-run{len(display.sessions)}.log")
        self.log = open(self.log_path, "wb")
        # Unbuffered, so that the log holds all the game has written when a failure is reported.
        unbuffered = ["stdbuf", "-o0", "-e0"] if shutil.which("stdbuf") else []
        self.process = subprocess.Popen(unbuffered + self.command, env=self.env, stdout=self.log,
                                        stderr=subprocess.STDOUT, preexec_fn=die_with_this_script)
        self.main = None

    def __enter__(self):
        return self

    def __exit__(self, kind, error, traceback):
        try:
            if error is not None and not reported(error):
                report_failure(error, self.display, [self])
        finally:
            self.stop()
        return False

    def output(self):
        with open(self.log_path, errors="replace") as f:
            return f.read()[-20000:]

    def xdotool(self, *args):
        return self.display.xdotool(*args)

    def windows(self, name_regex):
        return self.xdotool("search", "--onlyvisible", "--name", name_regex).split()

    def title(self, window):
        return self.xdotool("getwindowname", window)

    def wait_for(self, what, predicate, timeout=PATIENCE):
        """wait_for, failing at once when the game has ended meanwhile."""
        def still_running():
            value = predicate()
            if not value and self.process.poll() is not None:
                raise Failure(f"the game ended with exit code {self.process.returncode} "
                              f"while waiting for {what}")
            return value
        return wait_for(what, still_running, timeout)

    def find_main(self, caption, then=""):
        """The main window, once its caption is caption followed by text matching the regular
        expression then. A message box of the same title ("Rotavex") may be mapped first, the
        more so under a window manager: the main window is the one no other window owns."""
        pattern = "^" + re.escape(caption) + then + "$"
        self.main = self.wait_for(f"the window {caption!r}", lambda: next(
            (w for w in self.windows(pattern) if not self.is_transient(w)), None))
        return self.main

    def is_transient(self, window):
        """Whether window belongs to another (a box or a dialog over the main window)."""
        return "window id #" in self.display.run(["xprop", "-id", window, "WM_TRANSIENT_FOR"])

    def caption(self):
        return self.title(self.main)

    def key(self, window, *keys):
        self.xdotool("windowfocus", "--sync", window)
        self.xdotool("key", *keys)

    def box(self, timeout=PATIENCE):
        """The open message box (title "Rotavex", not the main window)."""
        return self.wait_for("a message box", lambda: next(
            (w for w in self.windows("^Rotavex$") if w != self.main), None), timeout)

    def answer_box(self):
        """Closes the open message box with Return (the next box may already be showing)."""
        box = self.box()
        self.key(box, "Return")
        wait_for("the message box to close", lambda: box not in self.windows("^Rotavex$"))

    def screenshot(self, path=None, zoom=1):
        """The main window's client area as rows of (r, g, b), client pixel coordinates. At a
        zoom of N each client pixel must be a block of N x N screen pixels of one colour."""
        data = self.display.run(["import", "-window", self.main, "-depth", "8", "ppm:-"],
                                text=False)
        check(data.startswith(b"P6"), f"import gave no screenshot of window {self.main}")
        width, height, pixels = parse_ppm(data)
        if path:
            self.display.run(["import", "-window", self.main, path])
        top = height - CLIENT_H * zoom  # the menu bar
        check(width == CLIENT_W * zoom and top > 0, f"unexpected window size {width}x{height}")

        def pixel(x, y):
            at = ((top + y) * width + x) * 3
            return tuple(pixels[at:at + 3])

        rows = []
        for y in range(CLIENT_H):
            row = []
            for x in range(CLIENT_W):
                colour = pixel(x * zoom, y * zoom)
                if zoom > 1 and pixel(x * zoom + zoom - 1, y * zoom + zoom - 1) != colour:
                    raise Failure(f"client pixel {x},{y} is not one colour at {zoom}x")
                row.append(colour)
            rows.append(row)
        return rows

    def exit_code(self, timeout=PATIENCE):
        try:
            return self.process.wait(timeout)
        except subprocess.TimeoutExpired:
            raise Failure(f"the game did not exit within {timeout:.0f} s")

    def stop(self):
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()
        self.log.close()


def parse_ppm(data):
    tokens, position = [], 0
    while len(tokens) < 4:
        while data[position:position + 1].isspace():
            position += 1
        if data[position:position + 1] == b"#":
            position = data.index(b"\n", position)
            continue
        end = position
        while not data[end:end + 1].isspace():
            end += 1
        tokens.append(data[position:end])
        position = end
    check(tokens[0] == b"P6" and tokens[3] == b"255", "screenshot is not an 8-bit PPM")
    return int(tokens[1]), int(tokens[2]), data[position + 1:]


def cell_centre(shot, row, column):
    return shot[row * CELL + CELL // 2][FIELD_LEFT + column * CELL + CELL // 2]


def arm_pixels(shot):
    """Pixels of the arm's colours on the field, away from the cells."""
    return sum(1 for y in range(CLIENT_H) for x in range(FIELD_LEFT + 1, CLIENT_W)
               if shot[y][x] in ARM_COLOURS)


def rate(caption):
    match = re.search(r"  (\d+)FPS$", caption)
    return int(match.group(1)) if match else None


def press_and_wait_for_rate(game, key, prefix):
    """Presses Start or Resume and waits for the caption prefix + "nFPS"; returns it. The first
    frame of a run shows its rate at once, 1, and the next rate comes a second later at the
    earliest: a caption read within that second must show 1, one read later any rate up to 11
    (at 10 fps, 11 frames of 100 ms pass in a second; a busy machine runs fewer)."""
    pattern = re.escape(prefix) + r"(\d+)FPS"
    pressed = time.monotonic()
    game.key(game.main, key)
    caption = wait_for(f"a rate after {prefix!r}",
                       lambda: (lambda c: c if re.fullmatch(pattern, c) else None)(game.caption()))
    if time.monotonic() - pressed < 0.9:
        check(caption == prefix + "1FPS", f"the first rate of the run: {caption!r}")
    check(1 <= rate(caption) <= 11, f"rate at 10 fps: {caption!r}")
    return caption


def shot_when(game, what, condition, zoom=1):
    """Screenshots until condition(shot) holds: the window shows what it must once the game has
    drawn it, however long that takes."""
    return wait_for(what, lambda: (lambda shot: shot if condition(shot) else None)(
        game.screenshot(zoom=zoom)))


def run_clear_and_crash(program, display, home, work):
    """Clear a stage, see the high score written, crash on the next, cancel the open dialog."""
    set_path = write_set(work, "E2E", [("clear.map", CLEAR_CELLS, CLEAR_TIME),
                                       ("crash.map", CRASH_CELLS, CLEAR_TIME)])
    with Session(program, display, home, [set_path]) as game:
        main = game.find_main("Rotavex - E2E")
        game.key(main, "F2")
        for _ in range(2):  # "Congratulations!", then "You Got HighScore!!!"
            game.answer_box()

        def read_set():
            with open(set_path, newline="") as f:
                return f.read()

        # The score is written once the second box is closed.
        wait_for(f"HighScore={CLEAR_SCORE} in stage 1",
                 lambda: f"HighScore={CLEAR_SCORE}\r\n" in read_set().split("[Stage2]")[0])
        check("HighScore=0\r\n" in read_set().split("[Stage2]")[1], "stage 2's high score changed")

        # Stage 2 is ready: its wall is hit in the third frame, twice in a row.
        for attempt in range(2):
            game.key(main, "F2")
            game.answer_box()  # "GemeOver!"
            check(game.caption().startswith("Rotavex - E2E"), "caption lost after game over")
        shot_when(game, "stage 2 drawn again after game over, its wall red and no arm",
                  lambda shot: cell_centre(shot, 12, 20) == RED and arm_pixels(shot) == 0)

        # The open dialog: Escape cancels it and nothing changes.
        before = open(set_path, "rb").read()
        # The loop that showed the box ends after it, and its caption drops the rate then.
        caption = wait_for("the caption between games",
                           lambda: (lambda c: c if rate(c) is None else None)(game.caption()))
        game.key(main, "ctrl+l")
        dialog = wait_for("the open dialog", lambda: (game.windows("ステージセット") or [None])[0])
        game.key(dialog, "Escape")
        wait_for("the dialog to close", lambda: not game.windows("ステージセット"))
        check(game.caption() == caption,
              f"cancelling the dialog changed the caption {caption!r} to {game.caption()!r}")
        check(open(set_path, "rb").read() == before, "cancelling the dialog changed the set")

        game.key(main, "ctrl+q")
        check(game.exit_code() == 0, "Quit did not exit with 0")


def run_spin(program, display, home, work, screenshot_dir):
    """Frame rate, what the field shows, pause, resume, abort, and Quit during play."""
    set_path = write_set(work, "Spin", [("spin.map", SPIN_CELLS, 5000)])
    with Session(program, display, home, [set_path]) as game:
        main = game.find_main("Rotavex - Spin")
        shot = shot_when(game, "the stage drawn", lambda shot: cell_centre(shot, 0, 0) == RED)
        if screenshot_dir:
            game.screenshot(os.path.join(screenshot_dir, "e2e-ready.png"))
        colours = {(0, 0): RED, (0, 1): MAGENTA, (3, 3): YELLOW, (28, 32): CYAN, (20, 20): BLACK}
        for (row, column), colour in colours.items():
            check(cell_centre(shot, row, column) == colour,
                  f"cell {row},{column} shows {cell_centre(shot, row, column)}, not {colour}")
        check(shot[START[0] * CELL + 1][FIELD_LEFT + START[1] * CELL + 1] == GREEN,
              "the start cell is not green")
        check(arm_pixels(shot) == 0, "the arm shows before Start")

        press_and_wait_for_rate(game, "F2", "Rotavex - Spin  ")
        time.sleep(2.3)  # a later rate; any rate up to 11 holds however slow the frames are
        shown = rate(game.caption())
        check(shown is not None and 1 <= shown <= 11, f"rate at 10 fps: {game.caption()!r}")
        shot = game.screenshot(os.path.join(screenshot_dir, "e2e-playing.png")
                               if screenshot_dir else None)
        check(arm_pixels(shot) > 20, "the arm is not shown while playing")

        # Pause: the loop ends, the caption drops the rate, the field stands still.
        game.key(main, "F3")
        wait_for("the paused caption", lambda: game.caption() == "Rotavex - Spin  ")
        still = game.screenshot()
        time.sleep(0.4)
        check(game.screenshot() == still, "the field moves while paused")
        check(arm_pixels(still) > 20, "the arm is hidden while paused")

        # Resume: a new run of the loop, two more blanks in the caption.
        press_and_wait_for_rate(game, "F3", "Rotavex - Spin    ")
        shot_when(game, "the field to move after resume", lambda shot: shot != still)

        # Abort: the death circles, "GemeOver!", then the stage drawn again without the arm.
        game.key(main, "F12")
        game.answer_box()
        shot_when(game, "the stage drawn again after game over, without the arm or the circles",
                  lambda shot: arm_pixels(shot) == 0 and cell_centre(shot, 3, 3) == YELLOW)

        # Quit during play ends the program at once, with exit code 0.
        game.key(main, "F2")
        wait_for("play", lambda: rate(game.caption()) is not None)
        game.key(main, "ctrl+q")
        check(game.exit_code() == 0, "Quit during play did not exit with 0")


def run_missing_set(program, display, home, work):
    """A set named on the command line that does not exist is refused with a message."""
    with Session(program, display, home, [os.path.join(work, "missing.sts")]) as game:
        game.find_main("Rotavex")
        game.answer_box()
        check(game.caption() == "Rotavex", "a missing set changed the caption")
        game.key(game.main, "ctrl+q")
        check(game.exit_code() == 0, "Quit did not exit with 0")


def run_languages(program, display, home, work):
    """The remembered language, and --lang for one run without saving it; a stage played at 2x
    in English."""
    config = os.path.join(home, "config", "rotavex")
    os.makedirs(config, exist_ok=True)
    preferences = os.path.join(config, "rotavex.conf")
    with open(preferences, "w") as f:
        f.write("[window]\nlanguage=en\n")
    before = open(preferences, "rb").read()
    try:
        for args, title in (([], "Open a stage set"), (["--lang", "ja"], "ステージセットを開く")):
            with Session(program, display, home, args) as game:
                main = game.find_main("Rotavex")
                game.key(main, "ctrl+l")
                dialog = game.wait_for(f"the open dialog {title!r}",
                                       lambda: (game.windows("^" + title + "$") or [None])[0])
                game.key(dialog, "Escape")
                wait_for("the dialog to close", lambda: not game.windows("^" + title + "$"))
                game.key(main, "ctrl+q")
                check(game.exit_code() == 0, "Quit did not exit with 0")
        check(open(preferences, "rb").read() == before, "--lang changed the preferences file")

        # English at 2x: the stage drawn crisp at twice the size, played to its clear.
        with open(preferences, "w") as f:
            f.write("[window]\nlanguage=en\nzoom=2\n")
        set_path = write_set(work, "Zoom", [("zoom.map", CLEAR_CELLS, CLEAR_TIME)])
        with Session(program, display, home, [set_path]) as game:
            main = game.find_main("Rotavex - Zoom")
            shot = shot_when(game, "the stage drawn at 2x",
                             lambda shot: cell_centre(shot, 10, 16) == CYAN, zoom=2)
            check(cell_centre(shot, *START) == GREEN, "the start cell is not green at 2x")
            game.key(main, "F2")
            # "Congratulations!", "You Got HighScore!!!" and, its one stage being its last,
            # "All Stage Clear!".
            for _ in range(3):
                game.answer_box()
            wait_for(f"HighScore={CLEAR_SCORE} at 2x",
                     lambda: f"HighScore={CLEAR_SCORE}\r\n" in open(set_path, newline="").read())
            game.key(main, "ctrl+q")
            check(game.exit_code() == 0, "Quit did not exit with 0")
    finally:
        os.remove(preferences)


def run_as_script(main, name="e2e"):
    """Runs main as a test script does: a failure is printed and exits 1, and a SIGTERM from
    outside (a CTest timeout) exits 1 too, through the cleanups of the with blocks."""
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(1))
    try:
        main()
    except Failure as failure:
        print(f"{name}: FAILED: {failure}", file=sys.stderr)
        sys.exit(1)


def main():
    args = sys.argv[1:]
    kind = None
    if args[:1] == ["--desktop"]:
        kind, args = args[1], args[2:]
    program = os.path.abspath(args[0])
    screenshot_dir = args[1] if len(args) > 1 else None
    for tool in ("Xvfb", "xdotool", "import"):
        check(shutil.which(tool), f"{tool} is not installed")
    work = tempfile.mkdtemp(prefix="rotavex-e2e-")
    try:
        home = os.path.join(work, "home")
        os.makedirs(home)
        if kind:
            import desktop
            display = desktop.Desktop(kind)
        else:
            display = Display()
        with display:
            for run in (run_missing_set, run_clear_and_crash):
                print(f"== {run.__doc__}", flush=True)
                run(program, display, home, work)
            print(f"== {run_spin.__doc__}", flush=True)
            run_spin(program, display, home, work, screenshot_dir)
            print(f"== {run_languages.__doc__}", flush=True)
            run_languages(program, display, home, work)
    finally:
        shutil.rmtree(work, ignore_errors=True)
    print("e2e: all passed")


if __name__ == "__main__":
    sys.dont_write_bytecode = True  # no __pycache__ in the source tree
    sys.modules.setdefault("window_e2e", sys.modules[__name__])  # desktop.py's import is this
    run_as_script(main)
