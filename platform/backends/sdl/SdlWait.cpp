#include "platform/backends/sdl/SdlWait.h"

#include <sys/prctl.h>

#include <thread>

namespace {

// SDL's wait ends this long before the deadline or up to a millisecond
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

bool WaitSdlEvent(SDL_Event& event, std::optional<TimePoint> deadline, bool exact) {
  if (!deadline) return SDL_WaitEvent(&event) == 1;
  for (;;) {
    if (SDL_PollEvent(&event) == 1) return true;
    const Duration left = *deadline - Clock::now();
    if (left <= Duration::zero()) return false;
    const auto sdlMs = std::chrono::floor<milliseconds>(left - kFinalStretch).count();
    if (sdlMs > 0) {
      if (SDL_WaitEventTimeout(&event, static_cast<int>(sdlMs)) == 1) return true;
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
