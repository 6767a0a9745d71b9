/*
 * Checks the frames at which queued beeps are started once their stream can take them. Beeps are
 * added by due time, then PlaceAll gets a function that may give a frame for a due time, the first
 * frame still to be written, and a callback that the tests use to record each placement. The
 * expected frames come from three lower bounds: the clock's frame, the first writable frame, and
 * the distance from the beep before.
 */
#include "platform/sound/WaitingBeeps.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

constexpr int kRate = 48000;
const TimePoint kStart = TimePoint{} + std::chrono::hours(100);

struct Placed {
  std::int64_t frame;
  TimePoint due;
  bool operator==(const Placed&) const = default;
};

// Beeps due 60 ms apart from kStart, placed with `frameFor`; the first
// frame still to be written is 10'000.
std::vector<Placed> PlaceThree(
    const std::function<std::optional<std::int64_t>(TimePoint)>& frameFor) {
  WaitingBeeps waiting(kRate);
  for (int k = 0; k < 3; ++k) waiting.Add(kStart + k * milliseconds(60));
  std::vector<Placed> placed;
  // The callback returns the frame it was given, as if the beep started exactly there, so the
  // recorded frames show the placing alone.
  waiting.PlaceAll(frameFor, 10'000, [&](std::int64_t frame, TimePoint due) {
    placed.push_back({frame, due});
    return frame;
  });
  EXPECT_TRUE(waiting.Empty());
  return placed;
}

TEST(WaitingBeepsTest, EachGoesToItsFrameWhenTheClockSaysIt) {
  const auto frameFor = [](TimePoint due) {
    // At 48 frames a millisecond, beeps 60 ms apart lie 2,880 frames apart. All three lie past
    // 10,000, so nothing shifts them.
    return std::optional<std::int64_t>(20'000 + (due - kStart) / milliseconds(1) * 48);
  };
  const std::vector<Placed> expected = {
      {20'000, kStart}, {22'880, kStart + milliseconds(60)}, {25'760, kStart + milliseconds(120)}};
  EXPECT_EQ(PlaceThree(frameFor), expected);
}

TEST(WaitingBeepsTest, WithoutTheClockTheyGoFromTheFirstFrameStillToBeWrittenAsFarApartAsDue) {
  const std::vector<Placed> expected = {
      {10'000, kStart}, {12'880, kStart + milliseconds(60)}, {15'760, kStart + milliseconds(120)}};
  EXPECT_EQ(PlaceThree([](TimePoint) { return std::nullopt; }), expected);
}

TEST(WaitingBeepsTest, FramesAlreadyWrittenPushThemOnButNeverCloserTogether) {
  // The clock came late: the first two frames are written already.
  const auto frameFor = [](TimePoint due) {
    // The clock gives 7,000, 9,880 and 12,760. The first moves up to 10,000, and the others follow
    // at 2,880 frames each; the third moves to 15,760 although 12,760 could still be written.
    return std::optional<std::int64_t>(7'000 + (due - kStart) / milliseconds(1) * 48);
  };
  const std::vector<Placed> expected = {
      {10'000, kStart}, {12'880, kStart + milliseconds(60)}, {15'760, kStart + milliseconds(120)}};
  EXPECT_EQ(PlaceThree(frameFor), expected);
}

TEST(WaitingBeepsTest, NoMoreThanTheMostWait) {
  WaitingBeeps waiting(kRate);
  for (std::size_t k = 0; k < 3 * WaitingBeeps::kMost; ++k) {
    waiting.Add(kStart + static_cast<int>(k) * milliseconds(60));
  }
  std::size_t placed = 0;
  waiting.PlaceAll([](TimePoint) { return std::nullopt; }, 0,
                   [&](std::int64_t frame, TimePoint) {
                     ++placed;
                     return frame;
                   });
  EXPECT_EQ(placed, WaitingBeeps::kMost);
}

TEST(WaitingBeepsTest, ABeepWaitingInALaterTurnKeepsItsDistanceFromTheOneBefore) {
  WaitingBeeps waiting(kRate);
  std::vector<Placed> placed;
  const auto start = [&](std::int64_t frame, TimePoint due) {
    placed.push_back({frame, due});
    return frame;
  };
  const auto noClock = [](TimePoint) { return std::optional<std::int64_t>(); };
  waiting.Add(kStart);
  waiting.PlaceAll(noClock, 10'000, start);
  // Still no clock, and only 15 ms written since: 60 ms after the first.
  waiting.Add(kStart + milliseconds(60));
  // 10,720 is writable, but the beep before went to 10,000, so this one goes to 12,880. The
  // distance has to outlast the PlaceAll call that emptied the queue.
  waiting.PlaceAll(noClock, 10'720, start);
  // The clock says, and frames written since push it on.
  waiting.Add(kStart + milliseconds(120));
  // The distance wins again: 12,880 + 2,880 = 15,760 lies past both the clock's 14,000 and the
  // writable 14,500.
  waiting.PlaceAll([](TimePoint) { return std::optional<std::int64_t>(14'000); }, 14'500, start);
  // A new wait (after a new start) owes nothing to the beeps before.
  waiting.Add(kStart + milliseconds(180));
  // Keeping the distance would give 18,640; the expected 15,000 shows that it was dropped after a
  // turn in which the clock answered.
  waiting.PlaceAll(noClock, 15'000, start);
  const std::vector<Placed> expected = {{10'000, kStart},
                                        {12'880, kStart + milliseconds(60)},
                                        {15'760, kStart + milliseconds(120)},
                                        {15'000, kStart + milliseconds(180)}};
  EXPECT_EQ(placed, expected);
}

}  // namespace
