#!/usr/bin/env python3
"""How PipeWire's own stream API keeps time: pipewire_beeps (a stream of
its own placing each beep by pw_stream_get_time_n) in the benchmark's
PipeWire session, recorded with pw-record, analysed like the program.

    python3 bench/timing/pipewire_beeps.py [--probe build/bench/pipewire_beeps]
                                           [--interval-ms 600] [--seconds 60]
                                           [--quantum 1024] [--runs 3] [--load]

Prints, per run, the inter-onset error against the interval at the
device's rate, the due-to-sound latency and its spread, beeps placed too
late, and how the native timing readings scatter about a line (the
readings of the program's stream through the PulseAudio service are in
run.py's output). Figures to read, never asserted.
"""

import argparse
import os
import statistics
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import analysis  # noqa: E402
from session import Session, every_core_busy  # noqa: E402

import e2ekit  # noqa: E402  (session put its folder on the path)


def one_run(probe, args):
    session = e2ekit.Session(None, sound=True, sound_server="pipewire", timed_recording=True,
                             quantum=args.quantum or None, native_recording=True)
    with session:
        time.sleep(1)
        done = subprocess.run([probe, str(args.interval_ms), str(args.seconds),
                               str(args.latency_ms), str(args.quantum or 256)],
                              env=session.sound_env(), stdout=subprocess.PIPE,
                              stderr=subprocess.PIPE, timeout=args.seconds + 30)
        time.sleep(0.5)
        samples = session.samples()
        reads = list(session.recorder.reads)
    lines = done.stdout.decode().splitlines()
    beeps, late, readings = [], 0, []
    for line in lines:
        kind = line.split(" ", 1)[0]
        f = dict(item.split("=") for item in line.split()[1:])
        if kind == "beep":
            beeps.append(dict(due=int(f["due"]), frame=int(f["frame"]), call=0, latency=None))
        elif kind == "late":
            late += 1
        elif kind == "reading":
            # The frame being heard at `now`: what was written, less what is
            # still on its way to the device.
            heard = int(f["ticks"])
            readings.append((int(f["now"]), heard))
    trace = analysis.Trace("")
    trace.beeps = beeps
    figures = analysis.beat_segment(trace, reads, samples, beeps[0]["due"] - analysis.NS // 2,
                                    beeps[-1]["due"] + analysis.NS // 10, args.interval_ms)
    scatter = analysis.reading_scatter(readings)
    figures["late"] = late
    figures["scatter_std"] = statistics.pstdev(scatter) if scatter else None
    figures["scatter_max"] = max(map(abs, scatter)) if scatter else None
    return figures


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--probe", default=os.path.join(here, "..", "..", "build", "bench",
                                                        "pipewire_beeps"))
    parser.add_argument("--interval-ms", type=int, default=600)
    parser.add_argument("--seconds", type=float, default=60)
    parser.add_argument("--latency-ms", type=int, default=100)
    parser.add_argument("--quantum", type=int, default=Session.pipewire_quantum,
                        help="PipeWire's fixed quantum (0: as the streams ask, 256 here)")
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--load", action="store_true", help="stress-ng --cpu 0 beside")
    args = parser.parse_args()
    if not os.access(args.probe, os.X_OK):
        sys.exit(f"no probe at {args.probe}: build it (needs libpipewire-0.3-dev)")
    with every_core_busy(args.load):
        runs = [one_run(args.probe, args) for _ in range(args.runs)]
    print(f"PipeWire's own stream, quantum {args.quantum or 'as asked'}, "
          f"{'every core busy' if args.load else 'no load added'}, "
          f"{args.interval_ms} ms apart, {args.runs} runs (each, then the median)")
    for key, label in (("beeps", "beeps"), ("onsets", "heard"), ("missing", "missing"),
                       ("late", "placed too late"), ("stream_shifts", "shifts"),
                       ("ioi_max_frames", "inter-onset error, largest (frames)"),
                       ("ioi_std_frames", "inter-onset error, std (frames)"),
                       ("drift_frames", "drift of the last onset (frames)"),
                       ("scatter_std", "native readings about a line, std (frames)"),
                       ("scatter_max", "native readings about a line, largest (frames)")):
        values = [r.get(key) for r in runs]
        shown = [f"{v:.2f}" if isinstance(v, float) else str(v) for v in values]
        known = [v for v in values if v is not None]
        median = statistics.median(known) if known else None
        print(f"   {label}: {', '.join(shown)}; median "
              f"{median if median is None else round(median, 2)}")
    latency = [statistics.fmean(r["latency_ms"]) for r in runs if r.get("latency_ms")]
    spread = [max(r["latency_ms"]) - min(r["latency_ms"]) for r in runs if r.get("latency_ms")]
    print(f"   due-to-sound latency: {', '.join(f'{v:.2f}' for v in latency)} ms; its range "
          f"{', '.join(f'{v:.3f}' for v in spread)} ms")


if __name__ == "__main__":
    main()
