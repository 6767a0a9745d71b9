#!/usr/bin/env python3
"""Zarvento under real X window managers (openbox, metacity, xfwm4): the
window opens at its own size, is a main window the taskbar and task
switching list (in _NET_CLIENT_LIST, not skip-taskbar, not skip-pager), can
be moved, minimised and closed but not resized or maximised, is the active
window once it opens, and the first click on START acts even while another
program's window is active; Alt+Tab brings it back."""

import time
import unittest

import e2ekit
from desktops import WINDOW_MANAGERS, WindowManagerSession
from e2ekit import wait_until
from zarvento_ui import START, arm_side


def frame_of(session, wid):
    """The top-level window (a window manager's frame) holding `wid`."""
    while True:
        out = session.x("xwininfo", "-children", "-id", str(wid))
        parent = int(out.split("Parent window id: ")[1].split()[0], 16)
        root = int(out.split("Root window id: ")[1].split()[0], 16)
        if parent == root:
            return wid
        wid = parent


class WindowManagerTest(unittest.TestCase):
    def test_reachable_fixed_main_window_whose_first_click_acts(self):
        for wm in WINDOW_MANAGERS:
            with self.subTest(wm=wm), WindowManagerSession(e2ekit.BINARY, wm=wm) as s:
                wid = int(s.wid)
                self.assertEqual(s.geometry()[2:], (155, 340))
                wait_until(lambda: wid in s.root_windows("_NET_CLIENT_LIST"), 10,
                           what="the window in the client list")
                state = s.prop("_NET_WM_STATE")
                self.assertNotIn("SKIP_TASKBAR", state)
                self.assertNotIn("SKIP_PAGER", state)
                actions = wait_until(lambda: s.prop("_NET_WM_ALLOWED_ACTIONS").partition("=")[2],
                                     10, what="the allowed actions")
                for allowed in ("MOVE", "MINIMIZE", "CLOSE"):
                    self.assertIn(f"_NET_WM_ACTION_{allowed}", actions)
                for refused in ("RESIZE", "MAXIMIZE_HORZ", "MAXIMIZE_VERT"):
                    self.assertNotIn(f"_NET_WM_ACTION_{refused}", actions)
                self.assertNotEqual(frame_of(s, wid), wid, "decorated by the window manager")
                wait_until(lambda: s.active_window() in (wid, frame_of(s, wid)), 10,
                           what="the window to be active once it opens")

                other = s.open_other_window()
                self.assertIsNone(arm_side(s.screenshot()))
                s.save_screen(f"desktop-{wm}")
                s.click(*START)
                wait_until(lambda: arm_side(s.screenshot()) is not None, 15,
                           what="the arm after one click on START")
                self.assertEqual(s.geometry()[2:], (155, 340))

                # Task switching: from the other window back to this one.
                s.activate(other)
                s.x("xdotool", "key", "alt+Tab")
                wait_until(lambda: s.active_window() in (wid, frame_of(s, wid)), 10,
                           what="Alt+Tab to reach the window")


if __name__ == "__main__":
    e2ekit.main()
