# SPDX-License-Identifier: GPL-3.0-or-later
"""A real sound server for end-to-end tests: PipeWire with its session manager and its PulseAudio
service, as a desktop runs them, in a private runtime folder with one null sink for the default
output and no hardware.

    with SoundServer() as server:
        env = server.env                # for the game's Session: SDL on its default driver
        with server.recorder() as rec:  # the sink's monitor, raw 16-bit stereo at RATE
            ...
        server.sink_state()             # "RUNNING", "IDLE" or "SUSPENDED"

Every process runs with a private D-Bus session bus and folders of its own, and the kernel kills
it when the test ends, however it ends. A server that does not come up is a failure that prints
its logs; a failure inside the with block prints them too.
"""
import array
import os
import shutil
import subprocess
import sys
import tempfile
import threading
import time

from window_e2e import PATIENCE, Failure, die_with_this_script, end_process, reported, wait_for

SINK = "rotavex-null"
RATE = 48000
CHANNELS = 2
# What the recorder asks of the graph: blocks of 256 frames, about 5 ms, so that the arrival of
# its data tells the time the sink played it within a few milliseconds.
RECORD_LATENCY = "128"
TOOLS = ("dbus-daemon", "pipewire", "wireplumber", "pipewire-pulse", "pactl", "pw-record",
         "stdbuf")

# The null sink, the only output; a fixed rate, so that the recording's rate is known.
PIPEWIRE_SINK = f"""
context.properties = {{ default.clock.rate = {RATE} }}
context.objects = [
    {{ factory = adapter
      args = {{
          factory.name     = support.null-audio-sink
          node.name        = "{SINK}"
          node.description = "Null output"
          media.class      = Audio/Sink
          audio.position   = [ FL FR ]
          audio.rate       = {RATE}
      }}
    }}
]
"""
# The session manager leaves the machine's devices alone.
WIREPLUMBER_NO_DEVICES = """
alsa_monitor.enabled = false
v4l2_monitor.enabled = false
libcamera_monitor.enabled = false
"""
WIREPLUMBER_NO_BLUETOOTH = "bluez_monitor.enabled = false\n"


def with_env(base, changes):
    """base with changes made: a name given None is removed."""
    env = dict(base)
    for name, value in changes.items():
        if value is None:
            env.pop(name, None)
        else:
            env[name] = value
    return env


class Process:
    """One program of the server, its output going to a log file of its own."""

    def __init__(self, command, env, folder):
        self.command = command
        self.log_path = os.path.join(folder, os.path.basename(command[0]) + ".log")
        self.log = open(self.log_path, "wb")
        self.process = subprocess.Popen(command, env=env, stdout=self.log,
                                        stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL,
                                        preexec_fn=die_with_this_script)

    def output(self):
        with open(self.log_path, errors="replace") as f:
            return f.read()[-20000:]

    def stop(self):
        end_process(self.process, 5)
        self.log.close()


