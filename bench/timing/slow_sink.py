#!/usr/bin/env python3
"""The timing benchmark on a slow sink: a sink that holds about 170 ms, as a
Bluetooth headset does, and the program's stream moved to it and back while
beating.

The slow sink is PulseAudio's module-pipe-sink writing into a pipe that a
reader of ours drains at the sound's rate (tests/e2e/pipe_sink.py): the pipe
holds 32 KiB (170.7 ms), the sink reports what it holds (150 to 190 ms,
as the pipe fills and is drained), and a frame is heard when the reader takes
it out. The reader's recording is on the steady clock by construction.

    python3 bench/timing/slow_sink.py [--binary build/zarvento] [--runs 3]
                                      [--beats 60] [--load] [--server pulseaudio|pipewire]
                                      [--part tempos|moves|both|skip] [--move-tempos 100 240]

Part "tempos": the program plays on the slow sink; for 60, 100, 240 and 999
beats per minute, from a sleeping stream, START, `--beats` beats, STOP:
the largest inter-onset error, the first beat against its due time plus the
latency (the program's own, and the steady one), the arm shown minus the
sound heard, and the latency the sink reported.

Part "moves": the program plays on the null sink; at 100 and 240 beats per
minute, `pactl move-sink-input` to the slow sink after a few beats and back
after more: for every beep in the trace, on which sink it was heard (both
recordings), so the beats lost or doubled; the intervals around each move,
how many beats until they are exact again; the arm shown minus the sound
after re-settling.

Part "skip" (no program): a numbered track played with pacat and moved
between the sinks: which frames the server itself skips or plays twice.

Figures are medians over the runs, which run at once. Python 3 standard
library, plus what run.py needs.
"""

import argparse
import array
import json
import os
import statistics
import subprocess
import sys
import time
from concurrent.futures import ThreadPoolExecutor

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)

import analysis  # noqa: E402
from run import INITIAL_TEMPO, START, STOP, TEMPOS, fmt, interval_ms, med  # noqa: E402
from session import Session, every_core_busy  # noqa: E402

from pipe_sink import WithPipeSink  # noqa: E402  (tests/e2e, on the path through session)

NS = analysis.NS
RATE = analysis.RATE
EXACT_FRAMES = 2  # an interval this close to Interval is exact
MOVE_TEMPOS = (100, 240)
BEEP_FRAMES = 3820  # the program's own beep: 80 ms


class SlowSession(WithPipeSink, Session):
    pass


class OnNullSink(SlowSession):
    pipe_sink_default = False


class Driver:
    """Drives one program: tempo, START and STOP, waiting for the stream to
    sleep in between."""

    def __init__(self, session):
        self.session = session
        self.tempo = INITIAL_TEMPO
        self.last_stop = time.monotonic_ns()

    def set_tempo(self, tempo):
        difference = tempo - self.tempo
        self.session.press("Up" if difference > 0 else "Down", abs(difference))
        self.tempo = tempo

    def wait_asleep(self, timeout=15):
        end = time.monotonic() + timeout
        while time.monotonic() < end:
            if any(t > self.last_stop for t in analysis.Trace(self.session.read_trace()).sleeps):
                return True
            time.sleep(0.25)
        return False

    def start(self):
        t0 = time.monotonic_ns()
        self.session.click(*START)
        return t0

    def stop(self):
        t1 = time.monotonic_ns()
        self.session.click(*STOP)
        self.last_stop = time.monotonic_ns()
        return t1


# ---- part "tempos" ----------------------------------------------------------

def tempos_run(binary, beats, keep, log):
    out = {}
    with SlowSession(binary, keep=keep) as s:
        sink = s.pipe_sink
        driver = Driver(s)
        segments = []
        for tempo in TEMPOS:
            driver.set_tempo(tempo)
            driver.wait_asleep()
            t0 = driver.start()
            seconds = beats * interval_ms(tempo) / 1000 + 0.3
            time.sleep(min(seconds / 2, 2.0))
            reported = sink.latency_reported()
            time.sleep(max(0.0, seconds - min(seconds / 2, 2.0)))
            t1 = driver.stop()
            segments.append((tempo, t0, t1, reported))
            log(f"slow sink: {tempo} beats per minute done")
        driver.wait_asleep()
        trace = analysis.Trace(s.read_trace())
        samples = sink.samples()
        clock = analysis.SteadyRateClock(sink.t0())
        shorts = sink.shorts()
        pipe = sink.pipe_size()
    for tempo, t0, t1, reported in segments:
        try:
            figures = analysis.beat_segment(trace, None, samples, t0, t1, interval_ms(tempo),
                                            clock=clock)
        except (ValueError, ZeroDivisionError) as error:
            figures = {"error": str(error)}
        figures["reported_ms"] = None if reported is None else reported * 1000
        # From the first beep heard: before it the pipe drains while the
        # stream sleeps, and fills again as it wakes.
        heard = figures.get("latency_ms")
        dues = [b["due"] for b in trace.beeps if b["due"] is not None and t0 < b["due"] <= t1]
        first_heard = dues and heard and dues[0] + heard[0] * 1e6
        figures["shorts"] = sum(n for t, n in shorts
                                if first_heard and first_heard < t < t1 - 0.3 * NS)
        figures["latency_rises"] = [ms for t, ms in trace.latencies if t0 <= t <= t1]
        out[tempo] = figures
    out["pipe_bytes"] = pipe
    return out


