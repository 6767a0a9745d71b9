"""What the timing benchmark computes from a run: the program's trace, the
recording of the sink and the times the recorder's data arrived (parec on
PulseAudio, pw-record on PipeWire).

Clocks. The trace is in steady-clock nanoseconds (CLOCK_MONOTONIC), like the
benchmark's own time.monotonic_ns(). The recording is on the sound server's
sample clock; its frames are put on the steady clock by the times the
recorder's data arrived: the null sink renders a block of frames when the first of them
is due, and its monitor hands the block to the recorder at once, so the earliest
arrivals relative to their frame numbers (a lower envelope) follow the line
"steady time at which recording frame r is played". A straight-line fit to
that envelope over a stretch of steady beating gives both the moment each
onset was played and the sink's true rate against the steady clock (which
is not exactly 48 kHz: the null sink's clock is made of rounded microseconds).
The envelope sits a little after the true play time (the sink's timer and
the recorder's wake-up), by a few tens of microseconds on PulseAudio; on
PipeWire the recorder's path adds about three quanta.

Onsets. The recording is a digital copy of what was mixed (no resampling, no
dither), so silence is exactly zero: an onset after silence is its first
non-zero sample. Beeps that overlap the tail of the previous one (at 999
beats per minute) are found by matching the first 5 ms of an isolated beep,
by least squares, around where they should be.
"""

import math
import statistics

RATE = 48000
NS = 1_000_000_000


# ---- the trace -------------------------------------------------------------

def _fields(line):
    out = {}
    for item in line.split()[1:]:
        key, _, value = item.partition("=")
        out[key] = value
    return out


def _int_or_none(text):
    return None if text in (None, "", "none", "-1") else int(text)


class Trace:
    def __init__(self, text):
        self.callbacks = []  # (t, first frame, frames)
        self.beeps = []      # dicts: due (ns or None), call, frame, latency
        self.sleeps = []     # t
        self.audio_wakes = []
        self.wakes = []      # (deadline, woke)
        self.presents = []   # (t, due or None)
        self.readings = []   # (t, frame heard): the stream's timing readings
        self.latencies = []  # (t, ms): the stream's latency rose to this
        self.moves = []      # t: the server moved the stream to another sink
        for line in text.splitlines():
            kind = line.split(" ", 1)[0]
            f = _fields(line)
            try:
                if kind == "callback":
                    self.callbacks.append((int(f["t"]), int(f["frame"]), int(f["frames"])))
                elif kind == "beep":
                    self.beeps.append(dict(due=_int_or_none(f.get("due")), call=int(f["call"]),
                                           frame=int(f["frame"]),
                                           latency=_int_or_none(f.get("latency"))))
                elif kind == "audio":
                    (self.sleeps if line.startswith("audio sleep") else
                     self.audio_wakes).append(int(f["t"]))
                elif kind == "wake":
                    self.wakes.append((int(f["deadline"]), int(f["woke"])))
                elif kind == "reading":
                    self.readings.append((int(f["t"]), float(f["heard"])))
                elif kind == "latency":
                    self.latencies.append((int(f["t"]), int(f["latency"])))
                elif kind == "moved":
                    self.moves.append(int(f["t"]))
                elif kind == "present":
                    self.presents.append((int(f["t"]), _int_or_none(f.get("due"))))
            except (KeyError, ValueError):
                pass  # a line cut short when the program was ended


# ---- small statistics ------------------------------------------------------

def percentile(values, p):
    ordered = sorted(values)
    if not ordered:
        return None
    k = (len(ordered) - 1) * p / 100
    lo, hi = math.floor(k), math.ceil(k)
    return ordered[lo] + (ordered[hi] - ordered[lo]) * (k - lo)


def fit_line(xs, ys):
    """Least squares y = a + b x; returns (a, b)."""
    n = len(xs)
    mx = sum(xs) / n
    my = sum(ys) / n
    sxx = sum((x - mx) ** 2 for x in xs)
    b = sum((x - mx) * (y - my) for x, y in zip(xs, ys)) / sxx if sxx else 0.0
    return my - b * mx, b


