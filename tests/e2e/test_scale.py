#!/usr/bin/env python3
"""Zarvento on a high-DPI desktop: at a scale of 2 (asked for by
ZARVENTO_SCALE, GDK_SCALE or the Xft.dpi resource) the window is twice its
size, every pixel is a 2 × 2 block of the same colour, the picture is the
scale-1 one, and clicks land on the same controls. At 1.5 (Xft.dpi 144) the
window is 1.5 times as large and the picture still sharp; scales that round
to 1 leave it at 155 × 340. Whatever is asked, the window fits the screen."""

import unittest

import e2ekit
from e2ekit import Session, wait_until
from zarvento_ui import ARM_COLOUR, START, arm_side

# Room for the window at twice its size and position.
SCREEN = "1600x1200x24"


def session(env=None, x_resources=None, screen=SCREEN):
    return Session(e2ekit.BINARY, env=env, screen=screen, x_resources=x_resources)


def scaled(scale, length):
    """A length of the form at `scale` (in halves), rounded as the window is."""
    halves = round(2 * scale)
    return (length * halves + 1) // 2


class ScaleTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        with session() as s:
            cls.plain = s.screenshot()
            cls.plain_geometry = s.geometry()

    def test_scale_settings_size_the_window(self):
        cases = [
            ({"GDK_SCALE": "2"}, None, 2),
            ({"QT_SCALE_FACTOR": "2"}, None, 2),
            ({}, "Xft.dpi:\t192\n", 2),
            # Our own setting wins over the desktop's.
            ({"ZARVENTO_SCALE": "1", "GDK_SCALE": "2"}, "Xft.dpi:\t192\n", 1),
            ({"QT_SCALE_FACTOR": "1.5"}, None, 1.5),
            ({}, "Xft.dpi:\t144\n", 1.5),
            ({}, "Xft.dpi:\t120\n", 1),
        ]
        left, top, width, height = self.plain_geometry
        self.assertEqual((width, height), (155, 340))
        for env, resources, scale in cases:
            with self.subTest(env=env, resources=resources), session(env, resources) as s:
                size = (scaled(scale, width), scaled(scale, height))
                self.assertEqual(s.geometry(), (scaled(scale, left), scaled(scale, top)) + size)
                hints = s.prop("WM_NORMAL_HINTS")
                self.assertIn("minimum size: %d by %d" % size, hints)
                self.assertIn("maximum size: %d by %d" % size, hints)

    def test_at_scale_2_pixels_are_doubled_and_clicks_map_back(self):
        with session({"ZARVENTO_SCALE": "2"}) as s:
            shot = s.screenshot()
            self.assertEqual((shot.width, shot.height), (310, 680))
            self.assertEqual(shot.uneven_blocks(2)[:10], [])
            shrunk = shot.shrunk(2)
            differing = [(x, y) for y in range(shrunk.height) for x in range(shrunk.width)
                         if shrunk.pixel(x, y) != self.plain.pixel(x, y)]
            self.assertEqual(differing[:10], [], "the same picture as at scale 1")

            self.assertIsNone(arm_side(shrunk))
            s.click(2 * START[0], 2 * START[1])
            wait_until(lambda: arm_side(s.screenshot().shrunk(2)) == "right", 5,
                       what="the arm after START")
            final = s.screenshot()
            self.assertEqual(final.uneven_blocks(2)[:10], [], "the arm is drawn doubled too")

    def test_at_scale_1_5_the_picture_is_sharp_and_clicks_map_back(self):
        with session(x_resources="Xft.dpi:\t144\n") as s:
            shot = s.screenshot()
            self.assertEqual((shot.width, shot.height), (233, 510))
            # The middle of each pixel's 1.5 × 1.5 square shows that pixel's
            # colour: sharp, not blurred, wherever the picture is flat. Only
            # pixels on an edge may be mixed.
            blurred = 0
            for y in range(1, self.plain.height - 1):
                for x in range(1, self.plain.width - 1):
                    colour = self.plain.pixel(x, y)
                    flat = all(self.plain.pixel(x + dx, y + dy) == colour
                               for dx in (-1, 0, 1) for dy in (-1, 0, 1))
                    if flat and not shot.any_near(x * 3 // 2 + 1, y * 3 // 2 + 1, colour,
                                                  radius=0, tolerance=2):
                        blurred += 1
            self.assertEqual(blurred, 0)
            s.click(scaled(1.5, START[0]), scaled(1.5, START[1]))
            wait_until(lambda: s.screenshot().any_near(scaled(1.5, 92), scaled(1.5, 110),
                                                       ARM_COLOUR, radius=3, tolerance=30),
                       5, what="the arm after START")

    def test_a_huge_scale_still_fits_the_screen(self):
        for env, resources in (({}, "Xft.dpi:\t960\n"), ({"GDK_SCALE": "1000"}, None)):
            with self.subTest(env=env, resources=resources), \
                    session(env, resources, screen="1920x1080x24") as s:
                left, top, width, height = s.geometry()
                # 3 × 340 is the largest that leaves room for a frame.
                self.assertEqual((width, height), (465, 1020))
                self.assertGreaterEqual(left, 0)
                self.assertGreaterEqual(top, 0)
                self.assertLessEqual(left + width, 1920)
                self.assertLessEqual(top + height, 1080)


if __name__ == "__main__":
    e2ekit.main()
