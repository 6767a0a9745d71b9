#pragma once
// Mixes one sound into a stream, each play starting at an absolute stream
// frame. A play that starts while an earlier one still sounds fades that one
// out linearly over `fadeFrames` from its own first frame: no pile-up when
// beats come faster than the sound lasts, and no click.
//
// Frames may be rendered more than once (a stream written ahead renders a
// stretch again when a play starts inside it) until they are committed.
//
// Not thread-safe: the audio output calls it under its stream's lock.
// Render never allocates.

#include <cstdint>
#include <vector>

#include "platform/sound/StereoSound.h"

class Mixer {
 public:
  // Plays sounding or waiting at once; more starts are dropped.
  static constexpr std::size_t kMaxVoices = 8;

  Mixer(StereoSound sound, int fadeFrames);

  // Plays the sound from `atFrame`. A frame already committed means the
  // first one not committed: a late start plays the whole sound, late. A
  // second start at the same frame is ignored. Returns the frame the play
  // starts at.
  std::int64_t Start(std::int64_t atFrame);
  // Overwrites `out` with `frames` interleaved stereo frames: stream frames
  // firstFrame, firstFrame + 1, ..., none of them committed.
  void Render(float* out, int frames, std::int64_t firstFrame) const;
  // Frames before `frame` will not be rendered again.
  void Commit(std::int64_t frame);
  std::int64_t Committed() const { return committed_; }

 private:
  struct Voice {
    std::int64_t start;
    std::int64_t fadeStart;  // the natural end until a later start cuts it short
  };
  std::int64_t End(const Voice& voice) const;

  StereoSound sound_;
  std::int64_t fadeFrames_;
  std::vector<Voice> voices_;
  std::int64_t committed_ = 0;
};
