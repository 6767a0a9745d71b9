#!/usr/bin/env python3
"""The timing benchmark: how exactly build/zarvento keeps time.

Runs the program under an X server, a sound server (PulseAudio, or PipeWire
with --server pipewire) and a recorder of its own (see session.py), clicks START at 60, 100, 240 and 999 beats per
minute, and prints, for each tempo, the inter-onset error, the drift, the
under-runs, the beats missing, the latency from due time to sound, the
offset between the arm's presentation and its sound and the event loop's
wake-up lateness; then the CPU time beating and stopped, the wake-ups when
stopped, the peak resident memory, and from which tempo the first beat
after START is on time. The same is measured in the reference mode (each
beep starts at the next stretch written) and the ratio of the largest errors
is printed. Figures are medians over the runs. See README.md beside it.

    python3 bench/timing/run.py [--binary build/zarvento] [--runs 3] [--together]
                                [--beats 200] [--drift-minutes 10] [--quick]
                                [--server pulseaudio|pipewire] [--quantum 1024]
                                [--load] [--no-untraced]

Python 3 standard library only, plus Xvfb, xdotool, pulseaudio and parec
(pipewire, wireplumber, pipewire-pulse and pw-record for PipeWire,
stress-ng for --load).
"""

import argparse
import json
import os
import statistics
import sys
import time
from concurrent.futures import ThreadPoolExecutor

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import analysis  # noqa: E402
from session import ProcessUsage, Session, every_core_busy  # noqa: E402

TEMPOS = (60, 100, 240, 999)
FIRST_BEAT_TEMPOS = (999, 600, 400, 300, 240, 180, 120, 60)
START = (39, 294)
STOP = (38, 317)
INITIAL_TEMPO = 100
STOPPED_SECONDS = 10
NS = 1_000_000_000


def interval_ms(tempo):
    return 60000 // tempo  # as the program computes it: Trunc(60000 / tempo)


