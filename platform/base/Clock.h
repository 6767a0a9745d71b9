#pragma once
// Time as the event loop sees it: the monotonic clock in the program, a
// manual clock in tests. Nothing in the platform reads the wall clock.

#include <chrono>

using Clock = std::chrono::steady_clock;
using TimePoint = Clock::time_point;
using Duration = Clock::duration;
using std::chrono::milliseconds;
