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
  std::optional<std::int64_t> previous;
  for (std::size_t i = 0; i < dues_.size(); ++i) {
    std::int64_t frame = std::max(frameFor(dues_[i]).value_or(written), written);
    if (previous) {
      const auto apart =
          std::chrono::duration_cast<std::chrono::nanoseconds>(dues_[i] - dues_[i - 1]).count();
      frame = std::max(frame, *previous + apart * rate_ / 1'000'000'000);
    }
    previous = start(frame, dues_[i]);
  }
  dues_.clear();
}