class Run:
    """One program run in one mode: drives it and keeps what it measured."""

    untraced_too = True  # the CPU in a run of its own without the trace

    def __init__(self, binary, reference, beats, drift_minutes, first_beats, keep, log):
        self.binary = binary
        self.reference = reference
        self.beats = beats
        self.drift_minutes = drift_minutes
        self.first_beats = first_beats
        self.keep = keep
        self.log = log
        self.tempo = INITIAL_TEMPO
        self.segments = []  # dicts: tempo, t0, t1, cpu_per_minute, log span, first_beat

    def say(self, text):
        mode = "reference" if self.reference else "zarvento"
        self.log(f"[{mode}] {text}")

    def set_tempo(self, session, tempo):
        difference = tempo - self.tempo
        session.press("Up" if difference > 0 else "Down", abs(difference))
        self.tempo = tempo

    def wait_asleep(self, session, since, timeout=15):
        """Until the audio stream has gone to sleep after `since`; False if
        it does not (a program that never sleeps)."""
        end = time.monotonic() + timeout
        while time.monotonic() < end:
            trace = analysis.Trace(session.read_trace())
            if any(t > since for t in trace.sleeps):
                return True
            time.sleep(0.25)
        return False

    def beat(self, session, usage, tempo, beats, first_beat=False):
        self.set_tempo(session, tempo)
        asleep = self.wait_asleep(session, self.last_stop)
        log0 = session.pulse_log_size()
        cpu0 = usage.cpu_seconds()
        t0 = time.monotonic_ns()
        session.click(*START)
        # The beats, and the last one's sound.
        time.sleep(beats * interval_ms(tempo) / 1000 + 0.3)
        cpu1 = usage.cpu_seconds()
        t1 = time.monotonic_ns()
        session.click(*STOP)
        self.last_stop = time.monotonic_ns()
        time.sleep(0.2)
        log1 = session.pulse_log_size()
        self.segments.append(dict(tempo=tempo, t0=t0, t1=t1, asleep_before=asleep,
                                  cpu_per_minute=(cpu1 - cpu0) / ((t1 - t0) / 60e9),
                                  log=(log0, log1), first_beat=first_beat))

    def stopped(self, session, usage):
        """CPU and wake-ups once the stream sleeps."""
        asleep = self.wait_asleep(session, self.last_stop)
        cpu0, switches0, t0 = usage.cpu_seconds(), usage.switches(), time.monotonic()
        time.sleep(STOPPED_SECONDS)
        cpu1, switches1, t1 = usage.cpu_seconds(), usage.switches(), time.monotonic()
        return dict(asleep=asleep, cpu_per_minute=(cpu1 - cpu0) / ((t1 - t0) / 60),
                    wakeups_per_second=(switches1 - switches0) / (t1 - t0))

    def untraced_cpu(self):
        """CPU time in a run of its own without the trace, which costs the
        audio thread a write per callback (on SDL's device)."""
        idle = 4.5  # the stream sleeps 3 s after the last beep
        with Session(self.binary, env={"ZARVENTO_TRACE": ""}) as session:
            usage = ProcessUsage(session.program.pid)
            time.sleep(idle)
            cpu0, sw0, t0 = usage.cpu_seconds(), usage.switches(), time.monotonic()
            time.sleep(STOPPED_SECONDS)
            cpu1, sw1, t1 = usage.cpu_seconds(), usage.switches(), time.monotonic()
            self.untraced = dict(stopped_cpu=(cpu1 - cpu0) / ((t1 - t0) / 60),
                                 stopped_wakeups=(sw1 - sw0) / (t1 - t0))
            for tempo, seconds in ((100, 60), (999, 30)):
                self.set_tempo(session, tempo)
                time.sleep(idle)
                cpu0, t0 = usage.cpu_seconds(), time.monotonic()
                session.click(*START)
                time.sleep(seconds)
                cpu1, t1 = usage.cpu_seconds(), time.monotonic()
                session.click(*STOP)
                self.untraced[tempo] = (cpu1 - cpu0) / ((t1 - t0) / 60)
            self.untraced["peak_kib"] = usage.peak_resident_kib()
        self.tempo = INITIAL_TEMPO

    def start_after_launch(self, seconds=1.0, beats=5):
        """START clicked `seconds` after the program was started: a stretch
        of `beats` beats at 100, analysed with the rate of the long ones."""
        with Session(self.binary, keep=self.keep) as session:
            time.sleep(max(0.0, (session.program_started - time.monotonic_ns()) / NS + seconds))
            t0 = time.monotonic_ns()
            session.click(*START)
            time.sleep(beats * interval_ms(INITIAL_TEMPO) / 1000 + 0.3)
            t1 = time.monotonic_ns()
            session.click(*STOP)
            time.sleep(0.5)
            self.launch = dict(clicked_after_s=(t0 - session.program_started) / NS, t0=t0, t1=t1,
                               trace=analysis.Trace(session.read_trace()),
                               samples=session.samples(), reads=list(session.recorder.reads))

    def go(self):
        if not self.reference:
            if self.untraced_too:
                self.say("CPU without the trace")
                self.untraced_cpu()
            self.say("START one second after launch")
            self.start_after_launch()
        env = {"ZARVENTO_BEEP_AT_NEXT_CALLBACK": "1"} if self.reference else {}
        with Session(self.binary, env=env, keep=self.keep) as session:
            if self.keep:
                self.say(f"files in {session.tmp}")
            usage = ProcessUsage(session.program.pid)
            self.last_stop = time.monotonic_ns()
            self.idle = self.stopped(session, usage)
            for tempo in TEMPOS:
                beats = self.beats
                if tempo == 100 and not self.reference:
                    beats = max(beats, int(self.drift_minutes * 60000 / interval_ms(100)))
                self.say(f"{tempo} beats per minute, {beats} beats")
                self.beat(session, usage, tempo, beats)
            if self.first_beats:
                self.say("first beats after START")
                for tempo in FIRST_BEAT_TEMPOS:
                    self.beat(session, usage, tempo, 3, first_beat=True)
            self.idle_after = self.stopped(session, usage)
            self.peak_kib = usage.peak_resident_kib()
            time.sleep(0.5)
            self.trace = analysis.Trace(session.read_trace())
            self.samples = session.samples()
            self.reads = list(session.recorder.reads)
            self.pulse_logs = [session.read_pulse_log(*s["log"]) for s in self.segments]
            self.stderr = open(session.path("program.err"), errors="replace").read()
            with open(session.path("segments.json"), "w") as f:
                json.dump(self.segments, f)
        self.analyse()
        return self

    def analyse(self):
        self.results = {}
        self.first = {}
        slope = None
        for segment, log_text in zip(self.segments, self.pulse_logs):
            tempo = segment["tempo"]
            try:
                # The first beats' stretches are short: they take the rate
                # found over the long ones (the first-beat sweep comes last).
                figures = analysis.beat_segment(self.trace, self.reads, self.samples,
                                                segment["t0"], segment["t1"], interval_ms(tempo),
                                                slope if segment["first_beat"] else None)
                if tempo == 100 and not segment["first_beat"]:
                    slope = figures.get("ns_per_frame")
            except (ValueError, ZeroDivisionError) as error:
                figures = {"error": str(error)}
            figures["underruns"] = analysis.count_underruns(log_text)
            figures["recorder_overruns"] = analysis.count_overruns(log_text)
            figures["cpu_per_minute"] = segment["cpu_per_minute"]
            figures["asleep_before"] = segment["asleep_before"]
            if abs(figures.get("interval_ms_seen", interval_ms(tempo)) - interval_ms(tempo)) > 0.01:
                figures["error"] = (f"tempo not set: beats {figures['interval_ms_seen']} ms "
                                    f"apart, {interval_ms(tempo)} wanted")
            if segment["first_beat"]:
                self.first[tempo] = figures
            else:
                self.results[tempo] = figures
        steady = self.results.get(100, {}).get("latency_ms")
        self.steady_latency = statistics.median(steady) if steady else None
        if hasattr(self, "launch"):
            launch = self.launch
            try:
                figures = analysis.beat_segment(launch["trace"], launch["reads"],
                                                launch["samples"], launch["t0"], launch["t1"],
                                                interval_ms(INITIAL_TEMPO), slope)
            except (ValueError, ZeroDivisionError) as error:
                figures = {"error": str(error)}
            figures["clicked_after_s"] = launch["clicked_after_s"]
            self.launch_figures = figures


