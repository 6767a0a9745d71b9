#!/usr/bin/env python3
"""Zarvento itself as a screen reader meets it: on an accessibility bus of
the test's own, a real AT-SPI client finds the window, reads its commands,
tempo and readouts, runs START through its action and hears the beat, sets
the tempo through the Value interface and hears the new period, and reads
the seconds as they count. With no accessibility bus the program runs as
ever and says nothing about it."""

import re
import time
import unittest

import e2ekit
from a11ykit import AccessibilityBus, named, walk
from e2ekit import Session, intervals, median, wait_until
from zarvento_ui import START, arm_side

APP = "Zarvento"


def frame_of(tree):
    frames = [n for n in tree["children"] if n["role"] == "frame"]
    if len(frames) != 1:
        raise AssertionError(f"one frame expected, found {len(frames)}")
    return frames[0]


def seconds_label(tree):
    """The label just before "sec(s)": the seconds count."""
    labels = [n for n in frame_of(tree)["children"] if n["role"] == "label"]
    for count, unit in zip(labels, labels[1:]):
        if unit["name"] == "sec(s)":
            return count
    raise AssertionError("no seconds count before sec(s)")


class AccessTest(unittest.TestCase):
    def test_the_window_reads_as_a_frame_of_buttons_a_spin_button_labels_and_an_image(self):
        with AccessibilityBus() as bus, Session(e2ekit.BINARY, env=bus.env) as s:
            tree = bus.probe(APP, "tree")
            self.assertEqual(tree["role"], "application")
            frame = frame_of(tree)
            self.assertEqual(frame["name"], "Zarvento")
            left, top, width, height = s.geometry()
            self.assertEqual(frame["extents"], [left, top, width, height])

            for name in ("START", "STOP"):
                button = named(frame, name, "push button")
                self.assertIsNotNone(button, name)
                self.assertEqual(button["actions"], ["click"])
                self.assertTrue({"showing", "visible", "focusable", "enabled"} <=
                                set(button["states"]), button["states"])
            beep = named(frame, " [Bip] ", "toggle button")
            self.assertIsNotNone(beep)
            self.assertNotIn("checked", beep["states"])
            self.assertEqual(beep["actions"], ["click"])

            tempo = named(frame, "Tempo", "spin button")
            self.assertEqual(tempo["value"], [100.0, 0.0, 999.0, 1.0])
            self.assertIn("focused", tempo["states"])  # the keyboard starts there
            self.assertEqual(named(frame, "100", "label")["text"], "100")
            self.assertIsNotNone(named(frame, "Metronome", "image"))

            # The seconds and minutes are there, not shown until START.
            self.assertNotIn("showing", seconds_label(tree)["states"])
            self.assertNotIn("showing", named(frame, "sec(s)", "label")["states"])

            # Given the keyboard, the window is the active one.
            s.x("xdotool", "windowfocus", "--sync", str(s.wid))
            wait_until(lambda: "active" in frame_of(bus.probe(APP, "tree"))["states"], 15,
                       interval=0.2, what="the frame to be active")
            # And the focus follows Tab: from the tempo to the beep switch.
            s.key("Tab")
            wait_until(lambda: "focused" in named(frame_of(bus.probe(APP, "tree")), " [Bip] ",
                                                  "toggle button")["states"],
                       15, interval=0.2, what="the focus on the beep switch")

            # Where the mouse would click START is inside START's box on the
            # screen.
            x, y, w, h = named(frame, "START", "push button")["extents"]
            self.assertTrue(x <= left + START[0] < x + w and y <= top + START[1] < y + h,
                            (x, y, w, h))

    def test_start_through_its_action_runs_the_beat_and_the_seconds_count(self):
        with AccessibilityBus() as bus, Session(e2ekit.BINARY, sound=True, env=bus.env) as s:
            bus.probe(APP, "tree")  # the window is on the bus
            started = s.audio_now()
            self.assertEqual(bus.probe(APP, "click", "START"), {"done": True})
            wait_until(lambda: arm_side(s.screenshot()) is not None, 15, what="the first beat")
            wait_until(lambda: len(s.onsets(since=started)) >= 3, 15, what="three beeps")

            def seconds_shown():
                label = seconds_label(bus.probe(APP, "tree"))
                return label if "showing" in label["states"] else None
            first = int(wait_until(seconds_shown, 15, interval=0.2, what="the seconds")["text"])
            later = int(wait_until(lambda: (lambda n: n if int(n["text"]) > first else None)(
                seconds_label(bus.probe(APP, "tree"))), 15, interval=0.3,
                what="the seconds to count on")["text"])
            self.assertGreater(later, first)

            # A screen reader listening hears the count change.
            events = bus.probe(APP, "listen", 3.5)
            counts = [e for e in events
                      if e["role"] == "label" and re.fullmatch(r"\d+", e["name"] or "")]
            self.assertTrue(any(e["type"].startswith("object:text-changed") for e in counts),
                            events)
            self.assertTrue(any(e["type"] == "object:property-change:accessible-name"
                                for e in counts), events)

            self.assertEqual(bus.probe(APP, "click", "STOP"), {"done": True})
            wait_until(lambda: "showing" not in seconds_label(bus.probe(APP, "tree"))["states"],
                       15, interval=0.2, what="the seconds to go")
            stopped = s.audio_now()
            time.sleep(1.5)
            self.assertEqual(s.onsets(since=stopped + 0.3), [])

    def test_the_tempo_set_through_its_value_changes_the_readout_and_the_period(self):
        with AccessibilityBus() as bus, Session(e2ekit.BINARY, sound=True, env=bus.env) as s:
            bus.probe(APP, "set-value", 120)

            def readout_120():
                frame = frame_of(bus.probe(APP, "tree"))
                tempo = named(frame, "Tempo", "spin button")
                return named(frame, "120", "label") is not None and tempo["value"][0] == 120.0
            wait_until(readout_120, 15, interval=0.2, what="the readout to say 120")

            started = s.audio_now()
            s.click(*START)
            wait_until(lambda: len(s.onsets(since=started)) >= 7, 20, what="seven beeps")
            self.assertAlmostEqual(median(intervals(s.onsets(since=started))), 0.500, delta=0.003)

    def test_the_beep_switch_reads_checked_once_clicked_through_its_action(self):
        with AccessibilityBus() as bus, Session(e2ekit.BINARY, env=bus.env):
            bus.probe(APP, "click", " [Bip] ")
            wait_until(lambda: "checked" in named(frame_of(bus.probe(APP, "tree")), " [Bip] ",
                                                  "toggle button")["states"],
                       15, interval=0.2, what="the switch to read checked")

    def test_a_session_bus_without_an_accessibility_bus_changes_nothing_and_says_nothing(self):
        with AccessibilityBus(launcher=False) as bus, Session(e2ekit.BINARY, env=bus.env) as s:
            s.click(*START)
            wait_until(lambda: arm_side(s.screenshot()) is not None, 15, what="the first beat")
            errors = s.program_stderr()
            for word in ("AT-SPI", "atk", "dbus", "D-Bus", "accessib"):
                self.assertNotIn(word.lower(), errors.lower(), errors)


if __name__ == "__main__":
    e2ekit.main()
