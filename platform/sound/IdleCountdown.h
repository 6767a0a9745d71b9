#pragma once
// When the audio stream may sleep: once it has rendered a whole idle
// stretch of frames with nothing asking for it. Whoever wants the stream
// bumps an activity counter (a beep, a timer about to tick); the audio
// callback asks before each buffer. Pure bookkeeping, no clock and no lock:
// the audio output keeps the counter under its own lock.

#include <cstdint>

class IdleCountdown {
 public:
  explicit IdleCountdown(std::int64_t idleFrames) : idleFrames_(idleFrames) {}

  // Before rendering from stream frame `frame`, with the activity counter
  // at `activity`: true when no activity came for idleFrames frames.
  bool ShouldSleep(std::uint64_t activity, std::int64_t frame) {
    if (!started_ || activity != activity_) {
      started_ = true;
      activity_ = activity;
      since_ = frame;
    }
    return frame - since_ >= idleFrames_;
  }

 private:
  std::int64_t idleFrames_;
  bool started_ = false;
  std::uint64_t activity_ = 0;
  std::int64_t since_ = 0;  // the frame when the last activity was seen
};
