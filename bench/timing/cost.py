#!/usr/bin/env python3
"""What keeping time costs the machine: Zarvento beside gtick (Debian's
metronome, an unrelated program), each on an X server and sound server of
its own, and a third desktop with no program as the baseline, all in the
same run.

For each phase (stopped, beating at 100, 240 and 999 beats per minute) it
reads /proc before and after: the CPU time of every thread of the program,
of the sound server (PulseAudio, or PipeWire's pipewire, wireplumber and
pipewire-pulse) and of the X server, and their context switches (each one
a wake-up). The sound server's figures are given above the baseline's. It
prints medians over the runs and the ratio of the totals (program + sound
server above the baseline + X server), and each program's peak resident
memory. Figures to read, never asserted.

    python3 bench/timing/cost.py [--binary build/zarvento] [--server pulseaudio|pipewire]
                                 [--runs 3] [--seconds 60]

Needs what the end-to-end tests need, and gtick.
"""

import argparse
import collections
import os
import statistics
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from session import CLOCK_TICKS, peak_resident_kib, threads  # noqa: E402

import e2ekit  # noqa: E402  (session put its folder on the path)

ZARVENTO_START, ZARVENTO_STOP = (39, 294), (38, 317)
ZARVENTO_TEMPO = 100  # at launch
# gtick 0.5.5's window: the speed field and the Start/Stop button.
GTICK_SPEED, GTICK_START = (368, 109), (212, 254)
TEMPOS = (100, 240, 999)


class Usage:
    """CPU seconds per minute and wake-ups per second of a set of processes
    over a stretch, per thread name."""

    def __init__(self, pids):
        self.pids = pids
        self.t0 = time.monotonic()
        self.before = {pid: threads(pid) for pid in pids}

    def stop(self):
        minutes = (time.monotonic() - self.t0) / 60
        cpu, wakeups = collections.Counter(), collections.Counter()
        for pid in self.pids:
            old = self.before[pid]
            for tid, (name, ticks, switches) in threads(pid).items():
                _, ticks0, switches0 = old.get(tid, (name, 0, 0))
                cpu[name] += (ticks - ticks0) / CLOCK_TICKS / minutes
                wakeups[name] += (switches - switches0) / (minutes * 60)
        return dict(cpu=dict(cpu), wakeups=dict(wakeups))


def total(figures):
    return sum(figures["cpu"].values()), sum(figures["wakeups"].values())


class Desktop:
    """A program (or none) on an X server and sound server of its own."""

    def __init__(self, name, binary, server):
        self.name = name
        self.session = e2ekit.Session(binary, sound=True, sound_server=server, recorded=False,
                                      env={"ZARVENTO_TRACE": None})

    def __enter__(self):
        self.session.__enter__()
        return self

    def __exit__(self, *exc):
        return self.session.__exit__(*exc)

    def parts(self):
        s = self.session
        xvfb = next(p.pid for n, p in s._processes if n == "xvfb")
        parts = {"sound server": s.sound_server_pids(), "X server": [xvfb]}
        if s.program:
            parts["program"] = [s.program.pid]
        return parts

    def xdotool(self, *argv, timeout=60):
        self.session.x("xdotool", *argv, timeout=timeout)


class Zarvento(Desktop):
    tempo = ZARVENTO_TEMPO

    def set_tempo(self, tempo):
        # With no window manager the keyboard follows the pointer: to the
        # window's corner, where nothing reacts.
        if tempo == self.tempo:
            return
        key = "Up" if tempo > self.tempo else "Down"
        self.xdotool("mousemove", "--window", self.session.wid, "1", "1", "key", "--repeat",
                     str(abs(tempo - self.tempo)), "--delay", "1", key)
        self.tempo = tempo

    def start(self):
        self.session.click(*ZARVENTO_START)

    def stop(self):
        self.session.click(*ZARVENTO_STOP)


class Gtick(Desktop):
    FASTEST = 250  # gtick's speed field goes no higher

    def set_tempo(self, tempo):
        tempo = min(tempo, self.FASTEST)
        x, y = GTICK_SPEED
        self.xdotool("mousemove", "--window", self.session.wid, str(x), str(y), "click",
                     "--repeat", "3", "1", "type", str(tempo))
        self.xdotool("key", "Return")

    def start(self):
        self.session.click(*GTICK_START)

    stop = start


def playing_streams(desktop):
    """The sound server's playback streams that are not corked."""
    text = desktop.session.pactl("list", "sink-inputs")
    return text.count("Corked: no")


