#pragma once
// The alert sound on an SDL audio device, opened once at 48 kHz stereo
// (float) with one of SDL's drivers, for when there is no sound server.
//
// The callback (on SDL's audio thread) mixes and reports itself to the frame
// placement; Play (on the caller's thread) schedules a play under the
// device's lock, which the callback holds only while it mixes. A beep due at
// a timer tick is placed at the frame that sounds its due time plus a
// constant delay, however late the tick came; a beep with no due time starts
// at the next frame rendered.
//
// After kIdle with no play and no Wake the callback waits inside SDL's audio
// thread (as SDL's own pause would keep the thread feeding silence), so the
// process makes no wake-ups for sound and the device may sleep. Wake, or a
// play, resumes it at once.
//
// SDL's audio subsystem is started with the driver and ended with the
// device: one device at a time. Opening may wait on the device: open it off
// the event loop's thread.

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <variant>

#include "platform/base/TraceFile.h"
#include "platform/sound/FramePlacement.h"
#include "platform/sound/IdleCountdown.h"
#include "platform/sound/Mixer.h"
#include "platform/sound/SoundOutput.h"
#include "platform/sound/StereoSound.h"

class SdlAudioDevice : public SoundOutput {
 public:
  static constexpr int kRate = 48000;
  static constexpr Duration kIdle = milliseconds(3000);

  // The device SDL's `driver` opens by default, or why there is none.
  // `sound` at kRate. `atNextCallback`: start every beep at the next
  // callback instead, the naive way (for comparison in the timing
  // benchmark).
  static std::variant<std::unique_ptr<SdlAudioDevice>, std::string> Open(const std::string& driver,
                                                                         StereoSound sound,
                                                                         bool atNextCallback);
  ~SdlAudioDevice() override;
  SdlAudioDevice(const SdlAudioDevice&) = delete;
  SdlAudioDevice& operator=(const SdlAudioDevice&) = delete;

  void Play(std::optional<TimePoint> due) override;
  void Wake() override;
  bool Lost() const override;
  Duration Latency() const override;

 private:
  SdlAudioDevice(StereoSound sound, bool atNextCallback);
  static void Callback(void* user, std::uint8_t* stream, int bytes);
  // On the audio thread: waits while the stream is idle.
  void SleepWhileIdle();

  Mixer mixer_;
  FramePlacement placement_;
  std::int64_t framesRendered_ = 0;  // the stream position; audio thread only
  std::uint32_t device_ = 0;         // SDL_AudioDeviceID; 0: none open
  bool atNextCallback_;
  TraceFile trace_;

  std::mutex idleMutex_;  // guards what follows
  std::condition_variable idleWake_;
  IdleCountdown idle_;
  std::uint64_t activity_ = 0;  // bumped by every play and Wake
  bool closing_ = false;
};
