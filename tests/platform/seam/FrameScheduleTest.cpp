/*
 * Drives FrameSchedule with made-up times, so nothing here waits for a clock. Offer hands in a
 * painted frame: without a due time it comes straight back, with one it is held until that time
 * plus the sound latency has come, and TakeDue then releases it. The tests go on painting into the
 * same buffer after an offer, which shows that held frames keep their own pixels. What is released
 * carries the changed area of every frame it replaces, and the random test at the end checks this
 * by keeping a simulated screen up to date from those areas alone.
 */
#include "platform/seam/FrameSchedule.h"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <vector>

namespace {

constexpr Duration kLatency = milliseconds(50);
// Later than the zero time at which SetUp offers its frame, so time does not run backwards within
// a test.
const TimePoint kT0 = TimePoint{} + milliseconds(1000);

// A 4 × 2 frame the form paints into, as the form's own buffer would be.
class FrameScheduleTest : public testing::Test {
 protected:
  std::vector<Pixel> buffer_ = std::vector<Pixel>(8, 0);
  // Points into buffer_, which therefore has to be declared first and must not be resized.
  PixelView frame_{buffer_.data(), 4, 2, 4};
  FrameSchedule schedule_;

  // The window's first frame is painted whole.
  void SetUp() override {
    // A first frame is shown whole whatever its dirty part. Getting it out of the way here lets
    // the tests see the parts they pass themselves.
    ASSERT_TRUE(schedule_.Offer(frame_, frame_.Bounds(), std::nullopt, kLatency, TimePoint{}));
  }

  // Paints `dirty` with `colour` and offers the frame.
  std::optional<FrameToShow> Paint(Pixel colour, TRect dirty, std::optional<TimePoint> due,
                                   TimePoint now) {
    for (int y = dirty.Top; y < dirty.Bottom; ++y) {
      for (int x = dirty.Left; x < dirty.Right; ++x) frame_.At(x, y) = colour;
    }
    return schedule_.Offer(frame_, dirty, due, kLatency, now);
  }
};

// Right and bottom are exclusive. Union gives the enclosing rectangle, so left and right together
// cover the whole frame, the untouched columns between them included.
const TRect kLeft{0, 0, 1, 2};
const TRect kRight{3, 0, 4, 2};
const TRect kTop{0, 0, 4, 1};

TEST_F(FrameScheduleTest, FrameWithoutDueTimeIsShownAtOnce) {
  const auto shown = Paint(7, kLeft, std::nullopt, kT0);
  ASSERT_TRUE(shown);
  // A frame shown at once is the form's own buffer, not a copy.
  EXPECT_EQ(shown->frame.pixels, buffer_.data());
  EXPECT_EQ(shown->dirty, kLeft);
  EXPECT_FALSE(shown->due);
  EXPECT_FALSE(schedule_.NextAt());
}

TEST(FrameScheduleFirstTest, FirstFrameAndOneOfAnotherSizeAreShownWhole) {
  std::vector<Pixel> buffer(12, 5);
  FrameSchedule schedule;
  for (const int width : {4, 6}) {
    SCOPED_TRACE(width);
    const PixelView frame{buffer.data(), width, 2, width};
    // The time is exactly the due time plus latency, so both frames can be shown at once, and only
    // one column is marked as changed. That the whole comes back is due to the new size: nothing
    // of the old picture can be kept.
    const auto shown = schedule.Offer(frame, kLeft, kT0, kLatency, kT0 + kLatency);
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->dirty, frame.Bounds());
  }
}

TEST_F(FrameScheduleTest, TickFrameIsHeldUntilItsSoundAndShownAsItWas) {
  EXPECT_FALSE(Paint(7, kLeft, kT0, kT0 + milliseconds(1)));
  EXPECT_EQ(schedule_.NextAt(), kT0 + kLatency);
  std::fill(buffer_.begin(), buffer_.end(), Pixel{9});  // the form paints on

  // Held until 1050 ms, as the tick is at 1000 and the latency is 50: at 1049 there is nothing, at
  // 1050 the frame.
  EXPECT_FALSE(schedule_.TakeDue(kT0 + kLatency - milliseconds(1)));
  const auto shown = schedule_.TakeDue(kT0 + kLatency);
  ASSERT_TRUE(shown);
  EXPECT_EQ(shown->frame.At(0, 1), 7u);
  EXPECT_EQ(shown->frame.At(3, 1), 0u);  // as it was before
  EXPECT_EQ(shown->frame.width, 4);
  EXPECT_EQ(shown->frame.height, 2);
  EXPECT_EQ(shown->dirty, kLeft);
  // The tick's own time is reported, without the latency added.
  EXPECT_EQ(shown->due, kT0);
  EXPECT_FALSE(schedule_.NextAt());
  EXPECT_FALSE(schedule_.TakeDue(kT0 + kLatency * 2));
}