def report_tempos(runs, print_=print):
    print_(f"== the slow sink: the program's stream on it (pipe of "
           f"{runs[0]['pipe_bytes']} bytes), {len(runs)} runs, medians")
    for tempo in TEMPOS:
        per = [r.get(tempo, {}) for r in runs]
        errors = [p["error"] for p in per if "error" in p]

        def over(key, f=lambda x: x):
            return med([f(p[key]) for p in per if p.get(key) is not None])

        def each(key, stat):
            return med([stat(p[key]) for p in per if p.get(key)])

        print_(f"-- {tempo} beats per minute")
        for e in errors:
            print_(f"   ERROR: {e}")
        print_(f"   beats {fmt(over('beeps'), 0)} due, {fmt(over('onsets'), 0)} heard, missing "
               f"{fmt(over('missing'), 0)}; the pipe ran dry for {fmt(over('shorts'), 0)} "
               f"frames while beating; stream shifts {fmt(over('stream_shifts'), 0)}")
        print_(f"   the sink reported {fmt(over('reported_ms'), 1)} ms; the program's latency "
               f"{fmt(each('latency_ms', statistics.median), 2)} ms due to sound (std "
               f"{fmt(each('latency_ms', statistics.pstdev), 3)})")
        print_(f"   largest inter-onset error {fmt(over('ioi_max_frames'), 2)} frames (runs: "
               f"{', '.join(fmt(p.get('ioi_max_frames'), 2) for p in per)}), std "
               f"{fmt(over('ioi_std_frames'), 2)}")
        print_(f"   first beat after START against due + the program's latency: "
               f"{fmt(each('placement_error_ms', lambda v: v[0]), 3)} ms (runs: "
               f"{', '.join(fmt(p['placement_error_ms'][0], 3) for p in per if p.get('placement_error_ms'))}"
               f"); all beats: median {fmt(each('placement_error_ms', statistics.median), 3)}"
               f" ms, largest {fmt(each('placement_error_ms', lambda v: max(v, key=abs)), 3)}")
        print_(f"   first beat's latency minus the stretch's median: "
               f"{fmt(each('latency_ms', lambda v: v[0] - statistics.median(v)), 3)} ms")
        print_(f"   arm shown minus sound: median "
               f"{fmt(each('present_offsets_before_stop_ms', statistics.median), 2)} ms, largest "
               f"{fmt(each('present_offsets_before_stop_ms', lambda v: max(v, key=abs)), 2)} ms "
               f"(before STOP; with the beat due just before STOP, whose arm STOP shows at "
               f"once: largest {fmt(each('present_offsets_ms', lambda v: max(v, key=abs)), 1)})")


# ---- part "moves" -----------------------------------------------------------

