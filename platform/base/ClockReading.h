#pragma once
// A moment of the clock as trace lines write it: nanoseconds since the
// clock's start, a whole number that tools can subtract.

#include <chrono>

#include "platform/base/Clock.h"

inline long long Nanos(TimePoint t) {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(t.time_since_epoch()).count();
}
