#!/usr/bin/env python3
"""Zarvento itself: START makes the arm swing and beep once per beat, 600 ms
apart at the start-up tempo; STOP halts the beeps and leaves the arm. On
PulseAudio, and on PipeWire, where the beeps go to PipeWire's own stream."""

import json
import subprocess
import time
import unittest

import e2ekit
from e2ekit import Session, assert_even_beat
from zarvento_ui import START, STOP, arm_side, collapse


class BeatTest(unittest.TestCase):
    def test_start_swings_the_arm_and_beeps_every_600_ms_until_stop(self):
        with Session(e2ekit.BINARY, sound=True) as s:
            self.check_beat(s)

    def test_the_same_on_pipewire_through_its_own_stream(self):
        # PipeWire runs its graph at the smallest quantum its streams ask for;
        # at 256 frames (parec's 10 ms) this kind of VM loses and repeats
        # whole quanta in the recording, whoever plays. The program asks for
        # 1024 itself; the recorder is held to it as well.
        with Session(e2ekit.BINARY, sound=True, sound_server="pipewire", quantum=1024,
                     native_recording=True) as s:
            self.check_beat(s)
            self.assertEqual(program_streams(s), ["native"],
                             "the program plays on a PipeWire stream of its own")

    def check_beat(self, s):
        self.assertIsNone(arm_side(s.screenshot()), "no arm before START")

        started = s.audio_now()
        s.click(*START)
        sides = []
        end = time.monotonic() + 4.5
        while time.monotonic() < end:
            sides.append(arm_side(s.screenshot()))
            time.sleep(0.05)
        self.assertNotIn("both", sides)
        changes = collapse([None] + sides)
        self.assertEqual(changes[:3], [None, "right", "left"], changes)
        # About seven beats, each one moving the arm to the other side.
        self.assertGreaterEqual(len(changes) - 1, 5, changes)
        self.assertNotIn(None, changes[1:])

        beeps = s.onsets(since=started)
        self.assertGreaterEqual(len(beeps), 6, beeps)
        # The first beat comes one period after START (plus the stream's
        # fixed delay and the click's way through the X server), not at
        # once and not a period late.
        self.assertGreater(beeps[0] - started, 0.55)
        self.assertLess(beeps[0] - started, 1.2)
        assert_even_beat(self, beeps)

        s.click(*STOP)
        stopped = s.audio_now()
        arm = arm_side(s.screenshot())
        time.sleep(1.5)
        # A beep already on its way, or due while the click was on its
        # way, may still sound just after it.
        self.assertEqual(s.onsets(since=stopped + 0.6), [])
        self.assertEqual(arm_side(s.screenshot()), arm, "the arm stays where it was")


def program_streams(s):
    """How each of the program's playback streams reaches PipeWire: "native"
    when its client is the program's own connection (the daemon's own record
    of the peer's process), "pulse" when it comes through the PulseAudio
    service on the program's behalf."""
    objects = json.loads(subprocess.run(["pw-dump"], env=s.sound_env(), check=True, timeout=10,
                                        stdout=subprocess.PIPE).stdout)
    clients = {o["id"]: (o.get("info") or {}).get("props") or {} for o in objects
               if o.get("type") == "PipeWire:Interface:Client"}
    pid = str(s.program.pid)
    kinds = []
    for o in objects:
        props = (o.get("info") or {}).get("props") or {}
        if o.get("type") != "PipeWire:Interface:Node" or \
                props.get("media.class") != "Stream/Output/Audio":
            continue
        client = clients.get(props.get("client.id"), {})
        if str(client.get("pipewire.sec.pid")) == pid:
            kinds.append("native")
        elif str(client.get("application.process.id")) == pid:
            kinds.append("pulse")
    return kinds


if __name__ == "__main__":
    e2ekit.main()
