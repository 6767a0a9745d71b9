#!/usr/bin/env python3
"""Zarvento itself: START makes the arm swing and beep once per beat, 600 ms
apart at the start-up tempo; STOP halts the beeps and leaves the arm."""

import time
import unittest

import e2ekit
from e2ekit import Session, intervals, median
from zarvento_ui import START, STOP, arm_side, collapse


class BeatTest(unittest.TestCase):
    def test_start_swings_the_arm_and_beeps_every_600_ms_until_stop(self):
        with Session(e2ekit.BINARY, sound=True) as s:
            self.assertIsNone(arm_side(s.screenshot()), "no arm before START")

            started = s.audio_now()
            s.click(*START)
            sides = []
            end = time.monotonic() + 4.5
            while time.monotonic() < end:
                sides.append(arm_side(s.screenshot()))
                time.sleep(0.05)
            self.assertNotIn("both", sides)
            changes = collapse([None] + sides)
            self.assertEqual(changes[:3], [None, "right", "left"], changes)
            # About seven beats, each one moving the arm to the other side.
            self.assertGreaterEqual(len(changes) - 1, 5, changes)
            self.assertNotIn(None, changes[1:])

            beeps = s.onsets(since=started)
            self.assertGreaterEqual(len(beeps), 6, beeps)
            # The first beat comes one period after START (plus the stream's
            # fixed delay and the click's way through the X server).
            self.assertGreater(beeps[0] - started, 0.6)
            self.assertLess(beeps[0] - started, 0.8)
            self.assertAlmostEqual(median(intervals(beeps)), 0.600, delta=0.002)
            # Each beep is written into the stream at its due time, so the
            # recording (on the sound server's own clock) has them a whole
            # period of frames apart: 28,800 at 48 kHz, give or take a frame
            # for the sink's clock being a few parts per million off. One
            # pair may be spoilt by the machine stalling the program.
            frames = [round(d * e2ekit.RATE) for d in intervals(beeps)]
            off = [f for f in frames if abs(f - 28800) > 2]
            self.assertLessEqual(len(off), 1, frames)

            s.click(*STOP)
            stopped = s.audio_now()
            arm = arm_side(s.screenshot())
            time.sleep(1.5)
            # A beep already on its way may still sound just after the click.
            self.assertEqual(s.onsets(since=stopped + 0.3), [])
            self.assertEqual(arm_side(s.screenshot()), arm, "the arm stays where it was")


if __name__ == "__main__":
    e2ekit.main()
