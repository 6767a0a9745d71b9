#!/usr/bin/env python3
"""Whether the sound server itself keeps frames where they were written: a
continuous click track (a beep every 600 ms, made in advance, so nothing is
placed) played into the benchmark's PipeWire session through its
PulseAudio service (pacat) and through its own API (pw-play), recorded
with pw-record. Every interval should be exactly 28,800 frames.

    python3 bench/timing/click_track.py [--quantum 1024] [--latency-ms 10]

Prints, for each player, the intervals that are off and by how much.
"""

import argparse
import array
import math
import os
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import analysis  # noqa: E402
import session  # noqa: E402,F401  (puts the end-to-end kit on the path)

import e2ekit  # noqa: E402

PERIOD = 28800  # 600 ms at 48 kHz
BEATS = 50


def track():
    samples = array.array("h", bytes(2 * PERIOD * BEATS))
    for k in range(1, BEATS):
        for i in range(240):
            samples[k * PERIOD + i] = int(12000 * math.sin(2 * math.pi * 1000 * i / 48000)) | 1
    return samples


def play(player, quantum, latency_ms):
    with e2ekit.Session(None, sound=True, sound_server="pipewire", quantum=quantum or None,
                        native_recording=True) as s:
        raw = os.path.join(s.tmp, "track.raw")
        with open(raw, "wb") as f:
            track().tofile(f)
        start = len(s.samples())
        if player == "pacat":
            argv = ["pacat", "--raw", "--rate=48000", "--channels=1", "--format=s16le", "-d",
                    "e2e", f"--latency-msec={latency_ms}", raw]
        else:
            argv = ["pw-play", "--target", "e2e", "--rate", "48000", "--channels", "1",
                    "--format", "s16", "--latency", f"{latency_ms}ms", "-"]
        with open(raw, "rb") as f:
            subprocess.run(argv, env=s.sound_env(), stdin=f, check=True,
                           timeout=BEATS * 0.6 + 30)
        time.sleep(0.5)
        onsets = analysis.isolated_onsets(s.samples(), start)
    errors = [b - a - PERIOD for a, b in zip(onsets, onsets[1:])]
    off = [e for e in errors if e]
    print(f"{player:7s} quantum {quantum or 'as asked'}, {latency_ms} ms asked: "
          f"{len(onsets)} beeps heard of {BEATS - 1}, {len(off)} of {len(errors)} intervals "
          f"off, by {sorted(set(off))} frames")


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--quantum", type=int, default=1024, help="0: as the streams ask")
    parser.add_argument("--latency-ms", type=int, default=10)
    args = parser.parse_args()
    for player in ("pacat", "pw-play"):
        play(player, args.quantum, args.latency_ms)


if __name__ == "__main__":
    main()
