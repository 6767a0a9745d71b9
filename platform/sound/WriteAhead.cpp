/*
 * Turns frame positions passed in by the caller into write sizes and beep positions, keeping no
 * state between calls beyond the two fixed settings.
 */
#include "platform/sound/WriteAhead.h"

#include <algorithm>

WriteAhead::WriteAhead(std::int64_t ahead, std::int64_t step) : ahead_(ahead), step_(step) {}

std::int64_t WriteAhead::ToWrite(std::int64_t asked, std::int64_t written,
                                 std::optional<std::int64_t> heardNow) const {
  std::int64_t frames = std::max<std::int64_t>(0, asked);
  // With ahead_ 1920, heard 1000 and written 2500, 420 frames fit, cut to 384 in steps of 48. An
  // end already past the limit gives a negative count, which becomes 0 below.
  if (heardNow) frames = std::min(frames, *heardNow + ahead_ - written);
  // Down to whole steps: a part left over is asked for again with the next
  // request.
  return std::max<std::int64_t>(0, frames / step_ * step_);
}

std::int64_t WriteAhead::Place(std::optional<std::int64_t> wanted, std::int64_t written) {
  return wanted ? std::max(*wanted, written) : written;
}

std::int64_t WriteAhead::For(std::int64_t request, std::int64_t inHand, std::int64_t least) {
  return std::max(least, request + inHand);
}

std::optional<std::int64_t> WriteAhead::BeforeFirstReading(std::int64_t untilHeard,
                                                           std::int64_t startLag,
                                                           std::int64_t least) const {
  // 2000 frames until heard with a lag of 500 leaves 1500, cut to 1488 in steps of 48.
  const std::int64_t frames = (untilHeard - startLag) / step_ * step_;
  if (frames < least) return std::nullopt;
  return frames;
}
