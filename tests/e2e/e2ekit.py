"""The end-to-end test kit: a program under test in an X server of its own.

A Session starts, in a fresh temporary folder,
  - Xvfb on a free display (it picks the number itself: -displayfd),
  - optionally a sound server of its own with a 48 kHz null sink: a
    PulseAudio daemon reached through an anonymous unix socket, or PipeWire
    (a D-Bus session bus, pipewire, wireplumber and pipewire-pulse), and
    parec recording the sink's monitor to a raw file: 16-bit mono at 48 kHz,
    on the sound server's clock,
  - the program, with DISPLAY (and PULSE_SERVER) pointing at them.
The timing benchmark (bench/timing) runs its programs in the same Session.
Then it acts as a person would: clicks and holds at window coordinates,
presses keys, looks at screenshots, and listens to the recording.

It ends exactly the processes it started, on success and on failure: each
runs in a process group of its own that is ended as a whole, and each is
told to die with the test (PR_SET_PDEATHSIG) in case the test itself is
killed. Python standard library only, plus Xvfb, xdotool, xprop, xwininfo,
ImageMagick's import, pulseaudio and parec (pipewire, wireplumber and
pipewire-pulse for PipeWire).

Each test script takes the binary to run, as ctest passes it:
    python3 tests/e2e/test_beat.py build/zarvento
With KEEP_E2E=1 the session's folder (logs, the program's standard error,
the recording) is kept for a look afterwards.
"""

import array
import contextlib
import ctypes
import os
import select
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time
import unittest

RATE = 48000  # recording frames per second

# The binary under test: the first argument of the script.
BINARY = None


def main():
    """Runs the calling script's tests on the binary given as its argument."""
    global BINARY
    if len(sys.argv) < 2:
        sys.exit(f"usage: {sys.argv[0]} BINARY [unittest options]")
    BINARY = sys.argv.pop(1)
    # A test runner's timeout ends us with SIGTERM: clean up on the way out.
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(128 + signal.SIGTERM))
    unittest.main(verbosity=2)


def _die_with_parent():
    # Runs in the child between fork and exec.
    libc = ctypes.CDLL(None, use_errno=True)
    pr_set_pdeathsig = 1
    libc.prctl(pr_set_pdeathsig, signal.SIGKILL)


def wait_until(predicate, timeout, interval=0.05, what="condition"):
    """Returns predicate()'s first true value, polling until `timeout` s."""
    end = time.monotonic() + timeout
    while True:
        value = predicate()
        if value:
            return value
        if time.monotonic() > end:
            raise TimeoutError(f"timed out after {timeout} s waiting for {what}")
        time.sleep(interval)


