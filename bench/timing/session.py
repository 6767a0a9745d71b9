"""One run of the program for the timing benchmark: an X server, a sound
server and a recorder of its own, the program traced, and /proc read.

Started in a fresh temporary folder:
  - Xvfb on a free display (-displayfd),
  - a PulseAudio daemon with a 48 kHz null sink, logging at debug level to a
    file (the under-runs are counted from it); or, with sound_server
    "pipewire", a D-Bus session bus, pipewire, wireplumber and pipewire-pulse
    of its own, and the null sink made with pactl,
  - parec recording the sink's monitor, 16-bit mono at 48 kHz, read through a
    pipe by a thread that notes the steady-clock time of each read (that is
    how recording frames are put on the program's clock, see analysis.py),
  - the program with DISPLAY, PULSE_SERVER and ZARVENTO_TRACE set.
Each process runs in a process group of its own and is ended as a whole;
each also dies with the benchmark (setpriv --pdeathsig).

Python's time.monotonic_ns() reads CLOCK_MONOTONIC, the clock the program's
steady_clock and the null sink both run on, so all times here are in one
clock.
"""

import os
import select
import shutil
import signal
import subprocess
import tempfile
import threading
import time

RATE = 48000
CLOCK_TICKS = os.sysconf("SC_CLK_TCK")


def wait_until(predicate, timeout, interval=0.05, what="condition"):
    end = time.monotonic() + timeout
    while True:
        value = predicate()
        if value:
            return value
        if time.monotonic() > end:
            raise TimeoutError(f"timed out after {timeout} s waiting for {what}")
        time.sleep(interval)


class Recorder:
    """parec's output read as it comes: the samples, and for each read the
    steady time it returned and how many frames came before it."""

    def __init__(self, process, path):
        self.process = process
        self.path = path
        self.reads = []  # (monotonic ns, frames before this read, frames in it)
        self.frames = 0
        self._pending = b""  # half a sample
        self._file = open(path, "wb")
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
        with open(self.path + ".reads", "w") as f:
            f.writelines(f"{t} {before} {n}\n" for t, before, n in self.reads)

    def join(self):
        self._thread.join(10)


