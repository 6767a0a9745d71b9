"""A slow sink beside a session's null sink, as a Bluetooth headset is one:
PulseAudio's module-pipe-sink writing into a FIFO that pipe_sink_reader.py
drains at the sound's rate, so that the sink holds what the pipe holds
(32 KiB of 16-bit stereo: 170.7 ms) and reports it as its latency.

The reader keeps what it took out, the left channel, as the recording of
the sink; frame k of it was taken out, and so heard, at t0 + k / RATE on the
monotonic clock (the program's steady clock).

    class Session(WithPipeSink, e2ekit.Session): ...
    with Session(binary, sound=True) as s:   # the program plays on "slow"
        s.pipe_sink.onsets()
"""

import os
import sys

from e2ekit import RATE, find_onsets, read_samples, wait_until

NS = 1_000_000_000
READER = os.path.join(os.path.dirname(os.path.abspath(__file__)), "pipe_sink_reader.py")


class PipeSink:
    """The sink `name` on `session`'s sound server, and its recording."""

    def __init__(self, session, name="slow", pipe_bytes=32768):
        self.session = session
        self.name = name
        self.pipe_bytes = pipe_bytes
        self.fifo = session.path_of(name + ".fifo")
        self.recording = session.path_of(name + ".raw")
        self.reads = session.path_of(name + ".reads")

    def start(self):
        # The reader makes the pipe and sets its size before the sink opens it.
        self.session.spawn(self.name + "-reader",
                           [sys.executable, READER, self.fifo, self.recording, self.reads,
                            "--pipe-bytes", str(self.pipe_bytes)])
        wait_until(lambda: self._lines("pipe"), 10, what="the pipe sink's reader")
        self.session.pactl("load-module", "module-pipe-sink", f"sink_name={self.name}",
                           f"file={self.fifo}", "format=s16le", "rate=48000", "channels=2")

    def _lines(self, kind):
        try:
            with open(self.reads) as f:
                return [line.split()[1:] for line in f if line.startswith(kind + " ")]
        except FileNotFoundError:
            return []

    def pipe_size(self):
        return int(self._lines("pipe")[0][0])

    def t0(self):
        """Monotonic ns at which the recording's first frame was taken out;
        None until the sink first played."""
        lines = self._lines("t0")
        return int(lines[0][0]) if lines else None

    def shorts(self):
        """(monotonic ns, frames) of every stretch the pipe ran dry."""
        return [(int(t), int(n)) for t, n in self._lines("short")]

    def latency_reported(self):
        """What the server says the sink holds, in seconds (pactl)."""
        text = self.session.pactl("list", "sinks")
        for block in text.split("\n\n"):
            if f"Name: {self.name}\n" in block + "\n":
                for line in block.splitlines():
                    if line.strip().startswith("Latency:"):
                        return int(line.split()[1]) / 1e6
        return None

    def samples(self):
        return read_samples(self.recording)

    def now(self):
        """The recording's clock now, in seconds since its first frame."""
        return os.path.getsize(self.recording) / 2 / RATE

    def onsets(self, since=0.0):
        """Start times of the beeps heard so far (s, recording clock)."""
        return [t for t in find_onsets(self.samples()) if t >= since]

    def time_of(self, frame):
        """Monotonic ns at which recording frame `frame` was heard."""
        return self.t0() + frame * NS // RATE


class WithPipeSink:
    """A Session mix-in: the pipe sink `self.pipe_sink` on the session's sound
    server, made the default sink (`pipe_sink_default`) so the program plays
    there, the null sink still recorded beside it."""

    pipe_sink_default = True

    def _start_sound(self):
        # The sink is made before the recorder starts: PulseAudio moves a
        # recorder to the new default sink's monitor, whatever it asked for.
        if self.sound_server == "pipewire":
            self._start_pipewire()
        else:
            self._start_pulse()
        self.pipe_sink = PipeSink(self)
        self.pipe_sink.start()
        if self.pipe_sink_default:
            self.pactl("set-default-sink", self.pipe_sink.name)
            self.pactl("set-default-source", "e2e.monitor")
        if self.recorded:
            self._start_recording()

    def path_of(self, name):
        return self._path(name)

    def spawn(self, name, argv):
        return self._spawn(name, argv, env=self.base_env())

    def sink_input(self):
        """The index of the program's stream on the server."""
        text = self.pactl("list", "short", "sink-inputs")
        lines = [line.split() for line in text.splitlines() if line.strip()]
        if len(lines) != 1:
            raise RuntimeError(f"not one stream on the server: {text!r}")
        return lines[0][0]

    def move_to(self, sink):
        self.pactl("move-sink-input", self.sink_input(), sink)
