#!/usr/bin/env python3
"""Zarvento with no font at all (fontconfig configured with none): the
captions read in the program's own face in their stored boxes, and START
still starts the beat."""

import os
import tempfile
import unittest

import e2ekit
from e2ekit import Session, wait_until
from zarvento_ui import START, STOP, arm_side

GREEN = (0, 128, 0)
MAROON = (128, 0, 0)


def pixels_of(image, colour, left, top, width, height):
    return sum(1 for y in range(top, top + height) for x in range(left, left + width)
               if image.pixel(x, y) == colour)


class NoFontsTest(unittest.TestCase):
    def test_the_commands_read_and_start_still_starts_the_beat(self):
        with tempfile.TemporaryDirectory() as folder:
            config = os.path.join(folder, "no-fonts.conf")
            with open(config, "w") as f:
                f.write('<?xml version="1.0"?>\n<fontconfig></fontconfig>\n')
            with Session(e2ekit.BINARY, env={"FONTCONFIG_FILE": config}) as s:
                shot = s.screenshot()
                # START and STOP, in their stored boxes of the bottom panel.
                self.assertGreater(pixels_of(shot, GREEN, 12, 285, 54, 19), 20)
                self.assertGreater(pixels_of(shot, MAROON, 16, 308, 44, 19), 20)
                self.assertIsNone(arm_side(shot), "no arm before START")

                s.click(*START)
                wait_until(lambda: arm_side(s.screenshot()) is not None, 10,
                           what="the first beat after START")
                s.click(*STOP)
                self.assertIn("built-in face", s.program_stderr())


if __name__ == "__main__":
    e2ekit.main()
