/*
 * Gives WaitPrecisely three ways to ask SDL's queue, each writing into the caller's own SDL_Event,
 * which holds a new event only after true.
 */
#include "platform/backends/sdl/SdlWait.h"

#include "platform/seam/PreciseWait.h"

namespace {

class SdlEvents : public EventSource {
 public:
  explicit SdlEvents(SDL_Event& event) : event_(event) {}
  bool Poll() override { return SDL_PollEvent(&event_) == 1; }
  bool WaitFor(int ms) override { return SDL_WaitEventTimeout(&event_, ms) == 1; }
  // SDL_WaitEvent returns 0 on an error, so this can end without an event.
  bool WaitForever() override { return SDL_WaitEvent(&event_) == 1; }

 private:
  SDL_Event& event_;
};

}  // namespace

bool WaitSdlEvent(SDL_Event& event, std::optional<TimePoint> deadline, bool exact) {
  SdlEvents events(event);
  return WaitPrecisely(events, deadline, exact);
}
