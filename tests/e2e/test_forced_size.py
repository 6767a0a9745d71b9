#!/usr/bin/env python3
"""Zarvento given another size than its own: under sway (floating at its own
size by itself; tiled, the window keeps its fixed size and sway centres it
in the tile; fullscreen, the window takes the screen and centres the picture
itself; on an output at scale 2, exact 2 × 2 blocks), under xfwm4 (fullscreen, which it forces whatever
the size hints say) and by
an outside resize on a bare X server. The picture is never stretched: it is
the scale-1 picture at the largest whole scale that fits, centred, the rest
white, and START is still where it is drawn. An enormous outside resize
under a memory limit is reported and survived."""

import time
import unittest

import e2ekit
from desktops import SwaySession, WindowManagerSession
from e2ekit import Session, wait_until
from zarvento_ui import START, arm_side

FORM = (155, 340)
WHITE = (255, 255, 255)


def placement(width, height, scale=None):
    """(scale, left, top) of the picture in a window of that size: at
    `scale`, or the largest whole one that fits."""
    scale = scale or max(1, min(width // FORM[0], height // FORM[1]))
    return scale, max(0, (width - scale * FORM[0]) // 2), max(0, (height - scale * FORM[1]) // 2)


class Letterboxed:
    """Checks on a window of another size than the form's."""

    def __init__(self, test, session, plain, scale=None, margin=WHITE):
        """`scale`: the picture's, when it is not the largest that fits;
        `margin`: the colour around it (None: the compositor's)."""
        self.test, self.s, self.plain = test, session, plain
        self.scale, self.margin = scale, margin

    def picture(self):
        """The window's screenshot, and where the picture is in it."""
        shot = self.s.screenshot()
        return shot, placement(shot.width, shot.height, self.scale)

    def check(self, name):
        shot, (scale, left, top) = self.picture()
        self.s.save_screen(name)
        differing = []
        for y in range(FORM[1]):
            for x in range(FORM[0]):
                for dy in (0, scale - 1):
                    for dx in (0, scale - 1):
                        if shot.pixel(left + scale * x + dx, top + scale * y + dy) != \
                                self.plain.pixel(x, y):
                            differing.append((x, y))
        self.test.assertEqual(differing[:10], [], f"{name}: the picture at {scale}x, whole")
        margins = [(x, y) for x, y in ((0, 0), (left - 1, top), (shot.width - 1, shot.height - 1),
                                       (left + scale * FORM[0], top + scale * FORM[1] - 1))
                   if 0 <= x < shot.width and 0 <= y < shot.height and
                   (x < left or y < top or x >= left + scale * FORM[0] or
                    y >= top + scale * FORM[1])]
        for x, y in margins if self.margin else ():
            self.test.assertEqual(shot.pixel(x, y), self.margin, f"{name}: margin at {x},{y}")
        return scale, left, top

    def start_is_clickable(self):
        _, (scale, left, top) = self.picture()
        self.s.click(left + scale * START[0] + scale // 2, top + scale * START[1] + scale // 2)

        def arm():
            shot, (k, x0, y0) = self.picture()
            return arm_side(shot.shrunk(k) if (x0, y0) == (0, 0) else crop(shot, k, x0, y0))
        wait_until(lambda: arm() is not None, 15, what="the arm after START")


def crop(shot, scale, left, top):
    rgb = b"".join(bytes(shot.pixel(left + scale * x, top + scale * y))
                   for y in range(FORM[1]) for x in range(FORM[0]))
    return e2ekit.Image(FORM[0], FORM[1], rgb)


class ForcedSizeTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        with Session(e2ekit.BINARY) as s:
            cls.plain = s.screenshot()

    def test_sway_floats_it_at_its_size_and_tiles_it_unstretched(self):
        with SwaySession(e2ekit.BINARY, output=(1280, 800)) as s:
            node = wait_until(lambda: s.node() if s.node()["type"] == "floating_con" else None,
                              10, what="the window to float")
            self.assertEqual(s.geometry()[2:], FORM)
            wait_until(lambda: s.screenshot().row(FORM[1] - 1) == self.plain.row(FORM[1] - 1), 10,
                       what="the picture as on X")
            s.save_screen("desktop-sway")
            check = Letterboxed(self, s, self.plain, scale=1, margin=None)

            s.command("floating disable")
            wait_until(lambda: s.node()["type"] == "con" and s.geometry()[2] > 1000, 10,
                       what="the window to be tiled")
            time.sleep(0.5)
            check.check("desktop-sway-tiled")

            s.command("fullscreen enable")
            wait_until(lambda: s.geometry()[2:] == (1280, 800), 10, what="fullscreen")
            check = Letterboxed(self, s, self.plain)
            wait_until(lambda: s.screenshot().pixel(0, 0) == WHITE, 10, what="the new frame")
            self.assertEqual(check.check("desktop-sway-fullscreen")[0], 2)
            check.start_is_clickable()
            self.assertIsNotNone(node)

    def test_sway_output_at_scale_2_gets_exact_blocks_and_clicks_map_back(self):
        with SwaySession(e2ekit.BINARY, output=(2048, 1600), output_scale=2) as s:
            self.assertEqual(s.geometry()[2:], FORM)
            wait_until(lambda: s.screenshot().shrunk(2).row(FORM[1] - 1) ==
                       self.plain.row(FORM[1] - 1), 10, what="the picture at 2x")
            shot = s.screenshot()
            self.assertEqual((shot.width, shot.height), (310, 680))
            self.assertEqual(shot.uneven_blocks(2)[:10], [])
            s.save_screen("desktop-sway-scale2")
            s.click(*START)
            wait_until(lambda: arm_side(s.screenshot().shrunk(2)) is not None, 5,
                       what="the arm after START")

    def test_xfwm4_fullscreen_shows_the_picture_whole_and_centred(self):
        with WindowManagerSession(e2ekit.BINARY, wm="xfwm4") as s:
            s.x("wmctrl", "-i", "-r", str(s.wid), "-b", "add,fullscreen")
            wait_until(lambda: s.geometry()[2:] == (1024, 768), 10, what="fullscreen")
            check = Letterboxed(self, s, self.plain)
            wait_until(lambda: s.screenshot().pixel(0, 0) == WHITE, 10, what="the new frame")
            self.assertEqual(check.check("desktop-xfwm4-fullscreen")[0], 2)
            check.start_is_clickable()

    def test_outside_resize_on_a_bare_x_server(self):
        with Session(e2ekit.BINARY) as s:
            # All of it on the screen, where screenshots see it.
            s.x("xdotool", "windowmove", str(s.wid), "0", "0", "windowsize", str(s.wid), "700",
                "760")
            wait_until(lambda: s.geometry()[2:] == (700, 760), 10, what="the new size")
            check = Letterboxed(self, s, self.plain)
            wait_until(lambda: s.screenshot().pixel(0, 0) == WHITE, 10, what="the new frame")
            self.assertEqual(check.check("desktop-resized")[0], 2)
            check.start_is_clickable()

    def test_enormous_resize_under_a_memory_limit_is_survived(self):
        # 32767 × 32767 is past what SDL can size a window's surface for;
        # 23000 × 23000 is not, but its 2 GB are past the memory limit.
        limit = ["prlimit", f"--as={1536 * 1024 * 1024}", "--"]
        with Session(e2ekit.BINARY, launcher=limit) as s:
            for reported, side in enumerate((32767, 23000), 1):
                s.x("xdotool", "windowsize", str(s.wid), str(side), str(side))
                wait_until(lambda: len(s.program_stderr().splitlines()) >= reported, 20,
                           what=f"the failure at {side} reported")
                self.assertIsNone(s.program.poll(), s.program_stderr())
                s.x("xdotool", "windowsize", str(s.wid), str(FORM[0]), str(FORM[1]))
                wait_until(lambda: s.geometry()[2:] == FORM, 10, what="its own size again")
                wait_until(lambda: s.screenshot().row(FORM[1] - 1) == self.plain.row(FORM[1] - 1),
                           10, what="the picture again")
            s.click(*START)
            wait_until(lambda: arm_side(s.screenshot()) is not None, 10,
                       what="the arm after START")
            lines = s.program_stderr().splitlines()
            self.assertEqual(len(lines), 2, lines)
            for line, side in zip(lines, (32767, 23000)):
                self.assertTrue(line.startswith("zarvento: cannot show the window's picture: "),
                                line)
                self.assertIn(f"(the window is {side} x {side})", line)
            self.assertIsNone(s.program.poll())


if __name__ == "__main__":
    e2ekit.main()