def moves_run(binary, tempo, keep, log, before=8, on_slow=12, after=12):
    """START on the null sink, move to the slow sink after `before` beats,
    back after `on_slow` more, STOP after `after` more."""
    period = interval_ms(tempo) / 1000
    with OnNullSink(binary, keep=keep) as s:
        driver = Driver(s)
        driver.set_tempo(tempo)
        driver.wait_asleep()
        t0 = driver.start()
        time.sleep(before * period + 0.3)
        moves = [(time.monotonic_ns(), "slow")]
        s.move_to("slow")
        time.sleep(on_slow * period)
        moves.append((time.monotonic_ns(), "e2e"))
        s.move_to("e2e")
        time.sleep(after * period)
        t1 = driver.stop()
        # Two more starts on the null sink: the latency each is placed with.
        restarts = []
        for _ in range(2):
            driver.wait_asleep()
            restarts.append(driver.start())
            time.sleep(4 * period + 0.2)
            restarts.append(driver.stop())
        time.sleep(0.8)
        trace = analysis.Trace(s.read_trace())
        slow = (s.pipe_sink.samples(), analysis.SteadyRateClock(s.pipe_sink.t0()))
        null_samples = s.samples()
        reads = list(s.recorder.reads)
        if keep:
            with open(s.path("moves.json"), "w") as f:
                json.dump(dict(t0=t0, t1=t1, moves=moves, reads=reads), f)
    log(f"moves at {tempo} done")
    # The null sink is rewound as the stream leaves and comes back, which
    # moves its recorder's envelope: a clock of its own for each stretch on
    # it, at the nominal rate (a few ppm off, nothing over seconds).
    null_clocks = [analysis.RecordingClock(reads, a + 300_000_000, b, slope=NS / RATE)
                   for a, b in ((t0, moves[0][0]), (moves[1][0], t1))]
    out = analyse_moves(trace, tempo, t0, t1, moves,
                        {"e2e": (null_samples, null_clocks[0]), "slow": slow,
                         "e2e again": (null_samples, null_clocks[1])})
    out["latency_after"] = [
        statistics.median(b["latency"] / RATE * 1000 for b in trace.beeps
                          if b["due"] is not None and b["latency"] is not None and a < b["due"] <= z)
        for a, z in zip(restarts[::2], restarts[1::2])]
    out["latency_on_slow"] = statistics.median(
        b["latency"] / RATE * 1000 for b in trace.beeps
        if b["due"] is not None and b["latency"] is not None
        and moves[0][0] + NS < b["due"] <= moves[1][0])
    return out


def recording_frame(clock, t):
    return (t - clock.a) / clock.b