# ---- reporting -------------------------------------------------------------

def med(values):
    values = [v for v in values if v is not None]
    return statistics.median(values) if values else None


def fmt(value, digits=3, unit=""):
    if value is None:
        return "n/a"
    if isinstance(value, str):
        return value
    return f"{value:.{digits}f}{unit}"


def summarise(runs, tempo):
    """Per-run figures for one tempo, reduced to medians over the runs."""
    per = [r.results.get(tempo, {}) for r in runs]
    errors = [p["error"] for p in per if "error" in p]

    def over(key, f=lambda x: x):
        return med([f(p[key]) for p in per if key in p and p[key] is not None])

    def list_stat(key, stat):
        return med([stat(p[key]) for p in per if p.get(key)])

    return dict(
        errors=errors,
        beeps=over("beeps"), onsets=over("onsets"), missing=over("missing"),
        underruns=over("underruns"), shifts=over("stream_shifts"),
        overruns=over("recorder_overruns"),
        ioi_mean=over("ioi_mean_frames"), ioi_std=over("ioi_std_frames"),
        ioi_max=over("ioi_max_frames"), ioi_max_nominal=over("ioi_max_nominal_frames"),
        ioi_max_clean=over("ioi_max_clean_frames"),
        ioi_max_settled=over("ioi_max_settled_frames"), first_reading=over("first_reading_s"),
        placed_before_reading=over("placed_before_reading"),
        drift=over("drift_frames"), span=over("span_s"),
        device_ppm=over("device_ppm"), callback_ppm=over("callback_ppm"),
        latency_mean=list_stat("latency_ms", statistics.fmean),
        latency_std=list_stat("latency_ms", statistics.pstdev),
        latency_range=list_stat("latency_ms", lambda v: max(v) - min(v)),
        present_median=list_stat("present_offsets_ms", statistics.median),
        present_max=list_stat("present_offsets_ms", lambda v: max(abs(x) for x in v)),
        wake_median=list_stat("wake_lateness_ms", statistics.median),
        wake_p99=list_stat("wake_lateness_ms", lambda v: analysis.percentile(v, 99)),
        wake_max=list_stat("wake_lateness_ms", max),
        cpu=over("cpu_per_minute"),
        reading_std=over("reading_std_frames"), reading_max=over("reading_max_frames"),
        envelope=over("envelope_residual_us"),
    )


