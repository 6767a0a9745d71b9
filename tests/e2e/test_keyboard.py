#!/usr/bin/env python3
"""Zarvento itself with the keyboard alone, through the X server's keys:
Space starts the beat (the arm swings, beeps sound) and Space stops it;
Tab reaches STOP, a dotted frame shows it, and Enter there stops the beat."""

import time
import unittest

import e2ekit
from e2ekit import Session, wait_until
from zarvento_ui import arm_side

# STOP's label is at (16, 308) in the window: its focus frame, one pixel
# around it, has a dot at its top-left corner.
STOP_FRAME_TOP_LEFT = (15, 307)


class KeyboardTest(unittest.TestCase):
    def assert_beeps_stop(self, s):
        stopped = s.audio_now()
        time.sleep(1.5)
        # A beep already on its way may still sound just after the key.
        self.assertEqual(s.onsets(since=stopped + 0.3), [])

    def test_space_starts_and_stops_the_beat(self):
        with Session(e2ekit.BINARY, sound=True) as s:
            started = s.audio_now()
            s.key("space")
            wait_until(lambda: arm_side(s.screenshot()) is not None, 10, what="the first beat")
            wait_until(lambda: len(s.onsets(since=started)) >= 3, 10, what="three beeps")
            s.key("space")
            self.assert_beeps_stop(s)

    def test_tab_to_stop_shows_the_frame_and_enter_runs_it(self):
        with Session(e2ekit.BINARY, sound=True) as s:
            plain = s.screenshot().pixel(*STOP_FRAME_TOP_LEFT)
            started = s.audio_now()
            s.key("space")
            wait_until(lambda: len(s.onsets(since=started)) >= 2, 10, what="two beeps")
            # From the tempo: [Bip], START, STOP.
            s.key("Tab", repeat=3)
            inverted = tuple(255 - c for c in plain)
            wait_until(lambda: s.screenshot().pixel(*STOP_FRAME_TOP_LEFT) == inverted, 10,
                       what="the focus frame around STOP")
            s.key("Return")
            self.assert_beeps_stop(s)
            # The mouse takes the frame away.
            s.click(80, 100)
            wait_until(lambda: s.screenshot().pixel(*STOP_FRAME_TOP_LEFT) == plain, 10,
                       what="the frame to go")


if __name__ == "__main__":
    e2ekit.main()
