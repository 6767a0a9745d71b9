#include "platform/seam/FrameSchedule.h"

#include <algorithm>
#include <utility>

std::optional<FrameToShow> FrameSchedule::Offer(const PixelView& frame, const TRect& dirty,
                                                std::optional<TimePoint> due, Duration latency,
                                                TimePoint now) {
  if (due) {
    // Never before a frame held earlier: this one contains its changes.
    const TimePoint showAt =
        held_.empty() ? *due + latency : std::max(*due + latency, held_.back().showAt);
    if (showAt > now) {
      HeldFrame held{.width = frame.width,
                     .height = frame.height,
                     .dirty = dirty,
                     .due = *due,
                     .showAt = showAt};
      if (!spare_.empty()) {
        held.pixels = std::move(spare_.back());
        spare_.pop_back();
      }
      held.pixels.resize(static_cast<size_t>(frame.width) * static_cast<size_t>(frame.height));
      for (int y = 0; y < frame.height; ++y) {
        std::copy_n(frame.Row(y), frame.width,
                    held.pixels.data() + static_cast<long>(y) * frame.width);
      }
      held_.push_back(std::move(held));
      if (held_.size() > kMaxHeld) {
        held_[1].dirty = held_[1].dirty.Union(held_[0].dirty);
        Recycle(std::move(held_.front()));
        held_.pop_front();
      }
      return std::nullopt;
    }
  }
  const std::optional<TimePoint> shown = due             ? due
                                         : held_.empty() ? std::nullopt
                                                         : std::optional(held_.back().due);
  return FrameToShow{frame, DropAll().Union(dirty), shown};
}

std::optional<TimePoint> FrameSchedule::NextAt() const {
  if (held_.empty()) return std::nullopt;
  return held_.front().showAt;
}

std::optional<FrameToShow> FrameSchedule::TakeDue(TimePoint now) {
  if (held_.empty() || held_.front().showAt > now) return std::nullopt;
  TRect dirty;
  while (!held_.empty() && held_.front().showAt <= now) {
    dirty = dirty.Union(held_.front().dirty);
    Recycle(std::move(shown_));
    shown_ = std::move(held_.front());
    held_.pop_front();
  }
  return FrameToShow{ViewOf(shown_), dirty, shown_.due};
}

TRect FrameSchedule::DropAll() {
  TRect dirty;
  for (HeldFrame& held : held_) {
    dirty = dirty.Union(held.dirty);
    Recycle(std::move(held));
  }
  held_.clear();
  return dirty;
}

void FrameSchedule::Recycle(HeldFrame&& held) {
  if (held.pixels.capacity() > 0 && spare_.size() < kMaxHeld) {
    spare_.push_back(std::move(held.pixels));
  }
  held.pixels = {};
}
