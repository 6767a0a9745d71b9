/*
 * Keeps a short list of plays and mixes them by absolute frame number, so a stretch rendered again
 * comes out the same unless Start or Commit changed the list between. Start settles where plays
 * fade, Render only reads that, and Commit drops the ended ones.
 */
#include "platform/sound/Mixer.h"

#include <algorithm>

Mixer::Mixer(StereoSound sound, int fadeFrames)
    : sound_(std::move(sound)), fadeFrames_(std::max(1, fadeFrames)) {
  // The list never outgrows this, so adding a play does not reallocate.
  voices_.reserve(kMaxVoices);
}

std::int64_t Mixer::End(const Voice& voice) const {
  return std::min(voice.start + sound_.Frames(), voice.fadeStart + fadeFrames_);
}

std::int64_t Mixer::Start(std::int64_t atFrame) {
  const std::int64_t start = std::max(atFrame, committed_);
  // Compared after the move to the committed frame, so two late starts landing there become one
  // play.
  const bool duplicate = std::any_of(voices_.begin(), voices_.end(),
                                     [&](const Voice& voice) { return voice.start == start; });
  if (duplicate || voices_.size() == kMaxVoices) return start;
  // Each play fades out where the next one in stream order begins, whatever
  // order the starts came in.
  Voice added{start, start + sound_.Frames()};
  // With plays at 0 and 1000, one added at 500 makes the first fade from 500 and itself fades from
  // 1000.
  for (Voice& voice : voices_) {
    if (voice.start < start) voice.fadeStart = std::min(voice.fadeStart, start);
    if (voice.start > start) added.fadeStart = std::min(added.fadeStart, voice.start);
  }
  voices_.push_back(added);
  return start;
}

void Mixer::Render(float* out, int frames, std::int64_t firstFrame) const {
  std::fill(out, out + std::ptrdiff_t{frames} * 2, 0.0f);
  const std::int64_t lastFrame = firstFrame + frames;
  const auto fade = static_cast<float>(fadeFrames_);
  for (const Voice& voice : voices_) {
    const std::int64_t end = End(voice);
    const std::int64_t fadeEnd = voice.fadeStart + fadeFrames_;
    for (std::int64_t frame = std::max(voice.start, firstFrame); frame < std::min(end, lastFrame);
         ++frame) {
      // Over 144 fade frames the gain falls from 1 to 1/144. The constructor's minimum of one
      // frame keeps the division defined.
      const float gain =
          frame < voice.fadeStart ? 1.0f : static_cast<float>(fadeEnd - frame) / fade;
      const float* sample = &sound_.samples[std::size_t((frame - voice.start) * 2)];
      float* mixed = out + (frame - firstFrame) * 2;
      mixed[0] += gain * sample[0];
      mixed[1] += gain * sample[1];
    }
  }
}

void Mixer::Commit(std::int64_t frame) {
  // An older frame never moves the mark back.
  committed_ = std::max(committed_, frame);
  std::erase_if(voices_, [&](const Voice& voice) { return End(voice) <= committed_; });
}