class Image:
    """A screenshot: rows of (r, g, b)."""

    def __init__(self, width, height, rgb):
        self.width, self.height, self._rgb = width, height, rgb

    @staticmethod
    def from_ppm(data):
        # P6, then width, height and maximum value, with optional comments.
        fields, pos = [], 2
        if data[:2] != b"P6":
            raise ValueError("not a binary PPM")
        while len(fields) < 3:
            while data[pos:pos + 1].isspace():
                pos += 1
            if data[pos:pos + 1] == b"#":
                pos = data.index(b"\n", pos) + 1
                continue
            end = pos
            while not data[end:end + 1].isspace():
                end += 1
            fields.append(int(data[pos:end]))
            pos = end
        width, height, maximum = fields
        if maximum != 255:
            raise ValueError("only 8-bit PPM is read")
        pixels = data[pos + 1:pos + 1 + width * height * 3]
        if len(pixels) != width * height * 3:
            raise ValueError("short PPM")
        return Image(width, height, pixels)

    def pixel(self, x, y):
        i = (y * self.width + x) * 3
        return tuple(self._rgb[i:i + 3])

    def row(self, y):
        return self._rgb[y * self.width * 3:(y + 1) * self.width * 3]

    def uneven_blocks(self, scale):
        """The top-left corners of the scale × scale blocks (from the
        origin) whose pixels are not all the same, as (x, y)."""
        uneven = []
        for top in range(0, self.height - scale + 1, scale):
            first = self.row(top)
            for x in range(0, self.width - scale + 1, scale):
                block = first[x * 3:(x + 1) * 3] * scale
                if any(self.row(top + dy)[x * 3:(x + scale) * 3] != block for dy in range(scale)):
                    uneven.append((x, top))
        return uneven

    def shrunk(self, scale):
        """Every scale-th pixel of every scale-th row: a block per pixel."""
        rgb = b"".join(self.row(y)[x * 3:(x + 1) * 3]
                       for y in range(0, self.height, scale) for x in range(0, self.width, scale))
        return Image(self.width // scale, self.height // scale, rgb)

    def any_near(self, x, y, colour, radius=2, tolerance=8):
        """Whether a pixel within `radius` of (x, y) has about `colour`."""
        for yy in range(max(0, y - radius), min(self.height, y + radius + 1)):
            for xx in range(max(0, x - radius), min(self.width, x + radius + 1)):
                if all(abs(a - b) <= tolerance for a, b in zip(self.pixel(xx, yy), colour)):
                    return True
        return False


def find_onsets(samples, threshold=0.05, min_gap=0.2):
    """Start times (s) of the sounds in 16-bit samples at RATE: a sample
    louder than `threshold` (of full scale) after at least `min_gap` s of
    quieter ones."""
    level = int(threshold * 32767)
    gap = int(min_gap * RATE)
    onsets, last_loud = [], None
    for i, s in enumerate(samples):
        if s > level or s < -level:
            if last_loud is None or i - last_loud > gap:
                onsets.append(i / RATE)
            last_loud = i
    return onsets


def assert_even_beat(test, beeps, period=0.600, uneven_allowed=1):
    """What a listener hears as an even beat, on a busy machine too: the
    median interval within 2 ms of `period`, and at most `uneven_allowed`
    intervals more than 5 ms off (a stall of the machine spoils a pair).
    Frame exactness is the timing benchmark's."""
    test.assertAlmostEqual(median(intervals(beeps)), period, delta=0.002, msg=beeps)
    uneven = [d for d in intervals(beeps) if abs(d - period) > 0.005]
    test.assertLessEqual(len(uneven), uneven_allowed, intervals(beeps))


def read_samples(path):
    """The 16-bit mono samples of a raw recording, up to its last whole one."""
    data = array.array("h")
    with open(path, "rb") as f:
        raw = f.read()
    data.frombytes(raw[:len(raw) // 2 * 2])
    return data


def intervals(onsets):
    return [b - a for a, b in zip(onsets, onsets[1:])]


def median(values):
    ordered = sorted(values)
    n = len(ordered)
    if n == 0:
        raise ValueError("median of nothing")
    return ordered[n // 2] if n % 2 else (ordered[n // 2 - 1] + ordered[n // 2]) / 2


class _ClientMessage(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong),
                ("send_event", ctypes.c_int), ("display", ctypes.c_void_p),
                ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                ("format", ctypes.c_int), ("data", ctypes.c_long * 5)]


class _XEvent(ctypes.Union):
    _fields_ = [("client", _ClientMessage), ("pad", ctypes.c_long * 24)]


@contextlib.contextmanager
def x_display(display_name):
    """libX11 and a connection to `display_name`, closed on the way out."""
    x11 = ctypes.CDLL("libX11.so.6")
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x11.XInternAtom.restype = ctypes.c_ulong
    x11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
    x11.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long,
                               ctypes.POINTER(_XEvent)]
    x11.XGetSelectionOwner.restype = ctypes.c_ulong
    x11.XGetSelectionOwner.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
    x11.XFlush.argtypes = [ctypes.c_void_p]
    x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
    display = x11.XOpenDisplay(display_name.encode())
    if not display:
        raise RuntimeError(f"cannot open display {display_name}")
    try:
        yield x11, display
    finally:
        x11.XCloseDisplay(display)


def send_delete_window(display_name, window):
    """Sends `window` the WM_DELETE_WINDOW message through libX11."""
    with x_display(display_name) as (x11, display):
        event = _XEvent()
        client_message = 33
        event.client.type = client_message
        event.client.window = window
        event.client.message_type = x11.XInternAtom(display, b"WM_PROTOCOLS", 0)
        event.client.format = 32
        event.client.data[0] = x11.XInternAtom(display, b"WM_DELETE_WINDOW", 0)
        event.client.data[1] = 0  # CurrentTime
        if not x11.XSendEvent(display, window, 0, 0, ctypes.byref(event)):
            raise RuntimeError("XSendEvent failed")
        x11.XFlush(display)


class Started:
    """A context manager for what a test starts: start() on the way in (and
    close() if that fails half-way), close() on the way out."""

    def __enter__(self):
        try:
            self.start()
        except BaseException:
            self.close()
            raise
        return self

    def __exit__(self, *exc):
        self.close()
        return False


class Recorder:
    """A recording read as it comes through a pipe: the samples go to a
    file, and each read notes the steady time it returned and how many
    frames came before it (how the timing benchmark puts the recording on
    the program's clock)."""

    def __init__(self, process, path):
        self.process = process
        self.path = path
        self.reads = []  # (monotonic ns, frames before this read, frames in it)
        self.frames = 0
        self._pending = b""  # half a sample
        self._file = open(path, "wb", buffering=0)
        self._thread = threading.Thread(target=self._run, daemon=True)
        self._thread.start()

    def _run(self):
        fd = self.process.stdout.fileno()
        while True:
            data = os.read(fd, 1 << 16)
            now = time.monotonic_ns()
            if not data:
                break
            data = self._pending + data
            whole = len(data) // 2 * 2
            self._pending = data[whole:]
            self._file.write(data[:whole])
            n = whole // 2
            self.reads.append((now, self.frames, n))
            self.frames += n
        self._file.close()

    def join(self):
        self._thread.join(10)


class Session(Started):
    """One program run. Use as a context manager:

        with Session(binary, sound=True) as s:
            s.click(39, 294)
    """

    def __init__(self, binary, sound=False, args=(), env=None, screen="1024x768x24",
                 x_resources=None, launcher=(), program_stderr=None, sound_paused=False,
                 sound_server="pulseaudio", timed_recording=False, sound_log_level=None,
                 quantum=None, native_recording=False, recorded=True, keep=None,
                 shared_memory=True):
        """`env`: more variables for the program (None removes one);
        `screen`: Xvfb's screen; `x_resources`: the text xrdb would put in
        the root window's RESOURCE_MANAGER (e.g. "Xft.dpi:\t192\n"), set
        before the program starts; `launcher`: a command that runs the
        program with the same process id (e.g. prlimit with its limits and
        "--"); `program_stderr`: the program's standard error, a file of the
        session's by default, or "closed", or a descriptor of the test's
        own; `sound_paused`: the sound server is stopped (SIGSTOP, as a hung
        one is) before the program starts; `sound_server`: "pulseaudio" or
        "pipewire"; `timed_recording`: the recording is read through a
        Recorder (self.recorder) instead of going straight to its file;
        `sound_log_level`: PulseAudio's log level (its log is
        self.sound_log); `quantum`: PipeWire's graph runs every `quantum`
        frames, whatever its streams ask; `native_recording`: PipeWire's
        own pw-record records the sink instead of parec through the
        PulseAudio service; `recorded`: whether the sink is recorded at all;
        `keep`: keep the folder (default: KEEP_E2E); `shared_memory`:
        whether PulseAudio lends its clients shared memory (tests that stop
        the server turn it off: PulseAudio 16 can abort in memblock.c's
        stat_remove when a client that gave up on the stopped server drops
        memory the sink still holds). With `binary` None no program is
        started: a desktop to compare others with."""
        self.binary = binary and os.path.abspath(binary)
        self.launcher = list(launcher)
        self.sound = sound
        self.args = list(args)
        self.extra_env = dict(env or {})
        self.screen = screen
        self.x_resources = x_resources
        self.program_stderr_as = program_stderr
        self.sound_paused = sound_paused
        if sound_server not in ("pulseaudio", "pipewire"):
            raise ValueError(f"no sound server {sound_server!r}")
        self.sound_server = sound_server
        self.timed_recording = timed_recording
        self.sound_log_level = sound_log_level
        self.quantum = quantum
        self.native_recording = native_recording
        self.recorded = recorded
        self.shared_memory = shared_memory
        self.keep = bool(os.environ.get("KEEP_E2E")) if keep is None else keep
        self._processes = []  # (name, Popen), in start order
        self.tmp = None
        self.display = None
        self.pulse_server = None
        self.sound_log = None
        self.recording = None
        self.recorder = None
        self.program = None
        self.program_started = None  # monotonic ns just before it was started
        self.wid = None

    # ---- starting and stopping ------------------------------------------

    def start(self):
        self.tmp = tempfile.mkdtemp(prefix="zarvento-e2e-")
        self._start_display()
        if self.sound:
            self._start_sound()
            if self.sound_paused:
                self.pause_sound_server()
        if not self.binary:
            return
        self.program_started = time.monotonic_ns()
        self.program = self._spawn("program", self.launcher + [self.binary] + self.args,
                                   env=self.program_env(), stderr="program.err",
                                   stderr_as=self.program_stderr_as)
        self._await_window()

    # Subclasses (desktops.py) add a window manager here, or another
    # display server.
    def _start_display(self):
        self._start_xvfb()
        if self.x_resources is not None:
            self.x("xprop", "-root", "-format", "RESOURCE_MANAGER", "8s", "-set",
                   "RESOURCE_MANAGER", self.x_resources)

    def _await_window(self):
        self.wid = self.find_window()
        # The first frame: the window is no longer its black background.
        wait_until(lambda: self.screenshot().pixel(0, 0) != (0, 0, 0), 15,
                   what="the first frame")

    def close(self):
        """Ends every process started, newest first, and removes the folder
        (kept, with its logs, when KEEP_E2E is set)."""
        for name, process in reversed(self._processes):
            self._end(process)
        self._processes.clear()
        if self.recorder:
            self.recorder.join()
        if not self.tmp:
            return
        if self.keep:
            print(f"e2ekit: kept {self.tmp}", file=sys.stderr)
        else:
            shutil.rmtree(self.tmp, ignore_errors=True)

    def _path(self, name):
        return os.path.join(self.tmp, name)

    def _spawn(self, name, argv, stdout=None, stderr=None, stderr_as=None, **kwargs):
        """Starts `argv` in a process group of its own; `stdout` and `stderr`
        name files in the session's folder (default: name.out, name.log).
        `stderr_as`: "closed" starts it with descriptor 2 closed, a number
        gives it that descriptor instead of the file."""
        # setpriv rather than a preexec_fn: the benchmark starts sessions
        # from threads, where forking Python code may deadlock.
        argv = ["setpriv", "--pdeathsig", "KILL", "--", *argv]
        prepare = (lambda: os.close(2)) if stderr_as == "closed" else None
        piped = stdout == subprocess.PIPE
        with open(os.devnull if piped else self._path(stdout or name + ".out"), "wb") as out, \
                open(self._path(stderr or name + ".log"), "wb") as err:
            process = subprocess.Popen(argv, start_new_session=True,
                                       stdout=subprocess.PIPE if piped else out,
                                       stderr=stderr_as if isinstance(stderr_as, int) else err,
                                       preexec_fn=prepare, **kwargs)
        self._processes.append((name, process))
        return process

    @staticmethod
    def _end(process, grace=3.0):
        if process.poll() is None:
            try:
                os.killpg(process.pid, signal.SIGCONT)  # a paused one ends too
            except ProcessLookupError:
                pass
            try:
                os.killpg(process.pid, signal.SIGTERM)
            except ProcessLookupError:
                pass
            try:
                process.wait(grace)
            except subprocess.TimeoutExpired:
                pass
        # Whatever is left of its group, the leader included.
        try:
            os.killpg(process.pid, signal.SIGKILL)
        except ProcessLookupError:
            pass
        process.wait()

    def base_env(self):
        """A clean environment for children: no session of the user's."""
        env = {k: v for k, v in os.environ.items()
               if k not in ("DISPLAY", "WAYLAND_DISPLAY", "PULSE_SERVER", "XAUTHORITY",
                            "SDL_VIDEODRIVER", "SDL_AUDIODRIVER", "DBUS_SESSION_BUS_ADDRESS",
                            "ZARVENTO_SCALE", "GDK_SCALE", "QT_SCALE_FACTOR")}
        home = self._path("home")
        runtime = self._path("run")
        for folder in (home, runtime, self._path("data")):
            os.makedirs(folder, mode=0o700, exist_ok=True)
        # No sound theme is found in an empty data folder, so the program
        # plays its own short beep, whatever the machine has installed.
        env.update(HOME=home, XDG_RUNTIME_DIR=runtime, XDG_DATA_HOME=self._path("data"),
                   XDG_DATA_DIRS=self._path("data"))
        return env

    def program_env(self):
        env = self.base_env()
        env["DISPLAY"] = self.display
        if self.sound:
            env["PULSE_SERVER"] = self.pulse_server
        else:
            env["SDL_AUDIODRIVER"] = "dummy"
        for name, value in self.extra_env.items():
            if value is None:
                env.pop(name, None)
            else:
                env[name] = value
        return env

    def _start_xvfb(self):
        read_end, write_end = os.pipe()
        try:
            self._spawn("xvfb", ["Xvfb", "-displayfd", str(write_end), "-screen", "0",
                                 self.screen, "-nolisten", "tcp", "-noreset"],
                        pass_fds=(write_end,))
            os.close(write_end)
            write_end = None
            text = b""
            end = time.monotonic() + 10
            while not text.endswith(b"\n"):
                left = end - time.monotonic()
                if left <= 0 or not select.select([read_end], [], [], left)[0]:
                    raise RuntimeError("Xvfb did not report its display")
                chunk = os.read(read_end, 64)
                if not chunk:
                    raise RuntimeError("Xvfb exited before reporting its display")
                text += chunk
            self.display = ":" + text.decode().strip()
        finally:
            os.close(read_end)
            if write_end is not None:
                os.close(write_end)

    def _start_sound(self):
        if self.sound_server == "pipewire":
            self._start_pipewire()
        else:
            self._start_pulse()
        if self.recorded:
            self._start_recording()

    def _start_pulse(self):
        socket = self._path("pulse.socket")
        script = self._path("pulse.pa")
        with open(script, "w") as f:
            f.write("load-module module-null-sink sink_name=e2e rate=48000 channels=2\n"
                    f"load-module module-native-protocol-unix auth-anonymous=1 socket={socket}\n"
                    "set-default-sink e2e\n")
        argv = ["pulseaudio", "-n", "-F", script, "--daemonize=no", "--exit-idle-time=-1",
                "--use-pid-file=no"]
        if self.sound_log_level:
            argv += [f"--log-level={self.sound_log_level}", "--log-time=1"]
        if not self.shared_memory:
            argv.append("--disable-shm=yes")
        self._spawn("pulseaudio", argv, env=self.base_env())
        self.sound_log = self._path("pulseaudio.log")
        self.pulse_server = "unix:" + socket
        self._await_pulse_service()

    def _start_pipewire(self):
        """PipeWire as a desktop runs it, in a session of its own: a D-Bus
        session bus, pipewire, wireplumber and pipewire-pulse (its
        PulseAudio service), and the null sink made through that service."""
        env = self.base_env()
        bus = "unix:path=" + self._path("bus")
        self._spawn("dbus", ["dbus-daemon", "--session", "--nofork", "--nopidfile",
                             "--address=" + bus], env=env)
        wait_until(lambda: os.path.exists(self._path("bus")), 10, what="the session bus")
        env["DBUS_SESSION_BUS_ADDRESS"] = bus
        self._spawn("pipewire", ["pipewire"], env=env)
        wait_until(lambda: os.path.exists(self._path("run/pipewire-0")), 10, what="pipewire")
        self._spawn("wireplumber", ["wireplumber"], env=env)
        self._spawn("pipewire-pulse", ["pipewire-pulse"], env=env)
        self.sound_log = self._path("pipewire-pulse.log")
        self.pulse_server = "unix:" + self._path("run/pulse/native")
        self._await_pulse_service()
        for command in (["load-module", "module-null-sink", "sink_name=e2e", "rate=48000",
                         "channels=2"], ["set-default-sink", "e2e"]):
            self.pactl(*command)
        if self.quantum:
            subprocess.run(["pw-metadata", "-n", "settings", "0", "clock.force-quantum",
                            str(self.quantum)], env=env, check=True, timeout=10,
                           stdout=subprocess.DEVNULL)

    def sound_env(self):
        """The environment of a client of the session's sound server."""
        env = self.base_env()
        env["PULSE_SERVER"] = self.pulse_server
        if self.sound_server == "pipewire":
            env["DBUS_SESSION_BUS_ADDRESS"] = "unix:path=" + self._path("bus")
        return env

    def pactl(self, *argv, timeout=10):
        """Runs pactl on the session's sound server; returns its output."""
        return subprocess.run(["pactl", *argv], env=self.sound_env(), check=True,
                              stdout=subprocess.PIPE, timeout=timeout).stdout.decode()

    def _await_pulse_service(self):
        def answers():
            return subprocess.run(["pactl", "info"], env=self.sound_env(),
                                  stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                  timeout=5).returncode == 0
        wait_until(answers, 10, interval=0.1, what=f"{self.sound_server}'s PulseAudio service")

    def _start_recording(self):
        self.recording = self._path("recording.raw")
        name, argv = "parec", ["parec", "-d", "e2e.monitor", "--rate=48000", "--channels=1",
                               "--format=s16le", "--raw", "--latency-msec=10"]
        if self.native_recording:
            name, argv = "pw-record", ["pw-record", "--target", "e2e", "-P",
                                       "stream.capture.sink=true", "--rate", "48000",
                                       "--channels", "1", "--format", "s16", "-"]
        if self.timed_recording:
            recorder = self._spawn(name, argv, env=self.sound_env(), stdout=subprocess.PIPE,
                                   bufsize=0)
            self.recorder = Recorder(recorder, self.recording)
        else:
            self._spawn(name, argv, env=self.sound_env(), stdout="recording.raw")
        wait_until(lambda: os.path.getsize(self.recording) > 0, 10,
                   what="the recording to start")

    # ---- the window -----------------------------------------------------

    def x(self, *argv, timeout=10):
        """Runs an X client on the session's display; returns its output."""
        env = self.base_env()
        env["DISPLAY"] = self.display
        done = subprocess.run(list(argv), env=env, stdout=subprocess.PIPE,
                              stderr=subprocess.PIPE, timeout=timeout)
        if done.returncode != 0:
            raise RuntimeError(f"{argv[0]} failed ({done.returncode}): "
                               f"{done.stderr.decode(errors='replace').strip()}")
        return done.stdout.decode(errors="replace")

    def find_window(self):
        def found():
            if self.program.poll() is not None:
                raise RuntimeError(f"the program exited with status {self.program.returncode}:"
                                   f" {self.program_stderr()}")
            try:
                out = self.x("xdotool", "search", "--onlyvisible", "--pid",
                             str(self.program.pid))
            except RuntimeError:
                return None  # nothing yet
            ids = out.split()
            return ids[0] if ids else None
        return wait_until(found, 10, interval=0.1, what="the program's window")

    def visible_windows(self):
        """Ids of every mapped top-level window on the display."""
        tree = self.x("xwininfo", "-root", "-children")
        ids = [line.split()[0] for line in tree.splitlines() if line.strip().startswith("0x")]
        shown = []
        for wid in ids:
            info = self.x("xwininfo", "-id", wid)
            if "Map State: IsViewable" in info:
                shown.append(int(wid, 16))
        return shown

    def program_stderr(self):
        with open(self._path("program.err"), "rb") as f:
            return f.read().decode(errors="replace")

    def geometry(self):
        """(x, y, width, height) of the window's client area on the screen."""
        info = self.x("xwininfo", "-id", str(self.wid))
        values = {}
        for line in info.splitlines():
            key, _, value = line.strip().partition(":")
            values[key] = value.strip()
        return (int(values["Absolute upper-left X"]), int(values["Absolute upper-left Y"]),
                int(values["Width"]), int(values["Height"]))

    def prop(self, name):
        return self.x("xprop", "-id", str(self.wid), name)

    def screenshot(self, window=None):
        """The window (the program's by default; "root" for the screen)."""
        data = subprocess.run(["import", "-window", str(window or self.wid), "-depth", "8",
                               "ppm:-"],
                              env={**self.base_env(), "DISPLAY": self.display},
                              stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=10,
                              check=True).stdout
        return Image.from_ppm(data)

    def save_screen(self, name):
        """With E2E_SHOTS set to a folder, saves the whole screen there as
        NAME.png, for a person to look at."""
        folder = os.environ.get("E2E_SHOTS")
        if folder:
            self.x("import", "-window", "root", os.path.join(folder, name + ".png"))

    # ---- input ----------------------------------------------------------

    # The X server handles the pointer's move before the button, as they come
    # on one connection. (mousemove --sync would wait forever for a move to
    # where the pointer already is.)
    def click(self, x, y):
        self.x("xdotool", "mousemove", "--window", str(self.wid), str(x), str(y), "click", "1")

    def hold(self, x, y, seconds):
        self.x("xdotool", "mousemove", "--window", str(self.wid), str(x), str(y),
               "mousedown", "1")
        time.sleep(seconds)
        self.x("xdotool", "mouseup", "1")

    def key(self, name, window=None, repeat=1):
        """Presses and releases a key (xdotool's names: Up, Return, Tab …)
        in `window` (the program's by default), `repeat` times."""
        self.x("xdotool", "windowfocus", "--sync", str(window or self.wid),
               "key", "--repeat", str(repeat), "--delay", "20", name, timeout=10 + repeat)

    def close_window(self):
        """Clicks the window's close button, as a window manager passes it
        on: a WM_DELETE_WINDOW message (there is no window manager here)."""
        send_delete_window(self.display, int(self.wid))

    # ---- sound ----------------------------------------------------------

    def sound_server_pids(self):
        """The sound server's processes (PipeWire's are three)."""
        names = {"pulseaudio", "pipewire", "wireplumber", "pipewire-pulse"}
        return [process.pid for name, process in self._processes if name in names]

    def pause_sound_server(self):
        """Stops the sound server (SIGSTOP): it hangs, its socket open."""
        for pid in self.sound_server_pids():
            os.kill(pid, signal.SIGSTOP)

    def resume_sound_server(self):
        for pid in self.sound_server_pids():
            os.kill(pid, signal.SIGCONT)

    def audio_now(self):
        """The recording's clock now, in seconds since it started."""
        return os.path.getsize(self.recording) / 2 / RATE

    def samples(self):
        return read_samples(self.recording)

    def onsets(self, since=0.0):
        """Start times of the beeps recorded so far (s, recording clock)."""
        return [t for t in find_onsets(self.samples()) if t >= since]
