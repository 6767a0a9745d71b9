#!/usr/bin/env python3
"""The far end of a slow sink: drains a FIFO that PulseAudio's
module-pipe-sink writes into, at exactly the sound's rate by the monotonic
clock, as a sound card plays its buffer.

    python3 pipe_sink_reader.py FIFO RECORDING READS [--pipe-bytes 32768]

The pipe is made and opened here, and its size set (F_SETPIPE_SZ), before
the sink opens it: the sink then keeps it full, so what it holds is the
sink's latency (module-pipe-sink reports what is queued in the pipe, plus
the block it is about to write). 32 KiB of 48 kHz 16-bit stereo is
170.7 ms.

A frame is heard when it is taken out of the pipe. Frame k is taken at
t0 + k / rate, t0 being the moment the first frames were there; every
`--step-us` the frames due by then are read. If the pipe holds fewer, the
device plays silence for the rest (an under-run of this device) and goes
on at its rate, as a sound card does.

RECORDING gets the left channel as 16-bit mono (the program writes the same
sound to both); READS a line "pipe BYTES" (the pipe's size), "t0 NS" once
the first frames are there, then "short T FRAMES" for every under-run. Standard library only; asks for real-time scheduling
(SCHED_FIFO) where it may have it, so that a busy machine does not hold it
up.
"""

import argparse
import array
import fcntl
import os
import select
import signal
import sys
import time

F_SETPIPE_SZ = 1031
F_GETPIPE_SZ = 1032
NS = 1_000_000_000


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("fifo")
    parser.add_argument("recording")
    parser.add_argument("reads")
    parser.add_argument("--pipe-bytes", type=int, default=32768)
    parser.add_argument("--rate", type=int, default=48000)
    parser.add_argument("--channels", type=int, default=2)
    parser.add_argument("--step-us", type=int, default=250)
    args = parser.parse_args()
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(0))
    try:
        os.sched_setscheduler(0, os.SCHED_FIFO, os.sched_param(10))
    except (PermissionError, OSError):
        pass  # an ordinary process: fine on a quiet machine

    if not os.path.exists(args.fifo):
        os.mkfifo(args.fifo, 0o600)
    fd = os.open(args.fifo, os.O_RDONLY | os.O_NONBLOCK)
    fcntl.fcntl(fd, F_SETPIPE_SZ, args.pipe_bytes)
    frame_bytes = 2 * args.channels
    with open(args.reads, "w", buffering=1) as reads, \
            open(args.recording, "wb", buffering=0) as recording:
        reads.write(f"pipe {fcntl.fcntl(fd, F_GETPIPE_SZ)}\n")
        # The sink opens the pipe when its module is loaded.
        select.select([fd], [], [])
        t0 = time.monotonic_ns()
        reads.write(f"t0 {t0}\n")
        taken = 0
        step = args.step_us * 1000
        tick = t0
        pending = b""
        while True:
            due = (time.monotonic_ns() - t0) * args.rate // NS
            want = (due - taken) * frame_bytes - len(pending)
            data = pending
            while want > 0:
                try:
                    chunk = os.read(fd, want)
                except BlockingIOError:
                    break
                if not chunk:
                    break
                data += chunk
                want -= len(chunk)
            whole = len(data) // frame_bytes
            pending = data[whole * frame_bytes:]
            frames = array.array("h")
            frames.frombytes(data[:whole * frame_bytes])
            left = frames[::args.channels]
            short = due - taken - whole
            if short > 0:
                reads.write(f"short {tick} {short}\n")
                left.extend([0] * short)
            recording.write(left.tobytes())
            taken = due
            tick += step
            pause = tick - time.monotonic_ns()
            if pause > 0:
                time.sleep(pause / NS)
            else:
                tick = time.monotonic_ns()


if __name__ == "__main__":
    main()
