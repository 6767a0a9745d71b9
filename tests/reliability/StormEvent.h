#pragma once
// StormEvent: one thing a person (or the machine) does to the running
// program in an event storm, and the seeded generator of long random lists
// of them. Lists are plain data, so a failing one can be replayed, shrunk
// and printed.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/seam/Backend.h"
#include "tests/kit/HeadlessSession.h"

struct StormEvent {
  enum class Kind {
    kClick,    // press and release at `at` with `button`
    kPress,    // press at `at` (a hold, when it is on an arrow)
    kRelease,  // release at `at`
    kMove,     // pointer to `at`
    kKey,      // `key`
    kHold,     // press at `at`, `ms` pass, release there
    kRun,      // `key` again and again until the tempo stops changing
    kAdvance,  // `ms` of virtual time pass, every tick in order
    kJump,     // the clock moves `ms` at once (the loop was busy), then the loop runs
    kNested,   // the clock moves `ms`, then `key` and `inner` are waiting together: the tempo
               // handler's own loop runs `inner`
    kExpose,   // the window system asks for everything to be painted again
  };

  Kind kind = Kind::kClick;
  TPoint at;
  MouseButton button = MouseButton::Left;
  ::Key key = ::Key::Up;
  int ms = 0;
  std::vector<StormEvent> inner;  // kNested only: clicks, presses, releases, moves, keys
};

// Places in the window worth aiming at: its controls, read from the real
// window at start-up.
struct StormTargets {
  std::vector<TRect> controls;
  TPoint upArrow;
  TPoint downArrow;
  TSize window;
};

// `count` events from `seed`; the same seed gives the same list.
std::vector<StormEvent> GenerateStorm(std::uint64_t seed, std::size_t count,
                                      const StormTargets& targets);

// Does the event to the program in `session`.
void Apply(const StormEvent& event, HeadlessSession& session);

// As one line a person can read.
std::string Describe(const StormEvent& event);
