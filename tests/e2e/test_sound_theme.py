#!/usr/bin/env python3
"""Zarvento plays the bell of the sound theme the desktop names: with an
XSETTINGS manager publishing Net/SoundThemeName, the beat sounds that
theme's bell (a 600 Hz tone here); with none, the program's own 1500 Hz
beep, as no other theme is installed in the session's data folder."""

import math
import os
import struct
import unittest
import wave

import e2ekit
from desktops import WindowManagerSession
from e2ekit import RATE, wait_until
from zarvento_ui import START

THEME_TONE = 600  # Hz
OWN_BEEP = 1500


class ThemedSession(WindowManagerSession):
    """No window manager; a theme "ocean" whose bell is a plain tone."""

    def _start_display(self):
        theme = os.path.join(self._path("data"), "sounds", "ocean")
        os.makedirs(os.path.join(theme, "stereo"))
        with open(os.path.join(theme, "index.theme"), "w") as f:
            f.write("[Sound Theme]\nName=Ocean\nDirectories=stereo\n\n"
                    "[stereo]\nOutputProfile=stereo\n")
        with wave.open(os.path.join(theme, "stereo", "bell.wav"), "wb") as w:
            w.setnchannels(1)
            w.setsampwidth(2)
            w.setframerate(RATE)
            w.writeframes(b"".join(
                struct.pack("<h", int(12000 * math.sin(2 * math.pi * THEME_TONE * i / RATE)))
                for i in range(RATE // 4)))
        super()._start_display()


def pitch(samples, start):
    """The frequency of the sound from `start` s, from its zero crossings
    over 40 ms."""
    first = int(start * RATE) + RATE // 500
    part = samples[first:first + RATE // 25]
    crossings = sum(1 for a, b in zip(part, part[1:]) if (a < 0) != (b < 0))
    return crossings / 2 / (len(part) / RATE)


class SoundThemeTest(unittest.TestCase):
    def test_the_desktops_theme_is_heard(self):
        for settings, tone in (({"Net/SoundThemeName": "ocean"}, THEME_TONE),
                               ({"Net/ThemeName": "Adwaita"}, OWN_BEEP)):
            with self.subTest(settings=settings), \
                    ThemedSession(e2ekit.BINARY, wm=None, xsettings=settings, sound=True) as s:
                clicked = s.audio_now()
                s.click(*START)
                onsets = wait_until(lambda: s.onsets(since=clicked)[:2] if
                                    len(s.onsets(since=clicked)) >= 2 else None, 10,
                                    what="two beats")
                heard = pitch(s.samples(), onsets[1])
                self.assertAlmostEqual(heard, tone, delta=tone * 0.1)


if __name__ == "__main__":
    e2ekit.main()
