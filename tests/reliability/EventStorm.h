#pragma once
// EventStorm: runs a list of storm events against the real window from
// start-up, checking every promise after each event, and shrinks a failing
// list to a short one that breaks the same promise.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "tests/reliability/ProgramWatch.h"
#include "tests/reliability/StormEvent.h"

struct StormFailure {
  std::size_t index;  // of the event after which the promise was broken
  Violation violation;
};

// Plants a fault in the freshly created window (to show that storms find
// faults); none for the real program.
using Tamper = std::function<void(TForm1&)>;

// The window's controls and arrows, from the real layout.
StormTargets TargetsOfTheWindow();

// A fresh program, the events one by one, the first broken promise; with
// `summary`, also what the program did.
std::optional<StormFailure> RunStorm(const std::vector<StormEvent>& events,
                                     const Tamper& tamper = {}, std::string* summary = nullptr);

// A short list that breaks the same promise, from start-up.
std::vector<StormEvent> ShrinkStorm(const std::vector<StormEvent>& events,
                                    const StormFailure& failure, const Tamper& tamper = {});

// What to print: the seed, what broke, and the short list.
std::string DescribeFailure(std::uint64_t seed, std::size_t count, const StormFailure& failure,
                            const std::vector<StormEvent>& shortest);
