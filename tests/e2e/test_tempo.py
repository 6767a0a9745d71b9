#!/usr/bin/env python3
"""Zarvento itself: one step up of the tempo, by the up arrow or by the Up
key (the tempo control has the keyboard focus at start-up), makes the beat
101 per minute: beeps 594 ms apart."""

import time
import unittest

import e2ekit
from e2ekit import Session, intervals, median
from zarvento_ui import START, TEMPO_UP


class TempoTest(unittest.TestCase):
    def beat_after(self, step):
        with Session(e2ekit.BINARY, sound=True) as s:
            step(s)
            started = s.audio_now()
            s.click(*START)
            time.sleep(4.0)
            beeps = s.onsets(since=started)
            self.assertGreaterEqual(len(beeps), 5, beeps)
            return median(intervals(beeps))

    def test_one_step_up_makes_the_beat_594_ms(self):
        steps = {
            "up arrow clicked": lambda s: s.click(*TEMPO_UP),
            "Up key": lambda s: s.key("Up"),
        }
        for name, step in steps.items():
            with self.subTest(step=name):
                self.assertAlmostEqual(self.beat_after(step), 0.594, delta=0.002)


if __name__ == "__main__":
    e2ekit.main()
