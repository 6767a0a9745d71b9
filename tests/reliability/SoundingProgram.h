#pragma once
// SoundingProgram: the real window on the headless back end with the real
// alert sound behind Beep, as the SDL back end has it: the program's beats
// go to an AudioOutput on the sound server or audio device the environment
// names. Time is virtual; the sound is played as the beat comes.

#include <algorithm>
#include <memory>

#include "platform/backends/headless/HeadlessBackend.h"
#include "platform/sound/AlertSound.h"
#include "tests/program/RunningProgram.h"

class SoundingBackend : public HeadlessBackend {
 public:
  // Virtual time means nothing to the audio clock: each beep plays now.
  void Beep(std::optional<TimePoint> due) override {
    HeadlessBackend::Beep(due);
    const TimePoint called = Clock::now();
    alert_.Beep(std::nullopt);
    longestBeep_ = std::max(longestBeep_, Clock::now() - called);
  }

  const AlertSound& Alert() const { return alert_; }
  // The longest any Beep took, in real time.
  Duration LongestBeep() const { return longestBeep_; }

 private:
  AlertSound alert_;
  Duration longestBeep_{};
};

class SoundingProgram : public RunningProgram {
 public:
  // Finds the alert sound and opens the audio stream, then starts the
  // program.
  SoundingProgram() : RunningProgram(std::make_unique<SoundingBackend>()) { Launch(); }

  SoundingBackend& Sound() { return static_cast<SoundingBackend&>(Session().Backend()); }
};
