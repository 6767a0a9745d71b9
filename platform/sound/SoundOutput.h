#pragma once
// An open stream the alert sound plays on: our stream on the sound server
// (PulseStream) or an SDL audio device (SdlAudioDevice). Every call returns
// within a bounded, short time, whatever the server or device does: the
// event loop calls them on the beat.

#include <optional>

#include "platform/base/Clock.h"

class SoundOutput {
 public:
  virtual ~SoundOutput() = default;

  // Plays the sound Latency() after `due`; nothing: as soon as it can.
  virtual void Play(std::optional<TimePoint> due) = 0;
  // Resumes a sleeping stream now, and keeps it awake a few seconds more.
  virtual void Wake() = 0;
  // The server or device went away: the output plays nothing any more.
  virtual bool Lost() const = 0;
  // From a due time to the moment its sound is heard.
  virtual Duration Latency() const = 0;
};
