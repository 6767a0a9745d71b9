"""One run of the program for the timing benchmark, in the end-to-end
tests' Session (tests/e2e/e2ekit.py): an X server, a sound server and a
recorder of its own, the program traced, and /proc read.

The recording is read through a pipe by a thread that notes the
steady-clock time of each read (that is how recording frames are put on the
program's clock, see analysis.py); PulseAudio logs at debug level (the
under-runs are counted from its log). Python's time.monotonic_ns() reads
CLOCK_MONOTONIC, the clock the program's steady_clock and the null sink
both run on, so all times here are in one clock.
"""

import contextlib
import os
import signal
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..",
                                "tests", "e2e"))

import e2ekit  # noqa: E402
from e2ekit import wait_until  # noqa: E402,F401

RATE = e2ekit.RATE
CLOCK_TICKS = os.sysconf("SC_CLK_TCK")


@contextlib.contextmanager
def every_core_busy(busy=True):
    """stress-ng --cpu 0 beside the benchmark while the block runs (nothing
    when `busy` is false); it dies with the benchmark."""
    if not busy:
        yield
        return
    load = subprocess.Popen(["setpriv", "--pdeathsig", "KILL", "--", "stress-ng", "--cpu", "0",
                             "--quiet"], start_new_session=True,
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        yield
    finally:
        os.killpg(load.pid, signal.SIGKILL)
        load.wait()


class Session(e2ekit.Session):
    # "pulseaudio" or "pipewire": which sound server every session starts.
    sound_server_to_start = "pulseaudio"
    # PipeWire's graph at a fixed quantum, recorded with pw-record: at the
    # quantum its streams ask for (256 frames), the recording loses whole
    # quanta on a busy machine and shifts against the stream.
    pipewire_quantum = 1024

    def __init__(self, binary, env=None, keep=False):
        """`env`: more variables for the program; ZARVENTO_TRACE set to ""
        runs it without the trace."""
        program_env = {"PULSE_LATENCY_MSEC": None, "ZARVENTO_BEEP_AT_NEXT_CALLBACK": None}
        program_env.update(env or {})
        super().__init__(binary, sound=True, env=program_env,
                         sound_server=self.sound_server_to_start, timed_recording=True,
                         sound_log_level="debug", keep=keep,
                         quantum=self.pipewire_quantum,
                         native_recording=self.sound_server_to_start == "pipewire")

    @property
    def trace_path(self):
        return self._path("trace.txt")

    def program_env(self):
        env = super().program_env()
        if "ZARVENTO_TRACE" not in self.extra_env:
            env["ZARVENTO_TRACE"] = self.trace_path
        return env

    def path(self, name):
        return self._path(name)

    # With no window manager the keyboard follows the pointer: the pointer
    # goes to the window's corner (where nothing reacts) and the keys are
    # pressed 1 ms apart, hundreds of them to set a tempo.
    def press(self, key, times):
        if times <= 0:
            return
        self.x("xdotool", "mousemove", "--sync", "--window", str(self.wid), "1", "1",
               "key", "--repeat", str(times), "--delay", "1", key, timeout=60)

    def pulse_log_size(self):
        return os.path.getsize(self.sound_log)

    def read_pulse_log(self, start, end):
        with open(self.sound_log, "rb") as f:
            f.seek(start)
            return f.read(end - start).decode(errors="replace")

    def read_trace(self):
        try:
            with open(self.trace_path) as f:
                return f.read()
        except FileNotFoundError:
            return ""


def threads(pid):
    """{thread id: (name, CPU ticks, context switches)} of a process, from
    /proc/PID/task; a context switch is a wake-up."""
    out = {}
    for tid in os.listdir(f"/proc/{pid}/task"):
        try:
            with open(f"/proc/{pid}/task/{tid}/stat") as f:
                text = f.read()
            name = text[text.index("(") + 1:text.rindex(")")]
            # utime and stime are fields 14 and 15; the text after ")" starts at 3.
            fields = text.rsplit(")", 1)[1].split()
            ticks = int(fields[11]) + int(fields[12])
            switches = 0
            with open(f"/proc/{pid}/task/{tid}/status") as f:
                for line in f:
                    if line.startswith(("voluntary_ctxt_switches", "nonvoluntary_ctxt_switches")):
                        switches += int(line.split(":")[1])
            out[int(tid)] = (name, ticks, switches)
        except (FileNotFoundError, ProcessLookupError):
            pass  # a thread that just ended
    return out


def peak_resident_kib(pid):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith("VmHWM:"):
                return int(line.split()[1])
    return None


class ProcessUsage:
    """What the kernel counts for one process: CPU time (its threads',
    ended ones too), context switches (summed over its threads), peak
    resident memory."""

    def __init__(self, pid):
        self.pid = pid

    def cpu_seconds(self):
        with open(f"/proc/{self.pid}/stat") as f:
            fields = f.read().rsplit(")", 1)[1].split()
        return (int(fields[11]) + int(fields[12])) / CLOCK_TICKS

    def switches(self):
        return sum(switches for _, _, switches in threads(self.pid).values())

    def peak_resident_kib(self):
        return peak_resident_kib(self.pid)
