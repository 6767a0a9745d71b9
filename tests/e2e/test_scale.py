#!/usr/bin/env python3
"""Zarvento on a high-DPI desktop: at a scale of 2 (asked for by
ZARVENTO_SCALE, GDK_SCALE or the Xft.dpi resource) the window is twice its
size, every pixel is a 2 × 2 block of the same colour, the picture is the
scale-1 one, and clicks land on the same controls. Scales that round down
to 1 leave it at 155 × 340."""

import unittest

import e2ekit
from e2ekit import Session, wait_until
from zarvento_ui import START, arm_side

# Room for the window at twice its size and position.
SCREEN = "1600x1200x24"


def session(env=None, x_resources=None):
    return Session(e2ekit.BINARY, env=env, screen=SCREEN, x_resources=x_resources)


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
            ({"QT_SCALE_FACTOR": "1.5"}, None, 1),
            ({}, "Xft.dpi:\t144\n", 1),
        ]
        left, top, width, height = self.plain_geometry
        self.assertEqual((width, height), (155, 340))
        for env, resources, scale in cases:
            with self.subTest(env=env, resources=resources), session(env, resources) as s:
                self.assertEqual(s.geometry(), (scale * left, scale * top, scale * width,
                                                scale * height))
                hints = s.prop("WM_NORMAL_HINTS")
                self.assertIn(f"minimum size: {scale * width} by {scale * height}", hints)
                self.assertIn(f"maximum size: {scale * width} by {scale * height}", hints)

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


if __name__ == "__main__":
    e2ekit.main()
