#pragma once
// Waiting on time for SDL events.
//
// SDL's own wait counts whole milliseconds and wakes up to a millisecond or
// more late. So SDL waits only until a short stretch before the deadline;
// a plain sleep on the monotonic clock takes most of the rest, ending a
// little before the deadline, and a short spin the last microseconds (the
// sleep's own wake-up takes about that long). Input is seen at once for all
// but the last four or five milliseconds. Nothing polls.

#include <optional>

#include <SDL.h>

#include "platform/app/Clock.h"

// For the calling thread (and the threads it starts later): timers that
// fire within a microsecond of their time instead of the kernel's default
// 50 µs slack, which would otherwise be most of the final sleep's lateness.
void TightenTimerSlack();

// Waits for the next SDL event until `deadline` (none: for as long as it
// takes). True with `event` filled in; false when the deadline passed first.
// Not `exact`: no spin, the deadline is met to the sleep's wake-up (a tenth
// of a millisecond, median), for less CPU.
bool WaitSdlEvent(SDL_Event& event, std::optional<TimePoint> deadline, bool exact = true);