TEST_F(FrameScheduleTest, TickFrameWhoseSoundIsPastOrNowIsShownAtOnce) {
  // The first value is the exact moment, which already counts as due; the second is 30 ms late.
  for (const Duration late : {kLatency, kLatency + milliseconds(30)}) {
    SCOPED_TRACE(late.count());
    const auto shown = Paint(7, kLeft, kT0, kT0 + late);
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->due, kT0);
  }
  // No sound device: no latency.
  EXPECT_TRUE(schedule_.Offer(frame_, kLeft, kT0, Duration::zero(), kT0));
}

TEST_F(FrameScheduleTest, EachHeldFrameIsShownAtItsOwnMoment) {
  // A beat, then another timer's tick 20 ms later: the beat's frame is not
  // kept back for the second tick.
  EXPECT_FALSE(Paint(1, kLeft, kT0, kT0));
  EXPECT_FALSE(Paint(2, kRight, kT0 + milliseconds(20), kT0 + milliseconds(20)));
  EXPECT_EQ(schedule_.Held(), 2u);

  const auto first = schedule_.TakeDue(kT0 + kLatency);
  ASSERT_TRUE(first);
  EXPECT_EQ(first->frame.At(0, 0), 1u);
  EXPECT_EQ(first->dirty, kLeft);
  EXPECT_EQ(first->due, kT0);
  EXPECT_EQ(schedule_.NextAt(), kT0 + milliseconds(20) + kLatency);

  const auto second = schedule_.TakeDue(kT0 + milliseconds(20) + kLatency);
  ASSERT_TRUE(second);
  // Each held frame is a complete picture, so the second also contains the first one's change,
  // while its dirty part names only what is new.
  EXPECT_EQ(second->frame.At(0, 0), 1u);
  EXPECT_EQ(second->frame.At(3, 0), 2u);
  EXPECT_EQ(second->dirty, kRight);
}

TEST_F(FrameScheduleTest, LateTakeShowsTheNewestDueFrameWithTheOlderParts) {
  EXPECT_FALSE(Paint(1, kLeft, kT0, kT0));
  EXPECT_FALSE(Paint(2, kRight, kT0 + milliseconds(20), kT0 + milliseconds(20)));
  EXPECT_FALSE(Paint(3, kTop, kT0 + milliseconds(40), kT0 + milliseconds(40)));

  // At 1070 ms the first two frames are due, from 1050 and 1070, and the third has to wait until
  // 1090.
  const auto shown = schedule_.TakeDue(kT0 + milliseconds(20) + kLatency);
  ASSERT_TRUE(shown);
  EXPECT_EQ(shown->frame.At(0, 0), 1u);
  EXPECT_EQ(shown->frame.At(3, 0), 2u);
  EXPECT_EQ(shown->frame.At(1, 0), 0u);
  // The first frame is skipped and never reaches the screen by itself. Without its part in the
  // union the left column would stay out of date.
  EXPECT_EQ(shown->dirty, kLeft.Union(kRight));
  EXPECT_EQ(shown->due, kT0 + milliseconds(20));
  EXPECT_EQ(schedule_.Held(), 1u);
}

TEST_F(FrameScheduleTest, FrameWithoutDueTimeTakesEverythingHeldAlong) {
  EXPECT_FALSE(Paint(1, kLeft, kT0, kT0));
  EXPECT_FALSE(Paint(2, kRight, kT0 + milliseconds(20), kT0 + milliseconds(20)));
  // At 1025 ms neither held frame is due yet, but the new picture already contains their changes.
  // They are dropped and their parts added to its own.
  const auto shown = Paint(3, kTop, std::nullopt, kT0 + milliseconds(25));
  ASSERT_TRUE(shown);
  EXPECT_EQ(shown->frame.pixels, buffer_.data());
  EXPECT_EQ(shown->dirty, kLeft.Union(kRight).Union(kTop));
  EXPECT_EQ(shown->due, kT0 + milliseconds(20));  // it shows that tick's changes, early
  EXPECT_FALSE(schedule_.NextAt());
  EXPECT_FALSE(schedule_.TakeDue(kT0 + milliseconds(500)));
}

TEST_F(FrameScheduleTest, NewerFrameIsNeverShownBeforeAnOlderOne) {
  // It contains the older frame's changes.
  EXPECT_FALSE(Paint(1, kLeft, kT0 + milliseconds(30), kT0));
  // Due at 1060 ms, yet the frame before it waits until 1080. Showing this one first would reveal
  // the older change too early.
  EXPECT_FALSE(Paint(2, kRight, kT0 + milliseconds(10), kT0 + milliseconds(1)));
  EXPECT_FALSE(schedule_.TakeDue(kT0 + milliseconds(10) + kLatency));
  // Nor shown at once because its own moment has passed.
  EXPECT_FALSE(Paint(3, kTop, kT0 + milliseconds(5), kT0 + milliseconds(60)));
  const auto shown = schedule_.TakeDue(kT0 + milliseconds(30) + kLatency);
  ASSERT_TRUE(shown);
  // The third frame painted the top row over the first one's pixel, so the newest picture is the
  // one shown.
  EXPECT_EQ(shown->frame.At(0, 0), 3u);
  EXPECT_EQ(shown->dirty, kLeft.Union(kRight).Union(kTop));
}

