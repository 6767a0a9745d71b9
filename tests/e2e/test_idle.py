#!/usr/bin/env python3
"""Stopped, Zarvento lets the machine sleep: a few seconds after the last
beep its sound stream is closed, the sound server holds no stream of it, and
no thread of the program wakes up; START opens the stream at once, the first
beat is heard one period later and the beats keep their intervals."""

import glob
import time
import unittest

import e2ekit
from e2ekit import Session, assert_even_beat
from zarvento_ui import START, STOP


def context_switches(pid):
    """Every thread's voluntary and involuntary context switches so far."""
    total = 0
    for status in glob.glob(f"/proc/{pid}/task/*/status"):
        try:
            with open(status) as f:
                for line in f:
                    name, _, value = line.partition(":")
                    if name in ("voluntary_ctxt_switches", "nonvoluntary_ctxt_switches"):
                        total += int(value)
        except FileNotFoundError:
            pass  # a thread that ended
    return total


def playback_streams(session):
    """The sound server's playback streams, whoever plays them."""
    return len(session.pactl("list", "short", "sink-inputs").splitlines())


class IdleTest(unittest.TestCase):
    def test_stopped_the_program_and_its_stream_rest_and_start_beats_on_time(self):
        with Session(e2ekit.BINARY, sound=True) as s:
            s.click(*START)
            time.sleep(1.5)
            self.assertEqual(playback_streams(s), 1)
            s.click(*STOP)
            # The stream closes 3 s after the last beep.
            time.sleep(4.5)
            before = context_switches(s.program.pid)
            time.sleep(3.0)
            self.assertEqual(context_switches(s.program.pid) - before, 0)
            self.assertEqual(playback_streams(s), 0)

            started = s.audio_now()
            s.click(*START)
            time.sleep(3.4)
            beeps = s.onsets(since=started)
            self.assertGreaterEqual(len(beeps), 4, beeps)
            # One period, the stream's fixed delay and the click's way
            # through the X server: not at once, and not a period late.
            self.assertGreater(beeps[0] - started, 0.55)
            self.assertLess(beeps[0] - started, 1.2)
            # The stream opened again keeps the beat as the first one did.
            assert_even_beat(self, beeps, uneven_allowed=0)


if __name__ == "__main__":
    e2ekit.main()