class Session:
    # "pulseaudio" or "pipewire": which sound server every session starts.
    sound_server = "pulseaudio"

    def __init__(self, binary, env=None, keep=False):
        self.binary = os.path.abspath(binary)
        self.extra_env = dict(env or {})
        self.keep = keep
        self.tmp = tempfile.mkdtemp(prefix="zarvento-timing-")
        self._processes = []
        self.display = None
        self.pulse_server = None
        self.recorder = None
        self.program = None
        self.wid = None
        self.trace_path = self.path("trace.txt")
        self.pulse_log = self.path("pulse.log")

    def path(self, name):
        return os.path.join(self.tmp, name)

    # ---- starting and stopping ------------------------------------------

    def __enter__(self):
        try:
            self._start_xvfb()
            if self.sound_server == "pipewire":
                self._start_pipewire()
            else:
                self._start_pulse()
            self._start_recorder()
            self._start_program()
        except BaseException:
            self.close()
            raise
        return self

    def __exit__(self, *exc):
        self.close()
        return False

    def close(self):
        for process in reversed(self._processes):
            self._end(process)
        self._processes.clear()
        if self.recorder:
            self.recorder.join()
        if not self.keep:
            shutil.rmtree(self.tmp, ignore_errors=True)

    def _spawn(self, argv, **kwargs):
        # setpriv rather than a preexec_fn: runs start programs from threads.
        process = subprocess.Popen(["setpriv", "--pdeathsig", "KILL", "--", *argv],
                                   start_new_session=True, **kwargs)
        self._processes.append(process)
        return process

    @staticmethod
    def _end(process, grace=3.0):
        if process.poll() is None:
            try:
                os.killpg(process.pid, signal.SIGTERM)
            except ProcessLookupError:
                pass
            try:
                process.wait(grace)
            except subprocess.TimeoutExpired:
                pass
        try:
            os.killpg(process.pid, signal.SIGKILL)
        except ProcessLookupError:
            pass
        process.wait()

    def base_env(self):
        env = {k: v for k, v in os.environ.items()
               if k not in ("DISPLAY", "WAYLAND_DISPLAY", "PULSE_SERVER", "XAUTHORITY",
                            "SDL_VIDEODRIVER", "SDL_AUDIODRIVER", "DBUS_SESSION_BUS_ADDRESS",
                            "PULSE_LATENCY_MSEC", "ZARVENTO_TRACE",
                            "ZARVENTO_BEEP_AT_NEXT_CALLBACK")}
        for folder in ("home", "run", "data"):
            os.makedirs(self.path(folder), mode=0o700, exist_ok=True)
        # An empty data folder has no sound theme: the program plays its own
        # beep, whatever the machine has installed.
        env.update(HOME=self.path("home"), XDG_RUNTIME_DIR=self.path("run"),
                   XDG_DATA_HOME=self.path("data"), XDG_DATA_DIRS=self.path("data"))
        return env

    def _start_xvfb(self):
        read_end, write_end = os.pipe()
        try:
            self._spawn(["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1024x768x24",
                         "-nolisten", "tcp", "-noreset"],
                        pass_fds=(write_end,), stdout=subprocess.DEVNULL,
                        stderr=open(self.path("xvfb.log"), "wb"))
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

    def _start_pulse(self):
        socket = self.path("pulse.socket")
        script = self.path("pulse.pa")
        with open(script, "w") as f:
            f.write("load-module module-null-sink sink_name=bench rate=48000 channels=2\n"
                    f"load-module module-native-protocol-unix auth-anonymous=1 socket={socket}\n"
                    "set-default-sink bench\n")
        env = self.base_env()
        self._spawn(["pulseaudio", "-n", "-F", script, "--daemonize=no", "--exit-idle-time=-1",
                     "--use-pid-file=no", "--log-level=debug", "--log-time=1"],
                    env=env, stdout=subprocess.DEVNULL, stderr=open(self.pulse_log, "wb"))
        self.pulse_server = "unix:" + socket
        env["PULSE_SERVER"] = self.pulse_server

        def answers():
            return subprocess.run(["pactl", "info"], env=env, stdout=subprocess.DEVNULL,
                                  stderr=subprocess.DEVNULL, timeout=5).returncode == 0
        wait_until(answers, 10, interval=0.1, what="the PulseAudio daemon")

    def _start_pipewire(self):
        env = self.base_env()
        bus = "unix:path=" + self.path("bus")
        self._spawn(["dbus-daemon", "--session", "--nofork", "--nopidfile", "--address=" + bus],
                    env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        wait_until(lambda: os.path.exists(self.path("bus")), 10, what="the session bus")
        env["DBUS_SESSION_BUS_ADDRESS"] = bus
        log = open(self.pulse_log, "wb")
        self._spawn(["pipewire"], env=env, stdout=subprocess.DEVNULL, stderr=log)
        wait_until(lambda: os.path.exists(self.path("run/pipewire-0")), 10, what="pipewire")
        self._spawn(["wireplumber"], env=env, stdout=subprocess.DEVNULL, stderr=log)
        self._spawn(["pipewire-pulse"], env=env, stdout=subprocess.DEVNULL, stderr=log)
        self.pulse_server = "unix:" + self.path("run/pulse/native")
        env["PULSE_SERVER"] = self.pulse_server

        def answers():
            return subprocess.run(["pactl", "info"], env=env, stdout=subprocess.DEVNULL,
                                  stderr=subprocess.DEVNULL, timeout=5).returncode == 0
        wait_until(answers, 10, interval=0.1, what="PipeWire's PulseAudio service")
        for command in (["load-module", "module-null-sink", "sink_name=bench", "rate=48000",
                         "channels=2"], ["set-default-sink", "bench"]):
            subprocess.run(["pactl", *command], env=env, check=True, timeout=10,
                           stdout=subprocess.DEVNULL)

    def _start_recorder(self):
        env = self.base_env()
        env["PULSE_SERVER"] = self.pulse_server
        parec = self._spawn(["parec", "-d", "bench.monitor", "--rate=48000", "--channels=1",
                             "--format=s16le", "--raw", "--latency-msec=10"],
                            env=env, stdout=subprocess.PIPE, bufsize=0,
                            stderr=open(self.path("parec.log"), "wb"))
        self.recorder = Recorder(parec, self.path("recording.raw"))
        wait_until(lambda: self.recorder.frames > 0, 10, what="the recording to start")

    def _start_program(self):
        env = self.base_env()
        env.update(DISPLAY=self.display, PULSE_SERVER=self.pulse_server,
                   ZARVENTO_TRACE=self.trace_path)
        env.update(self.extra_env)
        self.program = self._spawn([self.binary], env=env,
                                   stdout=open(self.path("program.out"), "wb"),
                                   stderr=open(self.path("program.err"), "wb"))

        def window():
            if self.program.poll() is not None:
                raise RuntimeError(f"the program exited with status {self.program.returncode}")
            done = subprocess.run(["xdotool", "search", "--onlyvisible", "--pid",
                                   str(self.program.pid)],
                                  env=self.x_env(), stdout=subprocess.PIPE,
                                  stderr=subprocess.DEVNULL, timeout=10)
            ids = done.stdout.split()
            return ids[0].decode() if ids else None
        self.wid = wait_until(window, 10, interval=0.1, what="the program's window")

    # ---- input ----------------------------------------------------------

    def x_env(self):
        env = self.base_env()
        env["DISPLAY"] = self.display
        return env

    def xdotool(self, *args, timeout=60):
        subprocess.run(["xdotool", *args], env=self.x_env(), check=True, timeout=timeout,
                       stdout=subprocess.DEVNULL)

    def click(self, x, y):
        self.xdotool("mousemove", "--sync", "--window", self.wid, str(x), str(y), "click", "1")

    def press(self, key, times):
        """Presses `key` `times` times. With no window manager the keyboard
        follows the pointer, so it goes to the window's corner first (where
        nothing reacts)."""
        if times <= 0:
            return
        self.xdotool("mousemove", "--sync", "--window", self.wid, "1", "1",
                     "key", "--repeat", str(times), "--delay", "1", key)

    # ---- what the program did -------------------------------------------

    def pulse_log_size(self):
        return os.path.getsize(self.pulse_log)

    def read_pulse_log(self, start, end):
        with open(self.pulse_log, "rb") as f:
            f.seek(start)
            return f.read(end - start).decode(errors="replace")

    def read_trace(self):
        try:
            with open(self.trace_path) as f:
                return f.read()
        except FileNotFoundError:
            return ""

    def samples(self):
        import array
        data = array.array("h")
        with open(self.recorder.path, "rb") as f:
            raw = f.read()
        data.frombytes(raw[:len(raw) // 2 * 2])
        return data


class ProcessUsage:
    """What the kernel counts for one process: CPU time, context switches
    (summed over its threads), peak resident memory."""

    def __init__(self, pid):
        self.pid = pid

    def cpu_seconds(self):
        with open(f"/proc/{self.pid}/stat") as f:
            fields = f.read().rsplit(")", 1)[1].split()
        # utime and stime are fields 14 and 15; the text after ")" starts at 3.
        return (int(fields[11]) + int(fields[12])) / CLOCK_TICKS

    def switches(self):
        total = 0
        for task in os.listdir(f"/proc/{self.pid}/task"):
            try:
                with open(f"/proc/{self.pid}/task/{task}/status") as f:
                    for line in f:
                        if line.startswith(("voluntary_ctxt_switches",
                                            "nonvoluntary_ctxt_switches")):
                            total += int(line.split(":")[1])
            except FileNotFoundError:
                pass  # a thread that just ended
        return total

    def peak_resident_kib(self):
        with open(f"/proc/{self.pid}/status") as f:
            for line in f:
                if line.startswith("VmHWM:"):
                    return int(line.split()[1])
        return None
