#!/usr/bin/env python3
"""The SDL back end on a small demo window: the window as the window system
sees it, a click reaching a handler and the screen, a beep reaching the
sound server, a message box, and no window system at all."""

import os
import subprocess
import time
import unittest

import e2ekit
from e2ekit import Session, wait_until

GO = (50, 30)  # the green label, clear of its text: turns the panel red and beeps
FAIL = (20, 80)  # its handler throws
PANEL = (150, 60)
RED, BLUE, GREEN = (255, 0, 0), (0, 0, 255), (0, 128, 0)


class WindowTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.session = Session(e2ekit.BINARY, sound=True).__enter__()
        cls.addClassCleanup(cls.session.close)

    def test_window_has_the_forms_properties(self):
        s = self.session
        self.assertEqual(s.geometry(), (50, 60, 200, 120))
        self.assertIn('"Zarvento demo"', s.prop("_NET_WM_NAME"))
        hints = s.prop("WM_NORMAL_HINTS")
        self.assertIn("minimum size: 200 by 120", hints)
        self.assertIn("maximum size: 200 by 120", hints)
        # A tool window that is the main window: a normal one (in the taskbar
        # and task switching) whose frame offers moving, minimising and
        # closing only.
        self.assertIn("_NET_WM_WINDOW_TYPE_NORMAL", s.prop("_NET_WM_WINDOW_TYPE"))
        self.assertIn("= 0x3, 0x2c, 0x1a, 0x0, 0x0", s.prop("_MOTIF_WM_HINTS"))
        self.assertIn("Icon (32 x 32)", s.prop("_NET_WM_ICON"))
        self.assertIn('"zarvento"', s.prop("WM_CLASS"))

    def test_click_runs_the_handler_the_screen_shows_it_and_it_beeps(self):
        s = self.session
        shot = s.screenshot()
        self.assertEqual(shot.pixel(*GO), GREEN)
        self.assertEqual(shot.pixel(*PANEL), BLUE)
        clicked = s.audio_now()
        s.click(*GO)
        wait_until(lambda: s.screenshot().pixel(*PANEL) == RED, 15, what="the panel to turn red")
        beeps = wait_until(lambda: s.onsets(since=clicked - 0.05), 15, what="a beep")
        self.assertEqual(len(beeps), 1, beeps)
        # Played as soon as the stream can: within a few buffers of the click.
        self.assertLess(beeps[0] - clicked, 0.3)

    def test_window_shown_again_is_painted_again(self):
        s = self.session
        # The X server keeps nothing of an unmapped window's pixels.
        s.x("xdotool", "windowunmap", "--sync", str(s.wid))
        s.x("xdotool", "windowmap", "--sync", str(s.wid))
        wait_until(lambda: s.screenshot().pixel(*GO) == GREEN, 15, what="the window repainted")

    def test_exception_in_a_handler_shows_a_message_box(self):
        s = self.session
        main = int(s.wid)
        self.assertEqual(s.visible_windows(), [main])
        s.click(*FAIL)
        box = wait_until(lambda: [w for w in s.visible_windows() if w != main], 15,
                         what="a message box")[0]
        self.assertIn('"Zarvento demo"', s.x("xprop", "-id", str(box), "_NET_WM_NAME"))
        self.assertIn("zarvento: the demo failed on purpose", s.program_stderr())
        s.key("Return", window=box)
        wait_until(lambda: s.visible_windows() == [main], 15, what="the message box to close")
        self.assertIsNone(s.program.poll(), "the program goes on")


class CloseTest(unittest.TestCase):
    def test_close_button_ends_the_program(self):
        with Session(e2ekit.BINARY) as s:
            s.close_window()
            self.assertEqual(s.program.wait(15), 0)


class NoWindowSystemTest(unittest.TestCase):
    def run_without(self, **extra):
        env = {k: v for k, v in os.environ.items()
               if k not in ("DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER")}
        env.update(extra, SDL_AUDIODRIVER="dummy")
        # It ends by itself (how fast is the benchmark's business; a busy
        # machine may take a while), or the timeout fails the test.
        return subprocess.run([e2ekit.BINARY], env=env, capture_output=True, timeout=20)

    def test_says_so_in_one_line_and_exits_with_status_1(self):
        cases = [
            ({}, "no window system (neither DISPLAY nor WAYLAND_DISPLAY is set)"),
            ({"DISPLAY": ":4999"}, "no connection to the window system (DISPLAY=:4999)"),
        ]
        for env, reason in cases:
            with self.subTest(env=env):
                done = self.run_without(**env)
                self.assertEqual(done.returncode, 1)
                self.assertEqual(done.stderr.decode().splitlines(),
                                 [f"zarvento: cannot open a window: {reason}"])


if __name__ == "__main__":
    e2ekit.main()
