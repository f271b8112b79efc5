#!/usr/bin/env python3
"""End-to-end test of the real game window under Xvfb, driven with xdotool.

Usage: window_e2e.py PROGRAM [SCREENSHOT_DIR]

Starts a private X server, runs PROGRAM (the built rotavex) with small stage sets written to a
temporary directory, and checks what a player sees and what the game writes: captions, message
boxes, the open dialog, screenshots of the field and the stage-set file. Every wait is bounded;
the X server and the game are always stopped at the end.
"""
import os
import re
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


class Failure(Exception):
    pass


def check(condition, message):
    if not condition:
        raise Failure(message)


def wait_for(what, predicate, timeout=10.0, interval=0.05):
    deadline = time.monotonic() + timeout
    while True:
        value = predicate()
        if value:
            return value
        if time.monotonic() > deadline:
            raise Failure(f"timed out waiting for {what}")
        time.sleep(interval)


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


class Display:
    """A private Xvfb server on a free display number."""

    def __init__(self):
        read_end, write_end = os.pipe()
        self.process = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end), "-screen", "0", "800x600x24", "-nolisten",
             "tcp"], pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_end)
        with os.fdopen(read_end) as f:
            number = f.readline().strip()
        check(number.isdigit(), "Xvfb did not start")
        self.name = ":" + number

    def stop(self):
        self.process.terminate()
        try:
            self.process.wait(5)
        except subprocess.TimeoutExpired:
            self.process.kill()