class Recorder:
    """Records the sink's monitor from the moment it is made. Each block of data is stamped with
    the monotonic time it arrived, so that the time the sink played any frame can be told."""

    def __init__(self, server):
        self.log = open(os.path.join(server.folder, "pw-record.log"), "ab")
        # Unbuffered: each block as the graph delivers it, not in pages of the C library's.
        self.process = subprocess.Popen(
            ["stdbuf", "-o0", "pw-record", "--target", SINK, "-P",
             "{ stream.capture.sink = true }", "--latency", RECORD_LATENCY, "--rate", str(RATE),
             "--channels", str(CHANNELS), "--format", "s16", "-"],
            env=server.client_env, stdout=subprocess.PIPE, stderr=self.log,
            preexec_fn=die_with_this_script)
        self.data = bytearray()
        self.arrivals = []  # (monotonic time, frames received by then)
        self.lock = threading.Lock()
        self.reader = threading.Thread(target=self._read, daemon=True)
        self.reader.start()

    def _read(self):
        frame_bytes = 2 * CHANNELS
        while True:
            block = self.process.stdout.read1(65536)
            now = time.monotonic()
            if not block:
                return
            with self.lock:
                self.data += block
                self.arrivals.append((now, len(self.data) // frame_bytes))

    def __enter__(self):
        wait_for("the recorder's first data", lambda: self.frames() > 0)
        return self

    def __exit__(self, kind, error, traceback):
        self.stop()
        return False

    def frames(self):
        with self.lock:
            return len(self.data) // (2 * CHANNELS)

    def samples(self):
        """Everything recorded so far: interleaved 16-bit stereo samples."""
        with self.lock:
            usable = len(self.data) - len(self.data) % (2 * CHANNELS)
            samples = array.array("h", bytes(self.data[:usable]))
        if sys.byteorder != "little":
            samples.byteswap()
        return samples

    def reached_by(self, frame):
        """The monotonic time by which the sink had played frame: when the block holding it
        arrived here. Later than the true instant by the block's length at most (RECORD_LATENCY)
        and the recorder's own delay, never earlier; None before it has arrived."""
        with self.lock:
            return next((arrived for arrived, frames in self.arrivals if frames > frame), None)

    def frame_at(self, instant):
        """The first frame that had not yet arrived at the monotonic time instant."""
        with self.lock:
            return next((frames for arrived, frames in reversed(self.arrivals)
                         if arrived <= instant), 0)

    def stop(self):
        end_process(self.process, 5)
        self.reader.join(5)
        self.log.close()


class SoundServer:
    def __init__(self):
        for tool in TOOLS:
            if not shutil.which(tool):
                raise Failure(f"{tool} is not installed (scripts/setup installs it)")
        self.folder = tempfile.mkdtemp(prefix="rotavex-sound-")
        self.runtime = os.path.join(self.folder, "runtime")
        os.mkdir(self.runtime, 0o700)
        config = os.path.join(self.folder, "config")
        self._write(config, "pipewire/pipewire.conf.d/rotavex-null-sink.conf", PIPEWIRE_SINK)
        self._write(config, "wireplumber/main.lua.d/60-rotavex-no-devices.lua",
                    WIREPLUMBER_NO_DEVICES)
        self._write(config, "wireplumber/bluetooth.lua.d/60-rotavex-no-bluetooth.lua",
                    WIREPLUMBER_NO_BLUETOOTH)
        bus = "unix:path=" + os.path.join(self.runtime, "bus")
        # What a client of the server needs in its environment, for Session(env=...): None
        # removes a name. SDL then chooses its driver as on a desktop.
        self.env = {"XDG_RUNTIME_DIR": self.runtime, "PIPEWIRE_RUNTIME_DIR": self.runtime,
                    "PULSE_SERVER": "unix:" + os.path.join(self.runtime, "pulse", "native"),
                    "DBUS_SESSION_BUS_ADDRESS": bus, "SDL_AUDIODRIVER": None, "PULSE_SINK": None}
        self.client_env = with_env(os.environ, self.env)
        server_env = with_env(self.client_env, {
            "HOME": self.folder, "XDG_CONFIG_HOME": config, "PULSE_SERVER": None,
            "XDG_STATE_HOME": os.path.join(self.folder, "state"),
            "XDG_DATA_HOME": os.path.join(self.folder, "data")})
        self.processes = []
        try:
            self._start(["dbus-daemon", "--session", "--nofork", "--nopidfile", "--address", bus],
                        server_env)
            wait_for("the D-Bus session bus",
                     lambda: os.path.exists(os.path.join(self.runtime, "bus")))
            self._start(["pipewire"], server_env)
            wait_for("PipeWire's socket",
                     lambda: os.path.exists(os.path.join(self.runtime, "pipewire-0")))
            self._start(["wireplumber"], server_env)
            self._start(["pipewire-pulse"], server_env)
            wait_for(f"the sink {SINK} as the default output", self._sink_is_default)
        except Exception as error:
            print(f"e2e: the sound server did not start: {error!r}\n{self.output()}",
                  file=sys.stderr, flush=True)
            self.stop()
            raise Failure(f"the sound server did not start: {error}") from error

    @staticmethod
    def _write(root, name, text):
        path = os.path.join(root, name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "w") as f:
            f.write(text)

    def _start(self, command, env):
        self.processes.append(Process(command, env, self.folder))
        self._check_running()

    def _check_running(self):
        for process in self.processes:
            if process.process.poll() is not None:
                raise Failure(f"{process.command[0]} ended with exit code "
                              f"{process.process.returncode}")

    def _sink_is_default(self):
        self._check_running()
        result = self.pactl("info", check=False)
        return result.returncode == 0 and f"Default Sink: {SINK}\n" in result.stdout

    def __enter__(self):
        return self

    def __exit__(self, kind, error, traceback):
        try:
            if error is not None:
                # The game's and the display's report, when they made one, came first.
                first = "" if reported(error) else f"e2e: failure: {error!r}\n"
                print(f"{first}--- the sound server:\n{self.output()}", file=sys.stderr,
                      flush=True)
        finally:
            self.stop()
        return False

    def pactl(self, *args, check=True):
        try:
            result = subprocess.run(["pactl", *args], env=self.client_env, capture_output=True,
                                    text=True, timeout=PATIENCE)
        except subprocess.TimeoutExpired:
            raise Failure(f"pactl {' '.join(args)} did not finish in {PATIENCE:.0f} s")
        if check and result.returncode != 0:
            raise Failure(f"pactl {' '.join(args)} failed: {result.stderr}")
        return result

    def sink_state(self):
        """The null sink's state as the server tells it: RUNNING, IDLE or SUSPENDED."""
        for line in self.pactl("list", "sinks", "short").stdout.splitlines():
            fields = line.split("\t")
            if len(fields) >= 5 and fields[1] == SINK:
                return fields[4]
        raise Failure(f"the sink {SINK} is gone")

    def pids(self):
        """The server's own processes (not the bus), by name."""
        return {p.command[0]: p.process.pid for p in self.processes
                if p.command[0] != "dbus-daemon" and p.process.poll() is None}

    def recorder(self):
        return Recorder(self)

    def output(self):
        """The logs of every program of the server, the recorder's included."""
        lines = []
        for name in sorted(os.listdir(self.folder)) if os.path.isdir(self.folder) else []:
            if name.endswith(".log"):
                with open(os.path.join(self.folder, name), errors="replace") as f:
                    lines += [f"--- output of {name[:-4]}:", f.read()[-20000:] or "(nothing)"]
        return "\n".join(lines)

    def stop(self):
        # The session manager and the PulseAudio service are clients of the daemon: they go
        # first, the bus last.
        for process in reversed(self.processes):
            process.stop()
        self.processes = []
        shutil.rmtree(self.folder, ignore_errors=True)
