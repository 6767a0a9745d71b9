#pragma once
// SoundingProgram: the real window on the headless back end with the real
// alert sound behind Beep, as the SDL back end has it: the program's beats
// go to an AudioOutput on the sound server or audio device the environment
// names. Time is virtual; the sound is played as the beat comes.

#include <algorithm>
#include <memory>

#include "platform/backends/headless/HeadlessBackend.h"
#include "platform/sound/AlertSound.h"
#include "src/Unit1.h"
#include "tests/kit/HeadlessSession.h"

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

class SoundingProgram {
 public:
  // Finds the alert sound and opens the audio stream, then starts the
  // program, with the unit's variables as at load.
  SoundingProgram();
  ~SoundingProgram();
  SoundingProgram(const SoundingProgram&) = delete;
  SoundingProgram& operator=(const SoundingProgram&) = delete;

  HeadlessBackend& Backend() { return session_.Backend(); }
  SoundingBackend& Sound() { return static_cast<SoundingBackend&>(session_.Backend()); }
  // Lets virtual time pass, every tick in order.
  void Advance(Duration duration) { session_.Advance(duration); }
  void ClickOn(const TControl* control);

 private:
  HeadlessSession session_;
};
