#include "platform/seam/PreciseWait.h"

#include <sys/prctl.h>

#include <thread>

namespace {

// The source's wait ends this long before the deadline or up to a millisecond
// earlier (it counts whole milliseconds). Its wake-up is late by a few
// tenths of a millisecond, and on a busy machine now and then by a few
// milliseconds: this much margin keeps those off the deadline, so that only
// the final sleep's own lateness is left. Input waits at most this long.
constexpr Duration kFinalStretch = milliseconds(4);
// The final sleep ends this long before the deadline, about what a sleep's
// wake-up takes here (60 to 80 µs): the spin after it is short, and the
// deadline is met to a few microseconds (median).
constexpr Duration kSpin = std::chrono::microseconds(100);

constexpr unsigned long kTimerSlackNs = 1000;

}  // namespace

void TightenTimerSlack() {
  prctl(PR_SET_TIMERSLACK, kTimerSlackNs);
}

bool WaitPrecisely(EventSource& events, std::optional<TimePoint> deadline, bool exact) {
  if (!deadline) return events.WaitForever();
  for (;;) {
    if (events.Poll()) return true;
    const Duration left = *deadline - Clock::now();
    if (left <= Duration::zero()) return false;
    const auto coarseMs = std::chrono::floor<milliseconds>(left - kFinalStretch).count();
    if (coarseMs > 0) {
      if (events.WaitFor(static_cast<int>(coarseMs))) return true;
      continue;
    }
    if (!exact) {
      std::this_thread::sleep_until(*deadline);
      return false;
    }
    std::this_thread::sleep_until(*deadline - kSpin);
    while (Clock::now() < *deadline) {
    }
    return false;
  }
}
