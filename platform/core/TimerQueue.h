#pragma once
// TimerQueue: the armed timers and when each is next due.

#include <optional>
#include <vector>

#include "platform/base/Clock.h"

class TTimer;

class TimerQueue {
 public:
  // Ticks due at start + k x period, k = 1, 2, ...; re-arming replaces the
  // schedule.
  void Arm(TTimer* timer, TimePoint start, Duration period);
  void Disarm(TTimer* timer);
  bool Armed(const TTimer* timer) const;

  std::optional<TimePoint> NextDue() const;

  struct Tick {
    TTimer* timer;
    // The latest due time not after `now`: missed periods are one tick.
    TimePoint due;
  };
  // The earliest tick due at or before `now` (ties: the lower sequence),
  // with its timer moved on to its first due time after `now`.
  std::optional<Tick> TakeDue(TimePoint now);

  unsigned long NextSequence() { return nextSequence_++; }

 private:
  struct Entry {
    TTimer* timer;
    TimePoint start;
    Duration period;
    TimePoint due;
  };
  std::vector<Entry> entries_;
  unsigned long nextSequence_ = 0;
};
