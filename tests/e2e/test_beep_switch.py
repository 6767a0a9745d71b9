#!/usr/bin/env python3
"""Zarvento itself: clicking " [Bip] " silences the beat while the arm goes
on swinging; clicking it again brings the beeps back."""

import time
import unittest

import e2ekit
from e2ekit import Session
from zarvento_ui import BEEP_SWITCH, START, arm_side, collapse

# A beep already on its way when the switch is clicked, or due while the
# click is on its way to a busy program, may still sound.
IN_FLIGHT = 0.6


def watch_arm(session, seconds):
    """The arm's changes of side seen in screenshots over `seconds`."""
    sides = []
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        sides.append(arm_side(session.screenshot()))
        time.sleep(0.05)
    return collapse(sides)


class BeepSwitchTest(unittest.TestCase):
    def test_switch_silences_the_beeps_and_not_the_arm(self):
        with Session(e2ekit.BINARY, sound=True) as s:
            started = s.audio_now()
            s.click(*START)
            time.sleep(1.5)
            self.assertGreaterEqual(len(s.onsets(since=started)), 2, "it beeps at first")

            s.click(*BEEP_SWITCH)
            silenced = s.audio_now()
            changes = watch_arm(s, 3.0)
            self.assertEqual(s.onsets(since=silenced + IN_FLIGHT), [])
            self.assertGreaterEqual(len(changes) - 1, 3, changes)
            self.assertNotIn(None, changes)

            s.click(*BEEP_SWITCH)
            back = s.audio_now()
            time.sleep(1.5)
            self.assertGreaterEqual(len(s.onsets(since=back)), 2, "the beeps are back")


if __name__ == "__main__":
    e2ekit.main()
