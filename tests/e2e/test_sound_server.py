#!/usr/bin/env python3
"""Whatever the sound server does, the window is there at once and the arm
swings at the beat: a server that hangs (stopped with SIGSTOP) at start or
while beating holds up nothing, and the sound is back once it goes on; with
no server at all, one line on standard error however long it runs."""

import time
import unittest

import e2ekit
from e2ekit import Session, wait_until
from test_beat import program_streams
from zarvento_ui import START, STOP, arm_side, collapse

LOST = "zarvento: audio device lost; running silently until it is back\n"
BACK = "zarvento: audio device back\n"
NOT_ANSWERING = "zarvento: no audio device: the sound server does not answer; running silently\n"


def arm_changes(s, seconds):
    """The sides the arm was seen on over `seconds`, runs merged."""
    sides = []
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        sides.append(arm_side(s.screenshot()))
        time.sleep(0.05)
    return collapse(sides)


class SoundServerTest(unittest.TestCase):
    def assert_swinging(self, s, seconds=3.0):
        # A beat every 600 ms: at least every other one seen, on a busy machine.
        changes = arm_changes(s, seconds)
        self.assertNotIn("both", changes)
        self.assertGreaterEqual(len(changes), int(seconds / 0.6) // 2 + 1, changes)

    def test_a_server_stopped_at_start_holds_up_neither_the_window_nor_the_beat(self):
        # The session waits a few seconds at most for the window and its first frame.
        with Session(e2ekit.BINARY, sound=True, sound_paused=True, shared_memory=False) as s:
            s.click(*START)
            self.assert_swinging(s)
            wait_until(lambda: NOT_ANSWERING in s.program_stderr(), 10,
                       what="the line about the sound server")
            s.resume_sound_server()
            wait_until(lambda: BACK in s.program_stderr(), 15, what="the sound back")
            back = s.audio_now()
            time.sleep(2.0)
            self.assertGreaterEqual(len(s.onsets(since=back)), 2)
            self.assertEqual(s.program_stderr(), NOT_ANSWERING + BACK)

    def test_a_server_stopped_while_beating_holds_up_nothing_and_the_sound_comes_back(self):
        with Session(e2ekit.BINARY, sound=True, shared_memory=False) as s:
            self.check_stopped_while_beating(s)

    def test_the_same_with_pipewire_stopped_under_its_own_stream(self):
        # Every PipeWire process stops: the daemon, its session manager and
        # its PulseAudio service. The graph held at 1024 frames as in the
        # beat test, for the recording.
        with Session(e2ekit.BINARY, sound=True, sound_server="pipewire", quantum=1024,
                     native_recording=True) as s:
            on_its_own = lambda: program_streams(s) == ["native"]  # noqa: E731
            wait_until(on_its_own, 10, what="the program's own PipeWire stream")
            self.check_stopped_while_beating(s)
            wait_until(on_its_own, 10, what="the program back on its own stream alone")

    def check_stopped_while_beating(self, s):
        s.click(*START)
        time.sleep(1.5)
        s.pause_sound_server()
        self.assert_swinging(s, 4.0)
        wait_until(lambda: LOST in s.program_stderr(), 15, what="the loss said")
        self.assert_swinging(s)
        s.resume_sound_server()
        wait_until(lambda: BACK in s.program_stderr(), 15, what="the sound back")
        back = s.audio_now()
        time.sleep(2.0)
        self.assertGreaterEqual(len(s.onsets(since=back)), 2)
        s.click(*STOP)
        time.sleep(1.0)
        arm = arm_side(s.screenshot())
        time.sleep(1.0)
        self.assertEqual(arm_side(s.screenshot()), arm, "STOP still stops the arm")
        self.assertEqual(s.program_stderr(), LOST + BACK)

    def test_no_server_at_all_says_one_line_however_often_it_retries(self):
        env = {"SDL_AUDIODRIVER": "", "PULSE_SERVER": "unix:/nonexistent/zarvento-e2e"}
        with Session(e2ekit.BINARY, env=env) as s:
            s.click(*START)
            self.assert_swinging(s, 6.0)  # three retries
            said = s.program_stderr()
            self.assertEqual(said.count("\n"), 1, said)
            self.assertTrue(said.startswith("zarvento: no audio device: "), said)


if __name__ == "__main__":
    e2ekit.main()
