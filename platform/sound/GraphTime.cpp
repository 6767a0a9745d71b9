/*
 * Turns one timing snapshot into a point on the stream's clock, by converting the graph's delay to
 * stream frames and taking it, with the queued and buffered frames, off the end of what was
 * written.
 */
#include "platform/sound/GraphTime.h"

#include <algorithm>

std::optional<HeardReading> ReadGraphTime(const GraphTime& time, std::int64_t written,
                                          std::int64_t quantum, int rate, TimePoint oldest) {
  if (time.now <= 0) return std::nullopt;
  const TimePoint at{std::chrono::nanoseconds(time.now)};
  if (at < oldest) return std::nullopt;
  // The delay in our frames: ticks x rateNum / rateDenom seconds x rate.
  double delayFrames = static_cast<double>(time.delay);
  // Without a full tick rate the delay already counts as stream frames. Otherwise 1024 ticks of
  // 1/48000 s become 940.8 frames at 44100.
  if (time.rateDenom > 0 && time.rateNum > 0) {
    delayFrames = delayFrames * static_cast<double>(time.rateNum) * rate /
                  static_cast<double>(time.rateDenom);
  }
  const double ahead = std::max(0.0, delayFrames) + static_cast<double>(time.queued) +
                       static_cast<double>(time.buffered);
  // A cycle shorter than the quantum gives no credit.
  const double longer = static_cast<double>(std::max<std::int64_t>(0, time.cycleFrames - quantum));
  return HeardReading{.at = at,
                      .heardFrame = static_cast<double>(written) - ahead,
                      .beyond = std::chrono::duration_cast<Duration>(
                          std::chrono::duration<double>((ahead + longer) / rate))};
}
