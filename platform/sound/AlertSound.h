#pragma once
// AlertSound: the desktop's alert sound on an audio stream that stays open.
//
// At construction it finds the sound theme's "bell" sound (in the desktop's
// theme when one is named, falling back to "freedesktop") (or falls back to
// a short beep of our own), decodes it once, and starts opening the audio
// stream, long before the first beat. Beep mixes the sound into the stream; a beep that
// starts while the previous one sounds fades that one out within a few
// milliseconds. A beep due at a timer tick sounds exactly OutputLatency()
// after its due time. The stream sleeps after a few seconds without a beep,
// so the process makes no wake-ups. Nothing here waits on the sound server
// or a device: the stream is opened off the caller's thread, and until it is
// ready, or with no audio device, beeps are silent; the program says so once
// on standard error and tries again from time to time while it beeps.

#include <memory>
#include <optional>
#include <string>

#include "platform/base/Clock.h"
#include "platform/sound/SoundStatus.h"

class AlertSound {
 public:
  explicit AlertSound(const std::string& theme = "freedesktop");
  ~AlertSound();
  AlertSound(const AlertSound&) = delete;
  AlertSound& operator=(const AlertSound&) = delete;

  // Plays the sound. `due`: the moment the beat was due (from a timer tick);
  // nothing: as soon as it can.
  void Beep(std::optional<TimePoint> due);
  // Resumes the audio stream at once if it sleeps (it does after a few
  // seconds with no beep): call it when a beat may be near, so that it is on
  // time.
  void Wake();
  // From a beep's due time to the moment it is heard, constant: show what
  // goes with the beep this long after its due time. Zero when the theme
  // silences the bell.
  Duration OutputLatency() const;
  // Whether beeps are heard now; always kSounding when the theme silences
  // the bell (there is nothing to hear).
  SoundStatus Status() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};
