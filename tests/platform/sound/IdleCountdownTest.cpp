/*
 * Feeds scripted calls to an IdleCountdown and checks after each whether the stream should sleep.
 * The countdown remembers earlier calls, so a case's steps must run in order.
 */
#include "platform/sound/IdleCountdown.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

constexpr std::int64_t kIdle = 144000;  // 3 s at 48 kHz
constexpr std::int64_t kBlock = 1024;

TEST(IdleCountdownTest, SleepsOnlyAfterAWholeIdleStretch) {
  struct Step {
    // Compared only for change, not size: 7 falling to 3 wakes the stream too.
    std::uint64_t activity;
    std::int64_t frame;
    bool sleeps;
  };
  struct Case {
    const char* name;
    std::vector<Step> steps;
  };
  // The stretch runs from the first frame seen or the last change of activity. Activity at 144000
  // - 1024 = 142976 therefore moves the sleep to 286976, and one frame earlier is still awake.
  const Case cases[] = {
      {"from the start", {{0, 0, false}, {0, kIdle - 1, false}, {0, kIdle, true}}},
      {"the stream need not start at frame 0",
       {{0, 5000, false}, {0, 5000 + kIdle - 1, false}, {0, 5000 + kIdle, true}}},
      {"activity starts the stretch over",
       {{0, 0, false},
        {1, kIdle - kBlock, false},
        {1, kIdle, false},
        {1, 2 * kIdle - kBlock - 1, false},
        {1, 2 * kIdle - kBlock, true}}},
      {"activity while asleep wakes it",
       {{0, 0, false},
        {0, kIdle, true},
        {0, kIdle, true},
        {1, kIdle, false},
        {1, 2 * kIdle - 1, false},
        {1, 2 * kIdle, true}}},
      {"any change of the counter counts", {{7, 0, false}, {7, kIdle, true}, {3, kIdle, false}}},
  };
  for (const Case& c : cases) {
    // A new countdown for each case, so no stretch carries over.
    IdleCountdown idle(kIdle);
    for (std::size_t i = 0; i < c.steps.size(); ++i) {
      const Step& step = c.steps[i];
      EXPECT_EQ(idle.ShouldSleep(step.activity, step.frame), step.sleeps)
          << c.name << ", step " << i;
    }
  }
}

}  // namespace
