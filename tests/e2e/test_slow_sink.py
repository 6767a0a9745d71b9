#!/usr/bin/env python3
"""On a sink that holds about 170 ms, as a Bluetooth headset does, the beat
stays even and the arm swings when its beep is heard, not when it was
written; moved there while beating, the beat goes on and settles again."""

import time
import unittest

import e2ekit
from e2ekit import assert_even_beat, median
from pipe_sink import WithPipeSink
from zarvento_ui import START, STOP

NS = 1_000_000_000


class OnSlowSink(WithPipeSink, e2ekit.Session):
    def __init__(self):
        super().__init__(e2ekit.BINARY, sound=True)

    def program_env(self):
        # The trace says when each beat's arm was put on the screen.
        env = super().program_env()
        env["ZARVENTO_TRACE"] = self._path("trace.txt")
        return env

    def arms_shown(self):
        """Monotonic ns at which each beat's arm was presented."""
        times = []
        with open(self._path("trace.txt")) as f:
            for line in f:
                if line.startswith("present ") and "due=none" not in line:
                    times.append(int(line.split("t=")[1].split()[0]))
        return times


class OnNullSink(OnSlowSink):
    pipe_sink_default = False


class SlowSinkTest(unittest.TestCase):
    def assert_even(self, beeps):
        self.assertGreaterEqual(len(beeps), 5, beeps)
        assert_even_beat(self, beeps)

    def assert_arm_with_sound(self, s, beeps):
        """Each beep heard (recording seconds) against the arm presented
        nearest to it: within 30 ms, for most of them."""
        sink = s.pipe_sink
        heard = [sink.time_of(round(t * e2ekit.RATE)) for t in beeps]
        arms = s.arms_shown()
        offsets = [min((a - h for a in arms), key=abs) / 1e6 for h in heard]
        self.assertLessEqual(abs(median(offsets)), 30, offsets)
        self.assertGreaterEqual(sum(1 for o in offsets if abs(o) <= 30), len(offsets) - 1,
                                offsets)

    def test_the_beat_is_even_and_the_arm_shown_when_the_beep_is_heard(self):
        with OnSlowSink() as s:
            sink = s.pipe_sink
            s.click(*START)
            time.sleep(2.0)
            # The sink is as slow as a headset's (the session made it so).
            self.assertGreater(sink.latency_reported(), 0.1)
            time.sleep(3.0)
            s.click(*STOP)
            time.sleep(0.8)
            beeps = sink.onsets()
            self.assert_even(beeps)
            self.assert_arm_with_sound(s, beeps)
            self.assertEqual(s.onsets(), [], "nothing on the null sink")

    def test_moved_to_the_slow_sink_while_beating_the_beat_goes_on_and_settles(self):
        with OnNullSink() as s:
            sink = s.pipe_sink
            s.click(*START)
            time.sleep(2.5)
            before = s.onsets()
            s.move_to(sink.name)
            moved = sink.now()
            time.sleep(6.0)
            s.click(*STOP)
            time.sleep(0.8)
            self.assertGreaterEqual(len(before), 2, before)
            # From two seconds after the move: settled on the new sink.
            settled = sink.onsets(since=moved + 2.0)
            self.assert_even(settled)
            self.assert_arm_with_sound(s, settled)


if __name__ == "__main__":
    e2ekit.main()
