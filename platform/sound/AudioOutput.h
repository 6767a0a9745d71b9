#pragma once
// The audio stream the alert sound plays on, at 48 kHz stereo: our stream on
// the user's sound server (PulseStream) when there is one, else an SDL audio
// device (SdlAudioDevice); OutputChooser says which, and what the program
// says about it. SDL_AUDIODRIVER, when set to another of SDL's drivers,
// chooses the SDL device.
//
// Nothing here waits on the sound server or a device on the caller's
// thread: a worker thread of its own opens the output, from the start, and
// hands it over when it is ready (OutputHandover); until then, and while it
// is lost, beeps are silent and the rest goes on. A lost output is tried
// again at most every kRetryInterval while beeps keep coming; the next beep
// after one is ready is heard.
//
// <prefix>BEEP_AT_NEXT_CALLBACK=1 (see ProgramDescription) starts every beep at the next callback
// (on the sound server: the next stretch written), the naive way, for
// comparison in the timing benchmark; <prefix>PULSE_PROTOCOL=1 plays
// through the PulseAudio protocol even where the server is PipeWire (see
// PipeWireChoice), for the same. <prefix>TRACE (see TraceFile) gets a
// line for each callback or timing reading, beep, sleep and wake.

#include <optional>
#include <string>
#include <thread>

#include "platform/base/Clock.h"
#include "platform/sound/OutputHandover.h"
#include "platform/sound/StereoSound.h"

class AudioOutput {
 public:
  // Both outputs play at this rate.
  static constexpr int kRate = 48000;
  static constexpr Duration kRetryInterval = milliseconds(2000);

  // `sound` at kRate.
  explicit AudioOutput(StereoSound sound);
  ~AudioOutput();
  AudioOutput(const AudioOutput&) = delete;
  AudioOutput& operator=(const AudioOutput&) = delete;

  // Plays the sound OutputLatency() after `due`; nothing: as soon as it can.
  void Play(std::optional<TimePoint> due) { handover_.Play(due); }
  // Resumes a sleeping stream now, and keeps it awake a few seconds more.
  void Wake() { handover_.Wake(); }
  // From a due time to the moment its sound is heard: the safety delay plus
  // the device's buffering, as well as it is known.
  Duration OutputLatency() const { return handover_.Latency(); }
  SoundStatus Status() const { return handover_.Status(); }

 private:
  void Run(std::stop_token stop);

  StereoSound sound_;
  std::string driver_;  // SDL_AUDIODRIVER, read once on the caller's thread
  bool atNextCallback_;
  bool pulseProtocol_;
  OutputHandover handover_;
  std::jthread worker_;  // last: it uses the others
};
