#!/usr/bin/env python3
"""Zarvento itself: holding the down arrow takes the tempo to 0, where the
beat pauses, silently and with no message box; 100 steps up from there give
the 600 ms beat again, so the tempo was exactly 0."""

import time
import unittest

import e2ekit
from e2ekit import Session, intervals, median
from zarvento_ui import START, TEMPO_DOWN, arm_side

# 100 steps: 400 ms before the first repeat, then one every 50 ms (5.35 s).
# Held twice as long: a busy machine may drop repeats, and the tempo stays
# at 0 once there.
HOLD = 12


class TempoZeroTest(unittest.TestCase):
    def test_tempo_0_pauses_the_beat(self):
        with Session(e2ekit.BINARY, sound=True) as s:
            main = int(s.wid)
            started = s.audio_now()
            s.click(*START)
            time.sleep(1.5)
            self.assertGreaterEqual(len(s.onsets(since=started)), 2, "it beats at first")

            s.hold(*TEMPO_DOWN, HOLD)
            released = s.audio_now()
            arm = arm_side(s.screenshot())
            time.sleep(1.5)
            self.assertEqual(s.onsets(since=released), [])
            self.assertEqual(arm_side(s.screenshot()), arm, "the arm rests")
            self.assertEqual(s.visible_windows(), [main], "no message box")

            s.key("Up", repeat=100)
            resumed = s.audio_now()
            time.sleep(3.5)
            beeps = s.onsets(since=resumed)
            self.assertGreaterEqual(len(beeps), 4, beeps)
            self.assertAlmostEqual(median(intervals(beeps)), 0.600, delta=0.002)


if __name__ == "__main__":
    e2ekit.main()