class Session:
    """One run of the game on the display."""

    def __init__(self, program, display, home, args):
        self.env = dict(os.environ, DISPLAY=display.name, HOME=home,
                        XDG_CONFIG_HOME=os.path.join(home, "config"),
                        XDG_RUNTIME_DIR=home, SDL_AUDIODRIVER="dummy")
        for name in ("WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "XDG_SESSION_TYPE"):
            self.env.pop(name, None)
        self.log_path = os.path.join(home, "rotavex.log")
        self.log = open(self.log_path, "wb")
        self.process = subprocess.Popen([program] + args, env=self.env,
                                        stdout=self.log, stderr=subprocess.STDOUT)
        self.main = None

    def xdotool(self, *args, timeout=5):
        result = subprocess.run(["xdotool", *args], env=self.env, capture_output=True,
                                text=True, timeout=timeout)
        return result.stdout.rstrip("\n")  # captions may end in blanks

    def windows(self, name_regex):
        return self.xdotool("search", "--onlyvisible", "--name", name_regex).split()

    def title(self, window):
        return self.xdotool("getwindowname", window)

    def find_main(self, caption):
        self.main = wait_for(f"the window {caption!r}",
                             lambda: (self.windows("^" + re.escape(caption) + "$") or [None])[0])
        return self.main

    def caption(self):
        return self.title(self.main)

    def key(self, window, *keys):
        self.xdotool("windowfocus", "--sync", window)
        self.xdotool("key", *keys)

    def box(self, timeout=10.0):
        """The open message box (title "Rotavex", not the main window)."""
        return wait_for("a message box", lambda: next(
            (w for w in self.windows("^Rotavex$") if w != self.main), None), timeout)

    def answer_box(self):
        """Closes the open message box with Return (the next box may already be showing)."""
        box = self.box()
        self.key(box, "Return")
        wait_for("the message box to close", lambda: box not in self.windows("^Rotavex$"))

    def screenshot(self, path=None):
        """The main window's client area as rows of (r, g, b), client pixel coordinates."""
        data = subprocess.run(["import", "-window", self.main, "-depth", "8", "ppm:-"],
                              env=self.env, capture_output=True, timeout=10).stdout
        width, height, pixels = parse_ppm(data)
        if path:
            subprocess.run(["import", "-window", self.main, path], env=self.env, timeout=10)
        top = height - CLIENT_H  # the menu bar
        check(width == CLIENT_W and top > 0, f"unexpected window size {width}x{height}")
        return [[tuple(pixels[((top + y) * width + x) * 3:((top + y) * width + x) * 3 + 3])
                 for x in range(CLIENT_W)] for y in range(CLIENT_H)]

    def exit_code(self, timeout=10):
        try:
            code = self.process.wait(timeout)
        except subprocess.TimeoutExpired:
            raise Failure("the game did not exit")
        if code != 0:
            with open(self.log_path, errors="replace") as f:
                print(f.read()[-3000:], file=sys.stderr)
        return code

    def stop(self):
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait(5)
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


def run_clear_and_crash(program, display, home, work):
    """Clear a stage, see the high score written, crash on the next, cancel the open dialog."""
    set_path = write_set(work, "E2E", [("clear.map", CLEAR_CELLS, CLEAR_TIME),
                                       ("crash.map", CRASH_CELLS, CLEAR_TIME)])
    game = Session(program, display, home, [set_path])
    try:
        main = game.find_main("Rotavex - E2E")
        game.key(main, "F2")
        for _ in range(2):  # "Congratulations!", then "You Got HighScore!!!"
            game.answer_box()
        with open(set_path, newline="") as f:
            text = f.read()
        stage1 = text.split("[Stage2]")[0]
        check(f"HighScore={CLEAR_SCORE}\r\n" in stage1,
              f"stage 1 should hold HighScore={CLEAR_SCORE}:\n{stage1}")
        check("HighScore=0\r\n" in text.split("[Stage2]")[1], "stage 2's high score changed")

        # Stage 2 is ready: its wall is hit in the third frame, twice in a row.
        for attempt in range(2):
            game.key(main, "F2")
            game.answer_box()  # "GemeOver!"
            check(game.caption().startswith("Rotavex - E2E"), "caption lost after game over")
        shot = game.screenshot()
        check(cell_centre(shot, 12, 20) == RED, "stage 2's wall is not drawn after game over")
        check(arm_pixels(shot) == 0, "the arm is still shown after game over")

        # The open dialog: Escape cancels it and nothing changes.
        before = open(set_path, "rb").read()
        caption = game.caption()
        game.key(main, "ctrl+l")
        dialog = wait_for("the open dialog", lambda: (game.windows("ステージセット") or [None])[0])
        game.key(dialog, "Escape")
        wait_for("the dialog to close", lambda: not game.windows("ステージセット"))
        check(game.caption() == caption, "cancelling the dialog changed the caption")
        check(open(set_path, "rb").read() == before, "cancelling the dialog changed the set")

        game.key(main, "ctrl+q")
        check(game.exit_code() == 0, "Quit did not exit with 0")
    finally:
        game.stop()


def run_spin(program, display, home, work, screenshot_dir):
    """Frame rate, what the field shows, pause, resume, abort, and Quit during play."""
    set_path = write_set(work, "Spin", [("spin.map", SPIN_CELLS, 5000)])
    game = Session(program, display, home, [set_path])
    try:
        main = game.find_main("Rotavex - Spin")
        shot = game.screenshot(os.path.join(screenshot_dir, "e2e-ready.png")
                               if screenshot_dir else None)
        colours = {(0, 0): RED, (0, 1): MAGENTA, (3, 3): YELLOW, (28, 32): CYAN, (20, 20): BLACK}
        for (row, column), colour in colours.items():
            check(cell_centre(shot, row, column) == colour,
                  f"cell {row},{column} shows {cell_centre(shot, row, column)}, not {colour}")
        check(shot[START[0] * CELL + 1][FIELD_LEFT + START[1] * CELL + 1] == GREEN,
              "the start cell is not green")
        check(arm_pixels(shot) == 0, "the arm shows before Start")

        game.key(main, "F2")
        first = wait_for("the first rate", lambda: rate(game.caption()) is not None, 2)
        check(game.caption() == "Rotavex - Spin  1FPS", f"first caption {game.caption()!r}")
        time.sleep(2.3)
        shown = rate(game.caption())
        check(shown is not None and 8 <= shown <= 11, f"rate at 10 fps: {game.caption()!r}")
        shot = game.screenshot(os.path.join(screenshot_dir, "e2e-playing.png")
                               if screenshot_dir else None)
        check(arm_pixels(shot) > 20, "the arm is not shown while playing")

        # Pause: the loop ends, the caption drops the rate, the field stands still.
        game.key(main, "F3")
        wait_for("the paused caption", lambda: game.caption() == "Rotavex - Spin  ", 2)
        still = game.screenshot()
        time.sleep(0.4)
        check(game.screenshot() == still, "the field moves while paused")
        check(arm_pixels(still) > 20, "the arm is hidden while paused")

        # Resume: a new run of the loop, two more blanks in the caption.
        game.key(main, "F3")
        wait_for("the resumed rate", lambda: game.caption() == "Rotavex - Spin    1FPS", 2)
        time.sleep(0.3)
        check(game.screenshot() != still, "the field stands still after resume")

        # Abort: the death circles, "GemeOver!", then the stage drawn again without the arm.
        game.key(main, "F12")
        game.answer_box()
        shot = game.screenshot()
        check(arm_pixels(shot) == 0, "the arm or the death circles still show after game over")
        check(cell_centre(shot, 3, 3) == YELLOW, "the stage is not drawn again after game over")

        # Quit during play ends the program at once, with exit code 0.
        game.key(main, "F2")
        wait_for("play", lambda: rate(game.caption()) is not None, 2)
        game.key(main, "ctrl+q")
        check(game.exit_code() == 0, "Quit during play did not exit with 0")
    finally:
        game.stop()


def run_missing_set(program, display, home, work):
    """A set named on the command line that does not exist is refused with a message."""
    game = Session(program, display, home, [os.path.join(work, "missing.sts")])
    try:
        game.find_main("Rotavex")
        game.answer_box()
        check(game.caption() == "Rotavex", "a missing set changed the caption")
        game.key(game.main, "ctrl+q")
        check(game.exit_code() == 0, "Quit did not exit with 0")
    finally:
        game.stop()


def run_languages(program, display, home, work):
    """The remembered language, and --lang for one run without saving it."""
    config = os.path.join(home, "config", "rotavex")
    os.makedirs(config, exist_ok=True)
    preferences = os.path.join(config, "rotavex.conf")
    with open(preferences, "w") as f:
        f.write("[window]\nlanguage=en\n")
    before = open(preferences, "rb").read()
    try:
        for args, title in (([], "Open a stage set"), (["--lang", "ja"], "ステージセットを開く")):
            game = Session(program, display, home, args)
            try:
                main = game.find_main("Rotavex")
                game.key(main, "ctrl+l")
                dialog = wait_for(f"the open dialog {title!r}",
                                  lambda: (game.windows("^" + title + "$") or [None])[0])
                game.key(dialog, "Escape")
                wait_for("the dialog to close", lambda: not game.windows("^" + title + "$"))
                game.key(main, "ctrl+q")
                check(game.exit_code() == 0, "Quit did not exit with 0")
            finally:
                game.stop()
        check(open(preferences, "rb").read() == before, "--lang changed the preferences file")
    finally:
        os.remove(preferences)


def main():
    program = os.path.abspath(sys.argv[1])
    screenshot_dir = sys.argv[2] if len(sys.argv) > 2 else None
    for tool in ("Xvfb", "xdotool", "import"):
        check(shutil.which(tool), f"{tool} is not installed")
    display = Display()
    work = tempfile.mkdtemp(prefix="rotavex-e2e-")
    try:
        home = os.path.join(work, "home")
        os.makedirs(home)
        for run in (run_missing_set, run_clear_and_crash):
            print(f"== {run.__doc__}", flush=True)
            run(program, display, home, work)
        print(f"== {run_spin.__doc__}", flush=True)
        run_spin(program, display, home, work, screenshot_dir)
        print(f"== {run_languages.__doc__}", flush=True)
        run_languages(program, display, home, work)
    finally:
        display.stop()
        shutil.rmtree(work, ignore_errors=True)
    print("e2e: all passed")


if __name__ == "__main__":
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(1))  # a CTest timeout still cleans up
    try:
        main()
    except Failure as failure:
        print(f"e2e: FAILED: {failure}", file=sys.stderr)
        sys.exit(1)
