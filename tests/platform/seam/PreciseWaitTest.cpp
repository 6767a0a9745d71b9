#include "platform/seam/PreciseWait.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {

// A source of events like a window system's: its timed wait counts whole
// milliseconds. `eventOnWait` is the number of the timed wait (from 1) in
// which an event comes; 0: none ever comes.
class ScriptedSource : public EventSource {
 public:
  bool waiting = false;
  int eventOnWait = 0;
  std::vector<int> timedWaits;  // the milliseconds each timed wait was given
  int forever = 0;

  bool Poll() override { return waiting; }
  bool WaitFor(int ms) override {
    timedWaits.push_back(ms);
    if (static_cast<int>(timedWaits.size()) == eventOnWait) return true;
    std::this_thread::sleep_for(milliseconds(ms));
    return false;
  }
  bool WaitForever() override {
    ++forever;
    return true;
  }
};

TEST(PreciseWait, AnEventAlreadyWaitingIsTakenWithoutWaiting) {
  ScriptedSource source;
  source.waiting = true;
  EXPECT_TRUE(WaitPrecisely(source, Clock::now() + milliseconds(50)));
  EXPECT_TRUE(source.timedWaits.empty());
}

TEST(PreciseWait, WithoutADeadlineTheSourceWaitsForAsLongAsItTakes) {
  ScriptedSource source;
  EXPECT_TRUE(WaitPrecisely(source, std::nullopt));
  EXPECT_EQ(source.forever, 1);
  EXPECT_TRUE(source.timedWaits.empty());
}

TEST(PreciseWait, AnEventDuringTheSourcesWaitEndsIt) {
  ScriptedSource source;
  source.eventOnWait = 1;
  EXPECT_TRUE(WaitPrecisely(source, Clock::now() + milliseconds(50)));
  EXPECT_EQ(source.timedWaits.size(), 1u);
}

// However late the source's waits and the sleeps wake (a busy machine), the
// wait never ends before its deadline, and the source is never asked to
// wait into the last stretch before it, where its whole milliseconds would
// overshoot.
TEST(PreciseWait, NoEventEndsAtTheDeadlineNeverBefore) {
  for (const bool exact : {true, false}) {
    SCOPED_TRACE(exact ? "exact" : "not exact");
    ScriptedSource source;
    const TimePoint start = Clock::now();
    const TimePoint deadline = start + milliseconds(30);
    EXPECT_FALSE(WaitPrecisely(source, deadline, exact));
    EXPECT_GE(Clock::now(), deadline);
    for (const int ms : source.timedWaits) {
      EXPECT_GE(ms, 1);
      EXPECT_LE(ms, 30 - 4);
    }
  }
}

TEST(PreciseWait, ADeadlinePassedAlreadyEndsAtOnce) {
  ScriptedSource source;
  EXPECT_FALSE(WaitPrecisely(source, Clock::now() - milliseconds(1)));
  EXPECT_TRUE(source.timedWaits.empty());
}

}  // namespace
