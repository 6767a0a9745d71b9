// Timers: the anchored schedule, restarts, same-value writes, interval 0,
// missed periods and the order of ticks due together.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/core/Timer.h"
#include "tests/kit/HeadlessSession.h"

namespace {

using std::chrono::duration_cast;

// One change to the timer, `atMs` counted from the start of the session and not from the step
// before. Steps must be listed in time order, as the test advances by the difference between
// neighbours; two steps may share a time and then run in list order.
struct Step {
  int atMs;
  std::function<void(TTimer&)> change;
};

struct TimerCase {
  // A script for one timer and the times at which it must tick. `untilMs` may not be earlier than
  // the last step, and ticks are compared in full, so an extra tick fails a case as surely as a
  // missing one.
  std::string name;
  std::vector<Step> steps;
  int untilMs;
  std::vector<int> ticksMs;
};

// Returns a setter to be run later by the test, so the value is captured by copy: the argument is
// gone by the time the step runs.
auto Interval(unsigned ms) {
  return [ms](TTimer& t) { t.Interval = ms; };
}
auto Enabled(bool on) {
  return [on](TTimer& t) { t.Enabled = on; };
}

class TimerSchedule : public testing::TestWithParam<TimerCase> {};

std::string CaseName(const testing::TestParamInfo<TimerCase>& c) {
  return c.param.name;
}

TEST_P(TimerSchedule, TicksWhenDue) {
  HeadlessSession session;
  TComponent owner(nullptr);
  TTimer* timer = NewComponent<TTimer>(&owner);
  // A new timer runs without being switched on, as the tests further down rely on. Off first, the
  // period is started by the case's own `Enabled` step.
  timer->Enabled = false;
  std::vector<int> ticks;
  timer->OnTimer = [&](TObject*) {
    ticks.push_back(static_cast<int>(duration_cast<milliseconds>(session.Elapsed()).count()));
  };
  int now = 0;
  for (const Step& step : GetParam().steps) {
    // Ticks due up to this moment are delivered before the change is made: with a step at 150 and
    // a period of 100, the tick at 100 still belongs to the old setting.
    session.Advance(milliseconds(step.atMs - now));
    now = step.atMs;
    step.change(*timer);
  }
  session.Advance(milliseconds(GetParam().untilMs - now));
  EXPECT_EQ(ticks, GetParam().ticksMs);
}

// The expected times follow from when the period last started. A new interval of 50 set at 150
// gives 200, 250 and 300, not a tick at 150; off at 150 and on at 170 gives 270 and 370, with
// nothing left over from the first run.
INSTANTIATE_TEST_SUITE_P(
    Cases, TimerSchedule,
    testing::Values(
        TimerCase{"TicksEveryIntervalFromSwitchOn",
                  {{0, Interval(100)}, {0, Enabled(true)}},
                  350,
                  {100, 200, 300}},
        TimerCase{"PeriodStartsWhenSwitchedOn",
                  {{0, Interval(100)}, {30, Enabled(true)}},
                  350,
                  {130, 230, 330}},
        TimerCase{"NewIntervalStartsThePeriodOver",
                  {{0, Interval(100)}, {0, Enabled(true)}, {150, Interval(50)}},
                  320,
                  {100, 200, 250, 300}},
        TimerCase{"SameIntervalChangesNothing",
                  {{0, Interval(100)}, {0, Enabled(true)}, {150, Interval(100)}},
                  350,
                  {100, 200, 300}},
        TimerCase{"SwitchingOnAgainChangesNothing",
                  {{0, Interval(100)}, {0, Enabled(true)}, {150, Enabled(true)}},
                  350,
                  {100, 200, 300}},
        TimerCase{
            "OffStopsAndOnStartsAfresh",
            {{0, Interval(100)}, {0, Enabled(true)}, {150, Enabled(false)}, {170, Enabled(true)}},
            380,
            {100, 270, 370}},
        TimerCase{"IntervalWhileOffTakesEffectAtSwitchOn",
                  {{0, Interval(100)}, {50, Interval(40)}, {60, Enabled(true)}},
                  190,
                  {100, 140, 180}},
        TimerCase{"IntervalZeroNeverTicks", {{0, Interval(0)}, {0, Enabled(true)}}, 5000, {}},
        TimerCase{"IntervalFromZeroStartsThen",
                  {{0, Interval(0)}, {0, Enabled(true)}, {250, Interval(100)}},
                  480,
                  {350, 450}}),
    CaseName);

TEST(Timer, HandlerTimeDoesNotDrift) {
  HeadlessSession session;
  TComponent owner(nullptr);
  TTimer* timer = NewComponent<TTimer>(&owner);
  timer->Interval = 100;
  std::vector<long> due;
  timer->OnTimer = [&](TObject*) {
    // The due time is recorded instead of the clock, which the handler itself pushes 30 ms on. A
    // schedule counted from the end of the handler would put the second tick at 230 instead of
    // 200.
    due.push_back(duration_cast<milliseconds>(*Application->TickDueTime() - TimePoint()).count());
    session.MoveClock(milliseconds(30));  // a slow handler
  };
  const long start = duration_cast<milliseconds>(session.Backend().Now() - TimePoint()).count();
  session.Advance(milliseconds(1000));
  ASSERT_EQ(due.size(), 10u);
  for (size_t k = 0; k < due.size(); ++k) EXPECT_EQ(due[k] - start, 100 * long(k + 1));
}

TEST(Timer, MissedPeriodsComeAsOneTickOnTheSchedule) {
  HeadlessSession session;
  TComponent owner(nullptr);
  TTimer* timer = NewComponent<TTimer>(&owner);
  timer->Interval = 100;
  const TimePoint start = session.Backend().Now();
  std::vector<Duration> due;
  timer->OnTimer = [&](TObject*) { due.push_back(*Application->TickDueTime() - start); };

  // The clock moves without any tick being delivered; `Settle` then lets the timer catch up.
  // Periods ended at 100, 200 and 300, and the single tick carries the latest of them.
  session.MoveClock(milliseconds(350));  // the loop was busy for three periods
  session.Settle();
  // An assertion that ends the test, as the next line would read past the end of an empty vector.
  ASSERT_EQ(due.size(), 1u);
  EXPECT_EQ(due[0], milliseconds(300));

  // From 350 to 410 passes 400. Had the period been counted anew from the late tick at 350, the
  // next would be due at 450 and this would see none.
  session.Advance(milliseconds(60));  // to 410: the schedule stayed anchored
  ASSERT_EQ(due.size(), 2u);
  EXPECT_EQ(due[1], milliseconds(400));
}

TEST(Timer, TicksDueTogetherComeInCreationOrder) {
  HeadlessSession session;
  TComponent owner(nullptr);
  TTimer* first = NewComponent<TTimer>(&owner);
  TTimer* second = NewComponent<TTimer>(&owner);
  first->Enabled = false;
  second->Enabled = false;
  std::string order;
  first->OnTimer = [&](TObject*) { order += "1"; };
  second->OnTimer = [&](TObject*) { order += "2"; };
  // Switched on in the opposite order, within one handler.
  second->Interval = 50;
  first->Interval = 100;
  // `second` is started first and has already ticked once by 100, so ordering by start or by last
  // tick would put it ahead there. Only creation order gives "12" at 100 and at 200.
  second->Enabled = true;
  first->Enabled = true;
  session.Advance(milliseconds(200));
  EXPECT_EQ(order, "212212");  // 50: 2; 100: 1, 2; 150: 2; 200: 1, 2
}

TEST(Timer, FreedTimerStopsTicking) {
  HeadlessSession session;
  TComponent owner(nullptr);
  TTimer* timer = NewComponent<TTimer>(&owner);
  timer->Interval = 10;
  int ticks = 0;
  timer->OnTimer = [&](TObject*) { ++ticks; };
  session.Advance(milliseconds(25));
  // Freed while its owner lives on. Ticks came at 10 and 20; the next 100 ms would have brought
  // ten more.
  timer->Free();
  session.Advance(milliseconds(100));
  EXPECT_EQ(ticks, 2);
}

}  // namespace
