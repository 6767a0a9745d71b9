#!/usr/bin/env python3
"""Standard error can never hurt Zarvento: started with it closed, or with
it a full pipe that nobody reads, and with no sound server (so that the
program and its libraries have things to say), the window appears, START
starts the beat, and the arm keeps going from side to side."""

import fcntl
import os
import select
import tempfile
import time
import unittest

import e2ekit
from e2ekit import Session, wait_until
from zarvento_ui import START, arm_side, collapse

# No sound server anywhere: a socket that does not exist, and no session
# bus to find one through.
NO_SOUND_SERVER = {
    "SDL_AUDIODRIVER": None,
    "PULSE_SERVER": "unix:" + os.path.join(tempfile.gettempdir(), "zarvento-no-such-server"),
    "DBUS_SESSION_BUS_ADDRESS": "disabled:",
}


def full_pipe():
    """A pipe whose write end is as full as a pipe nobody reads becomes."""
    read_end, write_end = os.pipe()
    flags = fcntl.fcntl(write_end, fcntl.F_GETFL)
    fcntl.fcntl(write_end, fcntl.F_SETFL, flags | os.O_NONBLOCK)
    try:
        while True:
            os.write(write_end, b"x" * 1024)
    except BlockingIOError:
        pass
    try:
        while True:
            os.write(write_end, b"x")
    except BlockingIOError:
        pass
    fcntl.fcntl(write_end, fcntl.F_SETFL, flags)
    return read_end, write_end


class StandardErrorTest(unittest.TestCase):
    def beats_on(self, s, seconds):
        """Clicks START and watches the arm for `seconds`: the sides seen."""
        s.click(*START)
        wait_until(lambda: arm_side(s.screenshot()) is not None, 10, what="the first beat")
        sides = []
        end = time.monotonic() + seconds
        while time.monotonic() < end:
            sides.append(arm_side(s.screenshot()))
            time.sleep(0.1)
        return collapse(sides)

    def keeps_beating(self, s):
        # The retries to reach a sound server, and what they say, go on
        # every few seconds: the arm must keep swinging through them.
        changes = self.beats_on(s, 8)
        self.assertNotIn("both", changes)
        self.assertGreaterEqual(len(changes), 4, changes)
        self.assertIsNone(s.program.poll(), "the program ended")

    def test_closed_standard_error(self):
        with Session(e2ekit.BINARY, env=NO_SOUND_SERVER, program_stderr="closed") as s:
            # Its descriptor 2 went nowhere else (the X connection, say).
            self.assertEqual(os.readlink(f"/proc/{s.program.pid}/fd/2"), os.devnull)
            self.keeps_beating(s)

    def test_standard_error_a_full_pipe_nobody_reads(self):
        read_end, write_end = full_pipe()
        try:
            with Session(e2ekit.BINARY, env=NO_SOUND_SERVER, program_stderr=write_end) as s:
                self.keeps_beating(s)
                # Still full: whatever was said had nowhere to go.
                self.assertEqual(select.select([], [write_end], [], 0)[1], [])
        finally:
            os.close(read_end)
            os.close(write_end)


if __name__ == "__main__":
    e2ekit.main()