def reading_scatter(readings, window_ns=5 * NS):
    """Residuals (frames) of timing readings (t, frame heard) about one
    straight line per `window_ns`: how far a clock fitted to them moves."""
    residuals = []
    start = 0
    while start < len(readings):
        end = start
        while end < len(readings) and readings[end][0] < readings[start][0] + window_ns:
            end += 1
        chunk = readings[start:end]
        if len(chunk) >= 10:
            a, b = fit_line([t for t, _ in chunk], [f for _, f in chunk])
            residuals += [f - (a + b * t) for t, f in chunk]
        start = end
    return residuals


# ---- the recording on the steady clock -------------------------------------

class RecordingClock:
    """Steady time at which recording frame r was played, over [t0, t1]."""

    def __init__(self, reads, t0, t1, window_ns=NS, slope=None):
        bursts, previous = [], None
        for t, before, n in reads:
            # Reads close behind another carry the rest of the same block.
            if previous is None or t - previous > 2_000_000:
                bursts.append((t, before))
            previous = t
        points = [(t, r) for t, r in bursts if t0 <= t <= t1]
        if len(points) < 10:
            raise ValueError("too few recorder reads to put the recording on the clock")
        if slope is not None:
            # A stretch too short to fit a rate to: the rate found elsewhere,
            # and the envelope's lowest point.
            self.b = slope
            self.a = min(t - slope * r for t, r in points)
            self.residual_us = [0.0]
            return
        xs, ys = [], []
        i = 0
        while i < len(points):
            j = i
            while j < len(points) and points[j][0] < points[i][0] + window_ns:
                j += 1
            t, r = min(points[i:j], key=lambda p: p[0] - p[1] * NS / RATE)
            xs.append(r)
            ys.append(t)
            i = j
        self.a, self.b = fit_line(xs, ys)  # t = a + b r
        # A rewind of the sink (the stream resuming or ending) leaves a step
        # in the envelope: points more than 1 ms off the first fit go.
        kept = [(x, y) for x, y in zip(xs, ys) if abs(y - (self.a + self.b * x)) < 1_000_000]
        if len(kept) >= 3:
            self.a, self.b = fit_line([x for x, _ in kept], [y for _, y in kept])
        self.residual_us = [(y - (self.a + self.b * x)) / 1000 for x, y in kept or zip(xs, ys)]

    def time_of(self, frame):
        return self.a + self.b * frame

    def frames_per_second(self):
        return NS / self.b

    def ppm(self):
        return (self.frames_per_second() / RATE - 1) * 1e6


class SteadyRateClock(RecordingClock):
    """A recording taken out at exactly RATE frames a second from `t0` on
    the steady clock (the pipe sink's reader, tests/e2e/pipe_sink.py)."""

    def __init__(self, t0):
        self.a = t0
        self.b = NS / RATE
        self.residual_us = [0.0]


