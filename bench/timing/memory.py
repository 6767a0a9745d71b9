#!/usr/bin/env python3
"""Where the program's resident memory goes: the program on an X server and
sound server of its own, beating for a while at 100 beats per minute, then
its peak (VmHWM), its resident memory now split into anonymous, file-backed
and shared (smaps_rollup), and the mappings that hold the most. Medians
over the runs. Figures to read, never asserted.

    python3 bench/timing/memory.py [--binary build/zarvento] [--server pulseaudio|pipewire]
                                   [--pulse-protocol] [--runs 3] [--seconds 5] [--top 12]
                                   [--env NAME=VALUE ...]
"""

import argparse
import collections
import os
import statistics
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from session import peak_resident_kib  # noqa: E402

import e2ekit  # noqa: E402  (session put its folder on the path)

ZARVENTO_START = (39, 294)
ROLLUP_FIELDS = ("Rss", "Anonymous", "Shared_Clean", "Shared_Dirty", "Private_Clean",
                 "Private_Dirty")


def rollup(pid):
    figures = {}
    with open(f"/proc/{pid}/smaps_rollup") as f:
        for line in f:
            key, _, rest = line.partition(":")
            if key in ROLLUP_FIELDS:
                figures[key] = int(rest.split()[0])
    return figures


def mappings(pid):
    """Resident KiB per mapped name (anonymous ones as "[anon]")."""
    resident = collections.Counter()
    name = None
    with open(f"/proc/{pid}/smaps") as f:
        for line in f:
            fields = line.split()
            if "-" in fields[0] and len(fields) >= 5 and ":" not in fields[0]:
                name = os.path.basename(fields[5]) if len(fields) > 5 else "[anon]"
            elif fields[0] == "Rss:":
                resident[name] += int(fields[1])
    return resident


def one_run(binary, server, seconds, env):
    with e2ekit.Session(binary, sound=True, sound_server=server, recorded=False,
                        env={"ZARVENTO_TRACE": None, **env}) as s:
        pid = s.program.pid
        s.click(*ZARVENTO_START)
        time.sleep(seconds)
        return dict(peak=peak_resident_kib(pid), rollup=rollup(pid), threads=len(
            os.listdir(f"/proc/{pid}/task")), mappings=mappings(pid))


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--binary", default=os.path.join(here, "..", "..", "build", "zarvento"))
    parser.add_argument("--server", choices=("pulseaudio", "pipewire"), default="pipewire")
    parser.add_argument("--pulse-protocol", action="store_true",
                        help="through PipeWire's PulseAudio service (ZARVENTO_PULSE_PROTOCOL=1)")
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--seconds", type=float, default=5)
    parser.add_argument("--top", type=int, default=12)
    parser.add_argument("--env", action="append", default=[], metavar="NAME=VALUE",
                        help="a variable for the program, e.g. MALLOC_ARENA_MAX=1")
    args = parser.parse_args()
    if args.pulse_protocol:
        os.environ["ZARVENTO_PULSE_PROTOCOL"] = "1"  # the session passes it on to the program
    env = dict(item.split("=", 1) for item in args.env)
    runs = [one_run(args.binary, args.server, args.seconds, env) for _ in range(args.runs)]

    def med(values):
        return statistics.median(values)

    print(f"sound server: {args.server}{' (PulseAudio protocol)' if args.pulse_protocol else ''};"
          f" {len(runs)} runs, medians, MiB")
    peaks = ", ".join(f"{r['peak'] / 1024:.2f}" for r in runs)
    print(f"peak resident (VmHWM) {med(r['peak'] for r in runs) / 1024:.2f} (runs: {peaks}); "
          f"threads {med(r['threads'] for r in runs):.0f}")
    print("now: " + ", ".join(f"{k} {med(r['rollup'].get(k, 0) for r in runs) / 1024:.2f}"
                              for k in ROLLUP_FIELDS))
    names = collections.Counter()
    for r in runs:
        names.update(r["mappings"])
    for name, _ in names.most_common(args.top):
        print(f"   {med(r['mappings'].get(name, 0) for r in runs) / 1024:6.2f}  {name}")


if __name__ == "__main__":
    main()
