#pragma once
// Waiting for events until a deadline, to a few microseconds.
//
// A window system's own wait usually counts whole milliseconds and wakes up
// to a millisecond or more late (SDL's does). So it waits only until a short
// stretch before the deadline; a plain sleep on the monotonic clock takes
// most of the rest, ending a little before the deadline, and a short spin
// the last microseconds (the sleep's own wake-up takes about that long).
// Input is seen at once for all but the last four or five milliseconds.
// Nothing polls.

#include <optional>

#include "platform/base/Clock.h"

// A back end's source of events, as the precise wait uses it. Each call
// that returns true has taken one event, which the source keeps for its
// caller.
class EventSource {
 public:
  virtual ~EventSource() = default;
  // Takes an event already waiting, if one is.
  virtual bool Poll() = 0;
  // Waits up to `ms` milliseconds (at least 1) for an event.
  virtual bool WaitFor(int ms) = 0;
  // Waits for an event for as long as it takes.
  virtual bool WaitForever() = 0;
};

// For the calling thread (and the threads it starts later): timers that
// fire within a microsecond of their time instead of the kernel's default
// 50 µs slack, which would otherwise be most of the final sleep's lateness.
void TightenTimerSlack();

// Waits for the next event of `events` until `deadline` (none: for as long
// as it takes). True when an event was taken; false when the deadline
// passed first, never before it. Not `exact`: no spin, the deadline is met
// to the sleep's wake-up (a tenth of a millisecond, median), for less CPU.
bool WaitPrecisely(EventSource& events, std::optional<TimePoint> deadline, bool exact = true);
