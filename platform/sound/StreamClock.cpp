/*
 * Maps moments to frames as the origin's frame, plus the nominal frames since, plus the fit's
 * correction, so the fit handles only small deviations. Observe sets the origin before the private
 * helpers read it.
 */
#include "platform/sound/StreamClock.h"

#include <cmath>

#include "platform/base/ClockReading.h"

StreamClock::StreamClock(int rate) : nominal_(rate) {}

void StreamClock::Reset() {
  origin_.reset();
}

// origin_ must be set: it is dereferenced unchecked.
double StreamClock::Seconds(TimePoint moment) const {
  return static_cast<double>(Nanos(moment) - Nanos(origin_->time)) / 1e9;
}

double StreamClock::NominalFrames(TimePoint moment) const {
  // The product is a whole number for whole milliseconds, and exact.
  return static_cast<double>(Nanos(moment) - Nanos(origin_->time)) * nominal_ / 1e9;
}

void StreamClock::Observe(TimePoint moment, double heardFrame) {
  const double lost = std::chrono::duration<double>(kLost).count() * nominal_;
  // At 48 kHz the limit is 144 frames.
  if (origin_ &&
      std::abs(heardFrame - origin_->frame - NominalFrames(moment) - Ahead(moment)) > lost) {
    origin_.reset();
  }
  if (!origin_) {
    origin_ = Origin{moment, heardFrame};
    fit_.Restart();
    ++restarts_;
  }
  const double x = Seconds(moment);
  fit_.Add(x, heardFrame - origin_->frame - NominalFrames(moment), x);
}

std::optional<std::int64_t> StreamClock::FrameAt(TimePoint moment) const {
  if (!origin_) return std::nullopt;
  // Floor rounds down for negative frames too, where a plain cast would round towards zero.
  return static_cast<std::int64_t>(
      std::floor(origin_->frame + NominalFrames(moment) + Ahead(moment)));
}
