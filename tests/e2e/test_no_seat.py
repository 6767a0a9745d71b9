#!/usr/bin/env python3
"""Zarvento pointed at a Wayland compositor it cannot use: weston's headless
back end, which has no seat. Alone, the program says so in one line and
ends with status 1 (no crash); with an X server beside it, it opens its
window there and works."""

import unittest

import e2ekit
from desktops import WestonHeadlessSession
from e2ekit import wait_until
from zarvento_ui import START, arm_side


class NoSeatTest(unittest.TestCase):
    def test_alone_a_clear_error_and_status_1(self):
        for env in ({}, {"SDL_VIDEODRIVER": "wayland"}):
            with self.subTest(env=env), WestonHeadlessSession(e2ekit.BINARY, env=env) as s:
                status = wait_until(lambda: s.program.poll() is not None and (s.program.returncode,),
                                    30, what="the program to end")[0]
                self.assertEqual(status, 1, "an exit, not a signal")
                lines = s.program_stderr().splitlines()
                self.assertEqual(len(lines), 1, lines)
                self.assertTrue(lines[0].startswith("zarvento: cannot open a window: "), lines)
                self.assertIn("has no seat", lines[0])

    def test_beside_an_x_server_the_window_opens_there(self):
        with WestonHeadlessSession(e2ekit.BINARY, x11=True) as s:
            self.assertEqual(s.geometry()[2:], (155, 340))
            s.click(*START)
            wait_until(lambda: arm_side(s.screenshot()) is not None, 15,
                       what="the arm after START")
            self.assertEqual(s.program_stderr(), "")


if __name__ == "__main__":
    e2ekit.main()
