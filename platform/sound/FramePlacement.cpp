#include "platform/sound/FramePlacement.h"

#include <algorithm>
#include <cmath>

#include "platform/base/ClockReading.h"

namespace {

// A moment further than this from the latest callback is taken as this far:
// the line means nothing there, and the arithmetic stays small.
constexpr Duration kMaxDistance = std::chrono::seconds(10);
// The line's correction is rounded to this many steps a frame.
constexpr double kCorrectionSteps = 1 << 20;

}  // namespace

FramePlacement::FramePlacement(int rate, Duration safety)
    : rate_(rate),
      safetyFrames_(std::chrono::duration_cast<std::chrono::nanoseconds>(safety).count() * rate /
                    1'000'000'000) {}

void FramePlacement::Reset() {
  count_ = 0;
  next_ = 0;
  lastCallback_.reset();
  origin_.reset();
  resuming_ = false;
  resumeCallback_.reset();
}

void FramePlacement::Resumed() {
  Reset();
  resuming_ = true;
}

double FramePlacement::Seconds(TimePoint t) const {
  return static_cast<double>(Nanos(t) - Nanos(origin_->time)) / 1e9;
}

double FramePlacement::NominalFrames(TimePoint from, TimePoint to) const {
  // Exact for whole milliseconds: both factors and the quotient are whole.
  return static_cast<double>(Nanos(to) - Nanos(from)) * rate_ / 1e9;
}

double FramePlacement::Ahead(const Callback& c) const {
  return static_cast<double>(c.frame - origin_->frame) - NominalFrames(origin_->time, c.time);
}

const FramePlacement::Callback& FramePlacement::Floor(std::size_t newest) const {
  const Callback* earliest = nullptr;
  for (std::size_t i = 1; i <= std::min(newest, count_); ++i) {
    const Callback& c = callbacks_[(next_ + kWindow - i) % kWindow];
    if (earliest == nullptr || Ahead(c) > Ahead(*earliest)) earliest = &c;
  }
  return *earliest;
}

void FramePlacement::Fit(double x, double y, double now) {
  if (fit_.Empty()) {
    // The line so far holds the fit for its first seconds, so that it
    // moves over from the floors of the first window gradually.
    fit_.Add(now, line_.At(now), now, kSeedWeight);
  }
  fit_.Add(x, y, now);
  line_ = fit_.Current();
  if (resumeCallback_ && fit_.Learnt()) {
    const double frames = line_.At(Seconds(resumeCallback_->time)) - Ahead(*resumeCallback_);
    const auto late =
        std::chrono::duration_cast<Duration>(std::chrono::duration<double>(frames / rate_));
    if (late > Duration::zero() && late < kGap) resumeLateness_ = late;
    resumeCallback_.reset();
  }
}

void FramePlacement::Observe(TimePoint callbackTime, std::int64_t firstFrame) {
  if (lastCallback_ && callbackTime - *lastCallback_ > kGap) Reset();
  const bool waited = !lastCallback_ || callbackTime - *lastCallback_ >= kNoWait;
  lastCallback_ = callbackTime;
  if (!waited) return;

  Callback latest{callbackTime, firstFrame};
  if (!origin_ && resuming_) {
    // This callback waited for the stream to run dry; as late as the last
    // time, it puts the floor where the device now is.
    resumeCallback_ = latest;
    if (resumeLateness_) latest.time -= *resumeLateness_;
  }
  resuming_ = false;
  callbacks_[next_] = latest;
  next_ = (next_ + 1) % kWindow;
  count_ = std::min(count_ + 1, kWindow);
  if (!origin_) {
    origin_ = latest;
    anchor_ = latest;
    fit_.Restart();
    line_ = Line{0, 0, fit_.LearntSlope()};
    return;
  }

  const Callback& floor = Floor(kWindow);
  anchor_ = floor;
  const double x = Seconds(floor.time);
  const double y = Ahead(floor);
  if (count_ < kWindow) {
    line_ = Line{x, y, fit_.LearntSlope()};
    return;
  }
  // The newest callbacks alone tell a stream that moved before its old
  // callbacks have left the window and spoilt the fit.
  const Callback& recent = Floor(kRecent);
  const double lost = Frames(kLost);
  if (!fit_.Empty() && (std::abs(y - line_.At(x)) > lost ||
                        std::abs(Ahead(recent) - line_.At(Seconds(recent.time))) > lost)) {
    Reset();
    Observe(callbackTime, firstFrame);
    return;
  }
  Fit(x, y, Seconds(callbackTime));
}

std::optional<std::int64_t> FramePlacement::StreamFrameAt(TimePoint moment) const {
  if (!origin_) return std::nullopt;
  const TimePoint t =
      std::clamp(moment, *lastCallback_ - kMaxDistance, *lastCallback_ + kMaxDistance);
  // From the floor, so that whole milliseconds from it are whole frames; the
  // line's correction is rounded to a millionth of a frame or so, so that
  // rounding noise in the fit cannot tip a whole frame over.
  const double correction = line_.At(Seconds(t)) - Ahead(anchor_);
  const double rounded = std::round(correction * kCorrectionSteps) / kCorrectionSteps;
  return anchor_.frame +
         static_cast<std::int64_t>(std::floor(NominalFrames(anchor_.time, t) + rounded));
}

std::optional<std::int64_t> FramePlacement::FrameFor(TimePoint due) const {
  const auto frame = StreamFrameAt(due);
  if (!frame) return std::nullopt;
  return *frame + safetyFrames_;
}