def callback_rate_ppm(callbacks, t0, t1, window=64):
    """The device's rate against the steady clock as the callbacks show it:
    a line fitted to the earliest callback of each `window`, in ppm."""
    inside = [c for c in callbacks if t0 <= c[0] <= t1]
    if len(inside) < 4 * window:
        return None
    xs, ys = [], []
    for i in range(window, len(inside), window // 4):
        t, f, _ = min(inside[i - window:i], key=lambda c: c[0] - c[1] * NS / RATE)
        xs.append(f)
        ys.append(t)
    a, b = fit_line(xs, ys)
    return (NS / b / RATE - 1) * 1e6


# ---- onsets ----------------------------------------------------------------

UNDERRUN_SHADOW_NS = 3 * NS  # how long after an under-run its beats are set apart
QUIET = 4800         # frames of exact silence before an isolated onset (100 ms)
TEMPLATE = 240       # frames of an isolated beep matched elsewhere (5 ms)


def isolated_onsets(samples, start=0, end=None):
    end = len(samples) if end is None else end
    onsets, last = [], None
    for i in range(start, end):
        if samples[i] != 0:
            if last is None or i - last > QUIET:
                if last is not None or i - start > QUIET:
                    onsets.append(i)
            last = i
    return onsets


def _ssd(samples, at, template):
    if at < 0 or at + len(template) > len(samples):
        return float("inf")
    total = 0
    for k, v in enumerate(template):
        d = samples[at + k] - v
        total += d * d
    return total


def refine(samples, guess, template, reach):
    """The offset near `guess` where the template fits best, and how badly
    (sum of squared differences relative to the template's energy)."""
    energy = sum(v * v for v in template) or 1
    # Nearly always the beep is exactly where its frame says: look there
    # first, then in widening circles.
    for near in sorted({min(1, reach), min(8, reach), min(480, reach), reach}):
        best = min(range(guess - near, guess + near + 1),
                   key=lambda at: _ssd(samples, at, template))
        badness = _ssd(samples, best, template) / energy
        if badness < 0.05:
            break
    return best, badness


# ---- one stretch of beating ------------------------------------------------

def beat_segment(trace, reads, samples, t_start, t_stop, interval_ms, slope=None, clock=None):
    """Figures for the beats due in [t_start, t_stop]; `slope`: the
    recording's nanoseconds per frame, for a stretch too short to find it;
    `clock`: the recording's clock, when it is known (else it is found from
    the recorder's `reads`)."""
    beeps = [b for b in trace.beeps if b["due"] is not None and t_start < b["due"] <= t_stop]
    out = {"beeps": len(beeps)}
    if len(beeps) < 3:
        out["error"] = "fewer than 3 beeps in the trace"
        return out
    interval_ns = interval_ms * 1_000_000
    dues = [b["due"] for b in beeps]
    steps = [round((b - a) / interval_ns) for a, b in zip(dues, dues[1:])]
    out["interval_ms_seen"] = statistics.median(dues[i + 1] - dues[i]
                                                for i in range(len(dues) - 1)) / 1e6
    expected = round((dues[-1] - dues[0]) / interval_ns) + 1
    out["skipped_ticks"] = expected - len(beeps)

    # The sink's timeline in the recording moves when the stream resumes
    # (the server rewinds), and again soon after STOP.
    if clock is None:
        clock = RecordingClock(reads, t_start + 300_000_000, t_stop + NS // 2, slope=slope)
    # Where the stream's frames are in the recording: the first beep's onset.
    first_guess = int(round((beeps[0]["due"] + 30e6 - clock.a) / clock.b))
    first = isolated_onsets(samples, max(0, first_guess - RATE // 2), first_guess + RATE // 2)
    if not first:
        out["error"] = "no onset for the first beep"
        return out
    offset = first[0] - beeps[0]["frame"]  # recording frame - stream frame
    template = list(samples[first[0]:first[0] + TEMPLATE])

    onsets, missing, shifts, shifted_at = [], 0, 0, []
    reach = RATE * interval_ms // 2000  # half an interval
    for b in beeps:
        guess = b["frame"] + offset
        at, badness = refine(samples, guess, template, reach)
        if badness > 0.2:
            missing += 1
            continue
        if at != guess:
            shifts += 1  # the stream moved under the recording: an under-run
            shifted_at.append(b["due"])
            offset = at - b["frame"]
        onsets.append((b, at))
    out["missing"] = missing + max(0, out["skipped_ticks"])
    out["stream_shifts"] = shifts

    fps = clock.frames_per_second()
    out["device_ppm"] = clock.ppm()
    out["ns_per_frame"] = clock.b
    out["callback_ppm"] = callback_rate_ppm(trace.callbacks, t_start + NS, t_stop)
    frames_per_interval = interval_ms / 1000 * fps
    errors, errors_nominal, errors_clean, errors_settled = [], [], [], []
    # Beats due before the stream's first timing reading after START are
    # placed by the clock from before it was corked.
    readings = [t for t, _ in trace.readings if t_start < t <= t_stop]
    first_reading = readings[0] if readings else None
    for (b0, r0), (b1, r1) in zip(onsets, onsets[1:]):
        k = round((b1["due"] - b0["due"]) / interval_ns)
        if k != 1:
            continue
        errors.append(r1 - r0 - frames_per_interval)
        errors_nominal.append(r1 - r0 - interval_ms * RATE // 1000)
        # An under-run moves the stream; the placement needs a few seconds
        # to find it again.
        if not any(0 <= b1["due"] - t < UNDERRUN_SHADOW_NS for t in shifted_at):
            errors_clean.append(errors[-1])
        if first_reading is not None and b0["due"] >= first_reading:
            errors_settled.append(errors[-1])
    if errors_clean:
        out["ioi_max_clean_frames"] = max(abs(e) for e in errors_clean)
    if errors_settled:
        out["ioi_max_settled_frames"] = max(abs(e) for e in errors_settled)
    if first_reading is not None:
        out["first_reading_s"] = (first_reading - t_start) / NS
        out["placed_before_reading"] = sum(1 for b, _ in onsets if b["due"] < first_reading)
    out["ioi_errors_frames"] = errors
    if errors:
        out["ioi_mean_frames"] = statistics.fmean(errors)
        out["ioi_std_frames"] = statistics.pstdev(errors)
        out["ioi_max_frames"] = max(abs(e) for e in errors)
        out["ioi_max_nominal_frames"] = max(abs(e) for e in errors_nominal)
    (bf, rf), (bl, rl) = onsets[0], onsets[-1]
    n_intervals = round((bl["due"] - bf["due"]) / interval_ns)
    out["drift_frames"] = rl - rf - n_intervals * frames_per_interval
    out["span_s"] = (bl["due"] - bf["due"]) / 1e9

    latencies = [(clock.time_of(r) - b["due"]) / 1e6 for b, r in onsets]
    out["latency_ms"] = latencies
    # Against the program's own reckoning: each beep placed to be heard its
    # latency (in the trace, stream frames) after its due time.
    out["placement_error_ms"] = [lat - b["latency"] / RATE * 1000
                                 for (b, _), lat in zip(onsets, latencies)
                                 if b["latency"] is not None]
    out["first_latency_ms"] = latencies[0]
    sound_of = {b["due"]: clock.time_of(r) for b, r in onsets}
    offsets = [(t - sound_of[due]) / 1e6 for t, due in trace.presents
               if due is not None and due in sound_of]
    out["present_offsets_ms"] = offsets
    # STOP shows the arm at once; a beep already written is heard after it.
    out["present_offsets_before_stop_ms"] = [(t - sound_of[due]) / 1e6
                                             for t, due in trace.presents
                                             if due in sound_of and t <= t_stop]
    late = [(woke - deadline) / 1e6 for deadline, woke in trace.wakes
            if t_start < deadline <= t_stop]
    out["wake_lateness_ms"] = late
    scatter = reading_scatter([r for r in trace.readings if t_start < r[0] <= t_stop])
    if scatter:
        out["reading_std_frames"] = statistics.pstdev(scatter)
        out["reading_max_frames"] = max(abs(v) for v in scatter)
    out["onsets"] = len(onsets)
    out["envelope_residual_us"] = max(abs(v) for v in clock.residual_us)
    return out


def count_underruns(log_text):
    """PulseAudio's own word, at debug level, for a playback stream that ran
    dry ("Underrun of", "Implicit underrun of"); "end of underrun" is the
    same event ending."""
    n = 0
    for line in log_text.splitlines():
        low = line.lower()
        if "underrun" in low and "end of underrun" not in low and "'" in line:
            n += 1
    return n


def count_overruns(log_text):
    return sum(1 for line in log_text.splitlines() if "overrun" in line.lower())
