#pragma once
// The audio stream the alert sound plays on, opened once at 48 kHz stereo:
// a stream on the user's sound server (PulseStream) when there is one, else
// the SDL audio device (float). SDL_AUDIODRIVER, when set to another of
// SDL's drivers, chooses the SDL device.
//
// On the SDL device the callback (on SDL's audio thread) mixes and reports
// itself to the frame placement; Play (on the caller's thread) schedules a
// play, under the device's lock.
//
// A beep due at a timer tick is placed at the frame that sounds its due time
// plus a constant delay, however late the tick came; a beep with no due time
// starts at the next frame rendered.
//
// After kIdle with no play and no Wake the stream sleeps (PulseStream corks
// its stream; on the SDL device the callback waits inside SDL's audio
// thread, as SDL's own pause would keep the thread feeding silence), so the
// process makes no wake-ups for sound and the device may sleep. Wake, or a
// play, resumes it at once.
//
// With no device it stays silent and says so once on standard error; a lost
// device is closed, and Play tries to open one again at most every 2 s.
//
// ZARVENTO_BEEP_AT_NEXT_CALLBACK=1 starts every beep at the next callback
// (on the sound server: the next stretch written), the naive way, for
// comparison in the timing benchmark. ZARVENTO_TRACE (see TraceFile) gets a
// line for each callback or timing reading, beep, sleep and wake.

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>

#include "platform/app/Clock.h"
#include "platform/base/TraceFile.h"
#include "platform/sound/FramePlacement.h"
#include "platform/sound/IdleCountdown.h"
#include "platform/sound/Mixer.h"
#include "platform/sound/PulseStream.h"
#include "platform/sound/StereoSound.h"

class AudioOutput {
 public:
  // Both streams play at the sound server stream's rate.
  static constexpr int kRate = PulseStream::kRate;
  static constexpr Duration kIdle = milliseconds(3000);

  // `sound` at kRate.
  explicit AudioOutput(StereoSound sound);
  ~AudioOutput();
  AudioOutput(const AudioOutput&) = delete;
  AudioOutput& operator=(const AudioOutput&) = delete;

  // Plays the sound OutputLatency() after `due`; nothing: as soon as it can.
  void Play(std::optional<TimePoint> due);
  // Resumes a sleeping stream now, and keeps it awake for kIdle more.
  void Wake();
  // From a due time to the moment its sound is heard: the safety delay plus
  // the device's buffering, as well as it is known.
  Duration OutputLatency() const { return pulse_ ? PulseStream::kLatency : latency_; }

 private:
  static void Callback(void* user, std::uint8_t* stream, int bytes);
  // On the audio thread: waits while the stream is idle.
  void SleepWhileIdle();
  void TryOpen();
  bool TryOpenSoundServer();
  void Close();

  StereoSound sound_;
  std::unique_ptr<PulseStream> pulse_;  // when there is a sound server
  Mixer mixer_;
  FramePlacement placement_;
  std::int64_t framesRendered_ = 0;  // the stream position; audio thread only
  std::uint32_t device_ = 0;         // SDL_AudioDeviceID; 0: none open
  bool audioInitialized_ = false;
  bool silent_ = false;  // standard error last said we run silently
  bool atNextCallback_ = false;
  Duration latency_;
  TimePoint lastAttempt_;
  TraceFile trace_;

  std::mutex idleMutex_;  // guards what follows
  std::condition_variable idleWake_;
  IdleCountdown idle_;
  std::uint64_t activity_ = 0;  // bumped by every play and Wake
  bool closing_ = false;
};
