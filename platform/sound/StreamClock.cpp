#include "platform/sound/StreamClock.h"

#include <algorithm>
#include <cmath>

namespace {

double Nanos(Duration d) {
  return static_cast<double>(std::chrono::duration_cast<std::chrono::nanoseconds>(d).count());
}

}  // namespace

StreamClock::StreamClock(int rate) : nominal_(rate) {}

void StreamClock::Reset() {
  origin_.reset();
}

double StreamClock::Seconds(TimePoint moment) const {
  return Nanos(moment - origin_->time) / 1e9;
}

double StreamClock::NominalFrames(TimePoint moment) const {
  // The product is a whole number for whole milliseconds, and exact.
  return Nanos(moment - origin_->time) * nominal_ / 1e9;
}

void StreamClock::Observe(TimePoint moment, double heardFrame) {
  if (origin_ && std::abs(heardFrame - origin_->frame - NominalFrames(moment) - Ahead(moment)) >
                     Nanos(kLost) * nominal_ / 1e9) {
    origin_.reset();
  }
  if (!origin_) {
    origin_ = Origin{moment, heardFrame};
    w_ = wx_ = wxx_ = wy_ = wxy_ = 0;
    lastX_ = 0;
    intercept_ = 0;
    slope_ = learntSlope_;
    ++restarts_;
  }
  const double x = Seconds(moment);
  const double y = heardFrame - origin_->frame - NominalFrames(moment);
  const double keep = std::exp(-(x - lastX_) / kMemorySeconds);
  w_ = w_ * keep + 1;
  wx_ = wx_ * keep + x;
  wxx_ = wxx_ * keep + x * x;
  wy_ = wy_ * keep + y;
  wxy_ = wxy_ * keep + x * y;
  lastX_ = x;
  const double mx = wx_ / w_;
  const double my = wy_ / w_;
  const double sxx = std::max(0.0, wxx_ - w_ * mx * mx);
  const double sxy = wxy_ - w_ * mx * my;
  // The slope leans on the rate learnt before until the readings outweigh it.
  slope_ = (sxy + kRatePriorWeight * learntSlope_) / (sxx + kRatePriorWeight);
  intercept_ = my - slope_ * mx;
  if (x >= kLearnSeconds) learntSlope_ = slope_;
}

std::optional<std::int64_t> StreamClock::FrameAt(TimePoint moment) const {
  if (!origin_) return std::nullopt;
  return static_cast<std::int64_t>(
      std::floor(origin_->frame + NominalFrames(moment) + Ahead(moment)));
}