def ms(frames):
    return None if frames is None else frames / analysis.RATE * 1000


def report(mine, reference, print_=print):
    print_(f"runs: {len(mine)} (figures are medians over the runs)")
    for label, runs in (("zarvento", mine),
                        ("reference: beep at the next stretch written", reference)):
        if not runs:
            continue
        print_("")
        print_(f"== {label}")
        for tempo in TEMPOS:
            s = summarise(runs, tempo)
            print_(f"-- {tempo} beats per minute (interval {interval_ms(tempo)} ms)")
            for e in s["errors"]:
                print_(f"   ERROR: {e}")
            print_(f"   beats: {fmt(s['beeps'], 0)} due, {fmt(s['onsets'], 0)} heard, "
                   f"missing {fmt(s['missing'], 0)}; under-runs {fmt(s['underruns'], 0)} "
                   f"(server log), stream shifts in the recording {fmt(s['shifts'], 0)}, "
                   f"recorder overruns {fmt(s['overruns'], 0)}")
            print_(f"   device clock vs steady clock: {fmt(s['device_ppm'], 2)} ppm "
                   f"(recording), {fmt(s['callback_ppm'], 2)} ppm (callbacks)")
            print_(f"   inter-onset error vs Interval at the device's rate: "
                   f"mean {fmt(s['ioi_mean'], 3)} frames, std {fmt(s['ioi_std'], 3)} frames "
                   f"({fmt(ms(s['ioi_std']), 4)} ms), largest {fmt(s['ioi_max'], 2)} frames "
                   f"({fmt(ms(s['ioi_max']), 4)} ms), largest more than 3 s after an "
                   f"under-run {fmt(s['ioi_max_clean'], 2)} frames; against 48 frames/ms: "
                   f"largest {fmt(s['ioi_max_nominal'], 0)} frames")
            print_(f"   the stream's first timing reading {fmt(s['first_reading'], 2)} s after "
                   f"START, {fmt(s['placed_before_reading'], 0)} beats due before it; "
                   f"largest inter-onset error from it on {fmt(s['ioi_max_settled'], 2)} frames")
            print_(f"   drift of the last onset over {fmt(s['span'], 0)} s: "
                   f"{fmt(s['drift'], 2)} frames ({fmt(ms(s['drift']), 4)} ms)")
            print_(f"   due-to-sound latency: mean {fmt(s['latency_mean'], 2)} ms, std "
                   f"{fmt(s['latency_std'], 3)} ms, range {fmt(s['latency_range'], 3)} ms")
            print_(f"   arm presented minus sound: median {fmt(s['present_median'], 2)} ms, "
                   f"largest {fmt(s['present_max'], 2)} ms")
            print_(f"   wake-up lateness: median {fmt(s['wake_median'], 3)} ms, p99 "
                   f"{fmt(s['wake_p99'], 3)} ms, max {fmt(s['wake_max'], 3)} ms")
            print_(f"   the stream's timing readings about a line (5 s): std "
                   f"{fmt(s['reading_std'], 1)} frames, largest {fmt(s['reading_max'], 1)} "
                   f"frames")
            print_(f"   CPU: {fmt(s['cpu'], 3)} s per minute of beating")
        idle = [r.idle for r in runs] + [r.idle_after for r in runs]
        print_(f"-- stopped (stream asleep: {all(i['asleep'] for i in idle)}): "
               f"{fmt(med(i['wakeups_per_second'] for i in idle), 2)} wake-ups per second, "
               f"{fmt(med(i['cpu_per_minute'] for i in idle), 3)} CPU s per minute")
        print_(f"-- peak resident memory: {fmt(med(r.peak_kib for r in runs) / 1024, 1)} MiB")
        untraced = [r.untraced for r in runs if hasattr(r, "untraced")]
        if untraced:
            print_(f"-- without the trace: CPU {fmt(med(u[100] for u in untraced), 3)} s per "
                   f"minute at 100, {fmt(med(u[999] for u in untraced), 3)} at 999; stopped "
                   f"{fmt(med(u['stopped_cpu'] for u in untraced), 3)} s per minute, "
                   f"{fmt(med(u['stopped_wakeups'] for u in untraced), 2)} wake-ups per second; "
                   f"peak resident {fmt(med(u['peak_kib'] for u in untraced) / 1024, 1)} MiB")
        firsts = [r for r in runs if r.first]
        if firsts:
            print_("-- first beat after START (stream asleep before), its latency minus the "
                   "steady latency at 100 beats per minute:")
            for tempo in FIRST_BEAT_TEMPOS:
                values = []
                for r in firsts:
                    f = r.first.get(tempo, {})
                    if f.get("first_latency_ms") is not None and r.steady_latency is not None:
                        values.append(f["first_latency_ms"] - r.steady_latency)
                worst = max(values, key=abs) if values else None
                print_(f"   {tempo:4d} beats per minute: median {fmt(med(values), 3)} ms, worst "
                       f"{fmt(worst, 3)} ms ({fmt(None if worst is None else worst * 48, 1)} "
                       f"frames)")
        launches = [r.launch_figures for r in runs if hasattr(r, "launch_figures")]
        if launches:
            latencies = [f["first_latency_ms"] - r.steady_latency
                         for r, f in zip(runs, launches)
                         if f.get("first_latency_ms") is not None and r.steady_latency]
            worst = max(latencies, key=abs) if latencies else None
            print_(f"-- START {fmt(med(f['clicked_after_s'] for f in launches), 2)} s after "
                   f"launch: first beat's latency minus the steady one median "
                   f"{fmt(med(latencies), 3)} ms, worst {fmt(worst, 3)} ms; beats heard "
                   f"{fmt(med(f.get('onsets') for f in launches), 0)} of "
                   f"{fmt(med(f.get('beeps') for f in launches), 0)}; errors: "
                   f"{[f['error'] for f in launches if 'error' in f]}")
    if mine and reference:
        print_("")
        print_("== largest inter-onset error, reference / zarvento")
        for tempo in TEMPOS:
            a = summarise(reference, tempo)["ioi_max"]
            b = summarise(mine, tempo)["ioi_max"]
            if a is None or b is None:
                ratio = "n/a"
            elif b < 0.5:
                ratio = f"> {a / 0.5:.0f} (zarvento {b:.2f} frames)"
            else:
                ratio = f"{a / b:.0f}"
            print_(f"   {tempo:4d} beats per minute: {fmt(ms(a), 3)} ms / {fmt(ms(b), 4)} ms = "
                   f"{ratio}")


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--binary", default=os.path.join(here, "..", "..", "build", "zarvento"))
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--beats", type=int, default=200, help="beats at each tempo")
    parser.add_argument("--drift-minutes", type=float, default=10,
                        help="how long to beat at 100 beats per minute")
    parser.add_argument("--quick", action="store_true",
                        help="40 beats, 1 minute at 100, one run: to try the benchmark out")
    parser.add_argument("--serial", action="store_true",
                        help="one program at a time (by default the reference runs beside)")
    parser.add_argument("--together", action="store_true",
                        help="all runs at once (by default one after the other)")
    parser.add_argument("--keep", action="store_true", help="keep each run's folder and logs")
    parser.add_argument("--server", choices=("pulseaudio", "pipewire"), default="pulseaudio",
                        help="the sound server each run starts")
    parser.add_argument("--quantum", type=int, default=Session.pipewire_quantum,
                        help="PipeWire's fixed quantum in frames (0: as its streams ask)")
    parser.add_argument("--load", action="store_true",
                        help="stress-ng --cpu 0 beside: every core busy")
    parser.add_argument("--pulse-protocol", action="store_true",
                        help="the program plays through PipeWire's PulseAudio service, not "
                             "its own PipeWire stream (ZARVENTO_PULSE_PROTOCOL=1)")
    parser.add_argument("--no-untraced", action="store_true",
                        help="skip the untraced CPU run (cost.py measures the cost)")
    args = parser.parse_args()
    if args.pulse_protocol:
        os.environ["ZARVENTO_PULSE_PROTOCOL"] = "1"  # the sessions pass it on to the program
    Session.sound_server_to_start = args.server
    Session.pipewire_quantum = args.quantum or None
    Run.untraced_too = not args.no_untraced
    if args.quick:
        args.beats, args.drift_minutes, args.runs = 40, 1, 1
    if not os.access(args.binary, os.X_OK):
        sys.exit(f"no program at {args.binary}: build it first (make, or cmake and ninja)")

    def log(text):
        print(time.strftime("%H:%M:%S"), text, file=sys.stderr, flush=True)

    if args.load:
        log(f"stress-ng --cpu 0 beside ({os.cpu_count()} cores)")
    with every_core_busy(args.load):
        mine, reference = measure(args, log)
    for r in mine + reference:
        if r.stderr.strip():
            log(f"program said: {r.stderr.strip()}")
    print(f"sound server: {args.server}"
          + (f", quantum {args.quantum or 'free'}" if args.server == "pipewire" else "")
          + (", every core busy (stress-ng --cpu 0)" if args.load else ", no load added"))
    report(mine, reference)


def measure(args, log):
    mine, reference = [], []
    if args.together:
        # Every run at once: a third of the time, on a machine shared by them.
        log(f"{args.runs} runs at once")
        runs = [(Run(args.binary, False, args.beats, args.drift_minutes, True, args.keep, log),
                 Run(args.binary, True, args.beats, args.drift_minutes, False, args.keep, log))
                for _ in range(args.runs)]
        with ThreadPoolExecutor(2 * args.runs) as pool:
            futures = [(pool.submit(a.go), pool.submit(b.go)) for a, b in runs]
            for a, b in futures:
                mine.append(a.result())
                reference.append(b.result())
    for n in range(0 if args.together else args.runs):
        log(f"run {n + 1} of {args.runs}")
        ours = Run(args.binary, False, args.beats, args.drift_minutes, True, args.keep, log)
        naive = Run(args.binary, True, args.beats, args.drift_minutes, False, args.keep, log)
        if args.serial:
            mine.append(ours.go())
            reference.append(naive.go())
        else:
            with ThreadPoolExecutor(2) as pool:
                a, b = pool.submit(ours.go), pool.submit(naive.go)
                mine.append(a.result())
                reference.append(b.result())
    return mine, reference


if __name__ == "__main__":
    main()