TEST_F(FrameScheduleTest, TooManyHeldFramesDropTheOldestIntoTheNext) {
  const int n = static_cast<int>(FrameSchedule::kMaxHeld);
  // The first frame's part is the top row; every other one a single pixel.
  EXPECT_FALSE(Paint(100, kTop, kT0, kT0));
  // With the frame above this makes one more than can be held, which forces the oldest out.
  for (int k = 1; k <= n; ++k) {
    const TimePoint due = kT0 + milliseconds(k);
    EXPECT_FALSE(Paint(Pixel(100 + k), {1, 1, 2, 2}, due, due));
  }
  EXPECT_EQ(schedule_.Held(), FrameSchedule::kMaxHeld);
  EXPECT_EQ(schedule_.NextAt(), kT0 + milliseconds(1) + kLatency);
  const auto shown = schedule_.TakeDue(kT0 + milliseconds(1) + kLatency);
  ASSERT_TRUE(shown);
  EXPECT_EQ(shown->frame.At(0, 0), 100u);
  EXPECT_EQ(shown->frame.At(1, 1), 101u);
  // The dropped frame's row is still reported as changed. Its pixels are in the next picture, but
  // the screen would not be given them otherwise.
  EXPECT_EQ(shown->dirty, kTop.Union({1, 1, 2, 2}));
}

// Frames of random parts at random moments, some with due times and some
// without, and takes at random moments: the screen, given each frame's
// dirty part, always equals the picture that frame was painted as.
TEST(FrameScheduleStormTest, TheScreenShowsEachPictureAsPainted) {
  constexpr int kWidth = 12;
  constexpr int kHeight = 8;
  // The fixed seed makes a run repeatable with the same standard library, and the trace in the
  // loop names the step that failed.
  std::mt19937 random(11);
  const auto between = [&random](int low, int high) {
    return std::uniform_int_distribution<int>(low, high)(random);
  };
  std::vector<Pixel> buffer(kWidth * kHeight, 0);
  const PixelView frame{buffer.data(), kWidth, kHeight, kWidth};
  std::vector<Pixel> screen(buffer.size(), 0);
  // Two ticks can fall on the same millisecond, as time may advance by 0. The later picture then
  // replaces the earlier, which fits TakeDue releasing the newest frame that is due.
  std::map<long long, std::vector<Pixel>> painted;  // by due time
  FrameSchedule schedule;
  TimePoint now = kT0;
  // Copies just the dirty part, as a real screen update would. A part that is reported too small
  // leaves old pixels behind, and the comparison of whole pictures finds them.
  const auto show = [&](const FrameToShow& shown) {
    for (int y = shown.dirty.Top; y < shown.dirty.Bottom; ++y) {
      for (int x = shown.dirty.Left; x < shown.dirty.Right; ++x) {
        screen[y * kWidth + x] = shown.frame.At(x, y);
      }
    }
  };
  int shownCount = 0;
  for (int step = 0; step < 3000; ++step) {
    SCOPED_TRACE(step);
    now += milliseconds(between(0, 9));
    // Due frames are taken before the next one is painted and offered, so the screen receives the
    // pictures in the order of their painting.
    if (const auto due = schedule.TakeDue(now)) {
      show(*due);
      ASSERT_TRUE(due->due);
      EXPECT_EQ(screen, painted.at(due->due->time_since_epoch().count()));
      ++shownCount;
    }
    const int left = between(0, kWidth - 1);
    const int top = between(0, kHeight - 1);
    // The far edges are drawn from one past the near ones, so the part is at least one pixel and
    // stays inside the frame.
    const TRect dirty{left, top, between(left + 1, kWidth), between(top + 1, kHeight)};
    // A colour of its own for each step, and not the 0 the screen starts with, so a missed update
    // cannot go unnoticed by matching an older colour.
    const Pixel colour = static_cast<Pixel>(step + 1);
    for (int y = dirty.Top; y < dirty.Bottom; ++y) {
      for (int x = dirty.Left; x < dirty.Right; ++x) frame.At(x, y) = colour;
    }
    const bool tick = between(0, 3) > 0;
    // The picture is saved before the offer, since the buffer is painted over in later steps while
    // the frame waits.
    if (tick) painted[now.time_since_epoch().count()] = buffer;
    if (const auto at =
            schedule.Offer(frame, dirty, tick ? std::optional(now) : std::nullopt, kLatency, now)) {
      show(*at);
      // What Offer returns is the picture just painted, so the screen must now match the live
      // buffer rather than a saved one.
      EXPECT_EQ(screen, buffer);
      ++shownCount;
    }
  }
  // The comparisons run only when a frame is released; without this bound a schedule that showed
  // next to nothing would pass.
  EXPECT_GT(shownCount, 100);
}

}  // namespace
