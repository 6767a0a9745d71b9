#include "platform/backends/sdl/SdlWait.h"

#include <sys/prctl.h>

#include <thread>

namespace {

// Long enough to cover SDL's lateness and its millisecond rounding.
constexpr Duration kFinalStretch = milliseconds(2);

constexpr unsigned long kTimerSlackNs = 1000;

}  // namespace

void TightenTimerSlack() {
  prctl(PR_SET_TIMERSLACK, kTimerSlackNs);
}

bool WaitSdlEvent(SDL_Event& event, std::optional<TimePoint> deadline) {
  if (!deadline) return SDL_WaitEvent(&event) == 1;
  for (;;) {
    if (SDL_PollEvent(&event) == 1) return true;
    const Duration left = *deadline - Clock::now();
    if (left <= Duration::zero()) return false;
    const auto sdlMs = std::chrono::floor<milliseconds>(left - kFinalStretch).count();
    if (sdlMs > 0) {
      if (SDL_WaitEventTimeout(&event, static_cast<int>(sdlMs)) == 1) return true;
    } else {
      std::this_thread::sleep_until(*deadline);
    }
  }
}