def analyse_moves(trace, tempo, t0, t1, moves, sinks):
    """Which sink each beep was heard on, from where the stream's readings
    put the stream's frames on each sink's recording."""
    beeps = [b for b in trace.beeps if b["due"] is not None and t0 < b["due"] <= t1]
    stretches = []  # (sink, from, to)
    edges = [t0] + [t for t, _ in moves] + [t1]
    names = ["e2e", "slow", "e2e again"]
    for name, a, b in zip(names, edges, edges[1:]):
        stretches.append((name, a, b))
    # A template: the first beep on the first sink, after silence.
    samples, clock = sinks["e2e"]
    first = analysis.isolated_onsets(samples, int(recording_frame(clock, t0)),
                                     int(recording_frame(clock, moves[0][0])))
    if not first:
        return {"error": "no beep on the null sink before the move"}
    template = list(samples[first[0]:first[0] + analysis.TEMPLATE])
    # Each stretch's offset, recording frame minus stream frame, from the
    # stream's readings taken a second after the move and later.
    offsets = []
    for name, a, b in stretches:
        samples, clock = sinks[name]
        reads = [recording_frame(clock, t) - f for t, f in trace.readings if a + NS <= t <= b]
        if len(reads) < 3:
            continue
        guess = statistics.median(reads)
        # Snap to the exact frame with the beeps due in the stretch.
        votes = []
        for beep in beeps:
            if a + NS <= beep["due"] <= b:
                # Half an interval either way: the recording's clock is
                # only as good as its recorder's reads.
                at, bad = analysis.refine(samples, int(round(beep["frame"] + guess)), template,
                                          interval_ms(tempo) * RATE // 2000 - 1)
                if bad < 0.05:
                    votes.append(at - beep["frame"])
        if votes:
            offsets.append((name, statistics.mode(votes), a, b))
    # Whole: all of the beep where its frame says; in part: some of it.
    whole = list(samples[first[0]:first[0] + BEEP_FRAMES])
    energy = sum(v * v for v in whole) or 1
    kinds, heard = [], []  # per beep: how it was heard; {sink: steady time} of the whole ones
    for beep in beeps:
        wholes, parts = {}, {}
        for name, offset, _, _ in offsets:
            samples, clock = sinks[name]
            sink, at = name.split()[0], beep["frame"] + offset
            if at < 0:
                continue
            if analysis._ssd(samples, at, whole) / energy < 0.05:
                wholes.setdefault(sink, clock.time_of(at))
            elif any(samples[at:at + BEEP_FRAMES]):
                parts.setdefault(sink, clock.time_of(at))
        if wholes:
            kind = "+".join(wholes) + "".join(f"(+{k} in part)" for k in parts
                                              if k not in wholes)
        elif len(parts) > 1:
            kind = "/".join(parts)  # begun on one sink, ended on the other
        else:
            kind = "-" if not parts else f"{''.join(parts)} in part"
        kinds.append(kind)
        heard.append(wholes)
    out = {"beeps": len(beeps),
           "lost": sum(1 for k in kinds if k == "-"),
           "cut": sum(1 for k in kinds if k.endswith(" in part")),
           "split": sum(1 for k in kinds if "/" in k),
           "doubled": sum(1 for w in heard if len(w) > 1),
           "where": kinds,
           "offsets": [(name, offset) for name, offset, _, _ in offsets]}
    times = [min(w.values()) if w else None for w in heard]
    frames_per_interval = interval_ms(tempo) * RATE / 1000
    errors = []
    for i in range(1, len(beeps)):
        if times[i] is None or times[i - 1] is None:
            errors.append(None)
        else:
            errors.append((times[i] - times[i - 1]) / NS * RATE - frames_per_interval)
    out["errors"] = errors
    # After each move: the beats until every interval is exact again (to the
    # next move or the end), and the intervals on the way.
    settle = []
    def heard_after(beep, moment):
        # By the program's reckoning: due time plus the latency it placed for.
        return beep["due"] + (beep["latency"] or 0) * NS / RATE > moment

    for t, name in moves:
        first_after = next(i for i, b in enumerate(beeps) if heard_after(b, t))
        end = next((i for i, b in enumerate(beeps) if any(m > t and heard_after(b, m - NS // 20)
                                                          for m, _ in moves)), len(beeps))
        window = errors[first_after - 1:end - 1]
        last_off = max((k for k, e in enumerate(window) if e is None or abs(e) > EXACT_FRAMES),
                       default=-1)
        settle.append(dict(to=name, beats=last_off + 1,
                           odd=[round(e, 1) if e is not None else None
                                for e in window[:last_off + 1]],
                           exact_after=window[last_off + 1:]))
    out["settle"] = settle
    sound_of = {b["due"]: t for b, t in zip(beeps, times) if t is not None}
    offsets_after = []
    for t, due in trace.presents:
        if due in sound_of and t <= t1:
            offsets_after.append((due, (t - sound_of[due]) / 1e6))
    out["present"] = offsets_after
    out["moves"] = moves
    return out


def report_moves(tempo, runs, print_=print):
    print_(f"== moved while beating at {tempo} beats per minute (null sink -> slow sink -> "
           f"null sink), {len(runs)} runs")
    for n, r in enumerate(runs):
        if "error" in r:
            print_(f"   run {n + 1}: ERROR {r['error']}")
            continue
        print_(f"   run {n + 1}: {r['beeps']} beeps, lost {r['lost']}, doubled {r['doubled']}, "
               f"split by the move {r['split']}, cut {r['cut']}; "
               f"heard on {' '.join(r['where'])}; recording minus stream frame {r['offsets']}")
        for s in r["settle"]:
            exact = [abs(e) for e in s["exact_after"] if e is not None]
            print_(f"      to {s['to']}: {s['beats']} intervals off by more than "
                   f"{EXACT_FRAMES} frames ({s['odd']} frames), then largest "
                   f"{fmt(max(exact) if exact else None, 2)} frames")
    for k, label in enumerate(("to the slow sink", "back to the null sink")):
        beats = [r["settle"][k]["beats"] for r in runs if "settle" in r]
        print_(f"   {label}: intervals off before exact again, median {fmt(med(beats), 0)} "
               f"(runs: {beats})")
    print_(f"   the program's latency on the slow sink "
           f"{fmt(med(r.get('latency_on_slow') for r in runs), 1)} ms; on the null sink after "
           f"the move back, at the next START "
           f"{fmt(med(r['latency_after'][0] for r in runs if 'latency_after' in r), 1)} ms, "
           f"at the one after "
           f"{fmt(med(r['latency_after'][1] for r in runs if 'latency_after' in r), 1)} ms")
    lost = [r.get("lost") for r in runs]
    doubled = [r.get("doubled") for r in runs]
    print_(f"   lost {lost}, doubled {doubled}, split by the move (begun on one sink, "
           f"ended on the other: a/b) {[r.get('split') for r in runs]}, heard only in part "
           f"{[r.get('cut') for r in runs]}")
    for k, label in enumerate(("on the slow sink", "back on the null sink")):
        values = []
        for r in runs:
            if "moves" not in r:
                continue
            a = r["moves"][k][0] + 2 * NS
            b = r["moves"][k + 1][0] if k + 1 < len(r["moves"]) else float("inf")
            values += [v for due, v in r["present"] if a <= due <= b]
        print_(f"   arm shown minus sound {label}, from 2 s after the move: median "
               f"{fmt(med(values), 2)} ms, largest "
               f"{fmt(max(values, key=abs) if values else None, 2)} ms")


# ---- part "skip": what the server itself does with a stream it moves -------

def numbered_track(frames):
    """16-bit stereo whose every sample says its frame: (frame mod 30000) + 1."""
    track = array.array("h", bytes(4 * frames))
    for k in range(frames):
        track[2 * k] = track[2 * k + 1] = k % 30000 + 1
    return track


def stretches(samples):
    """The unbroken runs of the numbered track in a recording, as (first
    frame's number, last's, where in the recording the run starts)."""
    out, start, previous = [], None, None
    for i, v in enumerate(samples):
        if v == 0 or (previous is not None and v != previous % 30000 + 1):
            if start is not None:
                out.append((start[1], previous, start[0]))
            start = None if v == 0 else (i, v)
        elif start is None:
            start = (i, v)
        previous = v if v else None
    if start is not None:
        out.append((start[1], previous, start[0]))
    return out


def skip_run(in_hand_ms, to_slow, keep):
    """pacat plays the numbered track with `in_hand_ms` in the server; after
    3 s it is moved to the other sink: which frames each sink played."""
    with (OnNullSink if to_slow else SlowSession)(None, keep=keep) as s:
        path = s.path("track.raw")
        with open(path, "wb") as f:
            numbered_track(RATE * 7).tofile(f)
        first, other = ("e2e", "slow") if to_slow else ("slow", "e2e")
        player = subprocess.Popen(["pacat", "--raw", "--rate=48000", "--channels=2",
                                   "--format=s16le", "-d", first,
                                   f"--latency-msec={in_hand_ms}", path], env=s.sound_env())
        time.sleep(3)
        s.pactl("move-sink-input", s.sink_input(), other)
        player.wait(20)
        time.sleep(0.5)
        return {"e2e": stretches(s.samples()), "slow": stretches(s.pipe_sink.samples())}


def report_skip(keep, print_=print):
    print_("== what the server does with a stream it moves: a numbered track through pacat")
    for to_slow in (True, False):
        for in_hand in (140, 400):
            played = skip_run(in_hand, to_slow, keep)
            old, new = ("e2e", "slow") if to_slow else ("slow", "e2e")
            last_old = played[old][0][1] if played[old] else None
            first_new = played[new][0][0] if played[new] else None
            gap = None if None in (last_old, first_new) else (first_new - last_old - 1) % 30000
            print_(f"   {old} -> {new}, {in_hand} ms in hand: {old} played "
                   f"{played[old][:2]}, {new} played {played[new][:2]} (first number, last "
                   f"number, at recording frame); frames skipped between "
                   f"{fmt(gap, 0)} ({fmt(None if gap is None else gap / 48, 1)} ms; beyond "
                   f"15000 means played twice)")


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--binary", default=os.path.join(HERE, "..", "..", "build", "zarvento"))
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--beats", type=int, default=60)
    parser.add_argument("--part", choices=("tempos", "moves", "both", "skip"), default="both")
    parser.add_argument("--move-tempos", type=int, nargs="+", default=MOVE_TEMPOS)
    parser.add_argument("--keep", action="store_true")
    parser.add_argument("--server", choices=("pulseaudio", "pipewire"), default="pulseaudio",
                        help="the sound server each run starts (PipeWire: quantum 1,024)")
    parser.add_argument("--load", action="store_true",
                        help="stress-ng --cpu 0 beside: every core busy")
    args = parser.parse_args()
    Session.sound_server_to_start = args.server
    if args.part == "skip":
        report_skip(args.keep)
        return
    if not os.access(args.binary, os.X_OK):
        sys.exit(f"no program at {args.binary}: build it first")

    def log(text):
        print(time.strftime("%H:%M:%S"), text, file=sys.stderr, flush=True)

    with every_core_busy(args.load), ThreadPoolExecutor(args.runs * 3) as pool:
        tempos = [pool.submit(tempos_run, args.binary, args.beats, args.keep, log)
                  for _ in range(args.runs)] if args.part != "moves" else []
        moves = {tempo: [pool.submit(moves_run, args.binary, tempo, args.keep, log)
                         for _ in range(args.runs)]
                 for tempo in (args.move_tempos if args.part != "tempos" else ())}
        tempos = [f.result() for f in tempos]
        moves = {tempo: [f.result() for f in fs] for tempo, fs in moves.items()}
    print(f"sound server: {args.server}" + (", every core busy (stress-ng --cpu 0)" if args.load
                                        else ", no load added"))
    if tempos:
        report_tempos(tempos)
    for tempo, runs in moves.items():
        report_moves(tempo, runs)


if __name__ == "__main__":
    main()
