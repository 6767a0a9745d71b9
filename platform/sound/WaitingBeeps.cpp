#include "platform/sound/WaitingBeeps.h"

#include <algorithm>

WaitingBeeps::WaitingBeeps(int rate) : rate_(rate) {
  dues_.reserve(kMost);
}

void WaitingBeeps::Add(TimePoint due) {
  if (dues_.size() < kMost) dues_.push_back(due);
}

void WaitingBeeps::PlaceAll(
    const std::function<std::optional<std::int64_t>(TimePoint)>& frameFor, std::int64_t written,
    const std::function<std::int64_t(std::int64_t frame, TimePoint due)>& start) {
  bool clockSays = false;
  for (const TimePoint due : dues_) {
    const std::optional<std::int64_t> wanted = frameFor(due);
    clockSays = clockSays || wanted.has_value();
    std::int64_t frame = std::max(wanted.value_or(written), written);
    if (last_ && due > last_->due) {
      const auto apart =
          std::chrono::duration_cast<std::chrono::nanoseconds>(due - last_->due).count();
      frame = std::max(frame, last_->frame + apart * rate_ / 1'000'000'000);
    }
    last_ = Placed{due, start(frame, due)};
  }
  dues_.clear();
  // From here the clock places the beeps; the next to wait comes after a
  // new start, on a new timeline.
  if (clockSays) last_.reset();
}
