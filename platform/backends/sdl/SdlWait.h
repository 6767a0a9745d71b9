#pragma once
// Waiting on time for SDL events: the precise wait (PreciseWait) with SDL's
// queue as its source of events.

#include <optional>

#include <SDL.h>

#include "platform/base/Clock.h"

// Waits for the next SDL event until `deadline` (none: for as long as it
// takes). True with `event` filled in; false when the deadline passed first.
// Not `exact`: no spin at the end, for less CPU.
bool WaitSdlEvent(SDL_Event& event, std::optional<TimePoint> deadline, bool exact = true);