def one_run(binary, server, seconds, log):
    phases = {}
    with Zarvento("zarvento", binary, server) as z, Gtick("gtick", "/usr/bin/gtick", server) as g, \
            Desktop("baseline", None, server) as base:
        desktops = (z, g, base)
        programs = (z, g)

        def measure(phase, length):
            usages = {d.name: {part: Usage(pids) for part, pids in d.parts().items()}
                      for d in desktops}
            time.sleep(length)
            phases[phase] = {name: {part: u.stop() for part, u in parts.items()}
                             for name, parts in usages.items()}
            phases[phase]["playing"] = {d.name: playing_streams(d) for d in programs}

        for d in programs:
            d.set_tempo(100)
        time.sleep(5)  # the stream goes to sleep 3 s after the program starts
        log("stopped")
        measure("stopped", seconds / 2)
        for tempo in TEMPOS:
            for d in programs:
                d.set_tempo(tempo)
            time.sleep(1)
            for d in programs:
                d.start()
            time.sleep(3)
            log(f"beating at {tempo}")
            measure(f"beating at {tempo}", seconds if tempo == 100 else seconds / 2)
            for d in programs:
                d.stop()
            time.sleep(1)
        time.sleep(5)
        log("stopped after beating")
        measure("stopped after beating", seconds / 2)
        phases["peak MiB"] = {d.name: peak_resident_kib(d.session.program.pid) / 1024
                              for d in programs}
    return phases


def med(values):
    values = [v for v in values if v is not None]
    return statistics.median(values) if values else None


def report(runs, server):
    print(f"sound server: {server}; {len(runs)} runs, medians; CPU in s per minute, "
          "wake-ups per second")
    print(f"gtick beats at {Gtick.FASTEST} (its fastest) where Zarvento beats faster")
    phases = ["stopped"] + [f"beating at {t}" for t in TEMPOS] + ["stopped after beating"]
    for phase in phases:
        print(f"-- {phase} (playing streams: "
              f"{[r[phase]['playing'] for r in runs]})")
        totals = {}
        for name in ("zarvento", "gtick"):
            def figure(part, runs=runs, name=name):
                cpu, wake = [], []
                for r in runs:
                    c, w = total(r[phase][name][part])
                    if part == "sound server":
                        bc, bw = total(r[phase]["baseline"]["sound server"])
                        c, w = c - bc, w - bw
                    cpu.append(c)
                    wake.append(w)
                return cpu, wake
            program, sound, x = figure("program"), figure("sound server"), figure("X server")
            run_totals = [p + s + xx for p, s, xx in zip(program[0], sound[0], x[0])]
            totals[name] = run_totals
            threads_cpu = collections.defaultdict(list)
            threads_wake = collections.defaultdict(list)
            for r in runs:
                for thread, v in r[phase][name]["program"]["cpu"].items():
                    threads_cpu[thread].append(v)
                for thread, v in r[phase][name]["program"]["wakeups"].items():
                    threads_wake[thread].append(v)
            per_thread = ", ".join(f"{t} {med(threads_cpu[t]):.3f} ({med(threads_wake[t]):.0f}/s)"
                                   for t in sorted(threads_cpu, key=lambda t: -med(threads_cpu[t])))
            print(f"   {name:8s} program {med(program[0]):.3f} ({med(program[1]):.0f}/s) "
                  f"[{per_thread}]")
            print(f"   {'':8s} sound server above baseline {med(sound[0]):.3f} "
                  f"({med(sound[1]):.0f}/s), X server {med(x[0]):.3f} ({med(x[1]):.0f}/s), "
                  f"total {med(run_totals):.3f}")
        base = [total(r[phase]["baseline"]["sound server"]) for r in runs]
        print(f"   baseline sound server {med(b[0] for b in base):.3f} "
              f"({med(b[1] for b in base):.0f}/s)")
        ratios = [z / g if g else None for z, g in zip(totals["zarvento"], totals["gtick"])]
        print(f"   total zarvento / gtick: {med(ratios):.2f} "
              f"(runs: {', '.join(f'{r:.2f}' for r in ratios if r is not None)})")
    for name in ("zarvento", "gtick"):
        print(f"-- peak resident memory {name}: {med(r['peak MiB'][name] for r in runs):.1f} MiB")


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--binary", default=os.path.join(here, "..", "..", "build", "zarvento"))
    parser.add_argument("--server", choices=("pulseaudio", "pipewire"), default="pulseaudio")
    parser.add_argument("--pulse-protocol", action="store_true",
                        help="the program plays through PipeWire's PulseAudio service, not "
                             "its own PipeWire stream (ZARVENTO_PULSE_PROTOCOL=1)")
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--seconds", type=float, default=60,
                        help="how long beating at 100 is measured (half that elsewhere)")
    args = parser.parse_args()
    if args.pulse_protocol:
        os.environ["ZARVENTO_PULSE_PROTOCOL"] = "1"  # the sessions pass it on to the program
    if not os.access(args.binary, os.X_OK):
        sys.exit(f"no program at {args.binary}: build it first")

    def log(text):
        print(time.strftime("%H:%M:%S"), text, file=sys.stderr, flush=True)

    runs = []
    for n in range(args.runs):
        log(f"run {n + 1} of {args.runs}")
        runs.append(one_run(args.binary, args.server, args.seconds, log))
    report(runs, args.server)


if __name__ == "__main__":
    main()
