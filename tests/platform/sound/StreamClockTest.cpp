#include "platform/sound/StreamClock.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <random>

namespace {

using std::chrono::nanoseconds;
using std::chrono::seconds;

constexpr int kRate = 48000;
const TimePoint kStart = TimePoint{} + std::chrono::hours(100);
constexpr Duration kReadingEvery = milliseconds(100);

// A device whose clock runs `ppm` parts per million fast against the steady
// clock, and readings of it as a sound server gives them: scattered by up to
// `scatter` frames either way, and one in twenty up to `late` frames late
// (the answer was picked up late).
struct Device {
  double ppm = 0;
  double scatter = 0;
  double late = 0;
  double firstFrame = 12345.5;
  TimePoint start = kStart;
  std::mt19937 random{7};

  double FramesPerSecond() const { return kRate * (1 + ppm * 1e-6); }
  double FrameAt(TimePoint t) const {
    return firstFrame + std::chrono::duration<double>(t - start).count() * FramesPerSecond();
  }
  double Reading(TimePoint t) {
    double frame = FrameAt(t) + std::uniform_real_distribution<double>(-scatter, scatter)(random);
    if (late > 0 && std::uniform_int_distribution<int>(0, 19)(random) == 0) {
      frame -= std::uniform_real_distribution<double>(0, late)(random);
    }
    return frame;
  }
  // Readings every kReadingEvery over [from, to).
  void Feed(StreamClock& clock, TimePoint from, TimePoint to) {
    for (TimePoint t = from; t < to; t += kReadingEvery) clock.Observe(t, Reading(t));
  }
};

TEST(StreamClockTest, NothingBeforeTheFirstReading) {
  StreamClock clock(kRate);
  EXPECT_FALSE(clock.FrameAt(kStart));
  clock.Observe(kStart, 100);
  EXPECT_EQ(clock.FrameAt(kStart), 100);
  clock.Reset();
  EXPECT_FALSE(clock.FrameAt(kStart));
}

TEST(StreamClockTest, ExactReadingsPlaceWholeMillisecondsFortyEightFramesApart) {
  Device device;
  StreamClock clock(kRate);
  device.Feed(clock, kStart, kStart + seconds(20));
  const TimePoint due = kStart + seconds(20) + nanoseconds(123457);
  const std::int64_t first = *clock.FrameAt(due);
  for (const int ms : {1, 60, 250, 600, 1000, 60060}) {
    EXPECT_EQ(*clock.FrameAt(due + milliseconds(ms)) - first, 48 * ms) << ms << " ms";
  }
}

// Beats 600 ms apart against the device's true frames, after the fit has
// had `settle` of readings; the readings go on between the beats.
struct BeatErrors {
  double largestSpacing = 0;   // frames, against the device's true spacing
  double largestPosition = 0;  // frames, against the frame truly heard then
};

BeatErrors Beat(Device& device, StreamClock& clock, TimePoint from, Duration settle, int beats) {
  device.Feed(clock, from, from + settle);
  BeatErrors errors;
  TimePoint t = from + settle;
  std::int64_t previous = *clock.FrameAt(t);
  for (int k = 1; k <= beats; ++k) {
    device.Feed(clock, t, t + milliseconds(600));
    t += milliseconds(600);
    const std::int64_t frame = *clock.FrameAt(t);
    errors.largestSpacing = std::max(
        errors.largestSpacing, std::abs(double(frame - previous) - 0.6 * device.FramesPerSecond()));
    errors.largestPosition =
        std::max(errors.largestPosition, std::abs(double(frame) - device.FrameAt(t)));
    previous = frame;
  }
  return errors;
}

TEST(StreamClockTest, ScatteredReadingsOfAnOffClockPlaceBeatsWithinAFrame) {
  struct Case {
    double ppm, scatter, late;
  };
  for (const Case c : {Case{0, 2, 10}, Case{10, 2, 10}, Case{110, 2, 10}, Case{-60, 3, 20}}) {
    Device device{.ppm = c.ppm, .scatter = c.scatter, .late = c.late};
    StreamClock clock(kRate);
    const BeatErrors errors = Beat(device, clock, kStart, seconds(60), 200);
    // Floor rounding alone can make a spacing one frame off the true one.
    EXPECT_LE(errors.largestSpacing, 1.5) << c.ppm << " ppm";
    EXPECT_LE(errors.largestPosition, 2.0) << c.ppm << " ppm";
    EXPECT_NEAR(clock.RateOffset(), kRate * c.ppm * 1e-6, kRate * 1e-6) << c.ppm << " ppm";
  }
}

TEST(StreamClockTest, AfterAResetTheLearntRateHoldsFromTheFirstReading) {
  Device device{.ppm = 110, .scatter = 2};
  StreamClock clock(kRate);
  device.Feed(clock, kStart, kStart + seconds(60));
  // The stream slept 5 s and resumes 10,000 frames on.
  const TimePoint resumed = kStart + seconds(65);
  clock.Reset();
  device.firstFrame = device.FrameAt(resumed) - device.FramesPerSecond() * 65 + 10000;
  const BeatErrors errors = Beat(device, clock, resumed, milliseconds(100), 20);
  EXPECT_LE(errors.largestPosition, 3.0);
  EXPECT_LE(errors.largestSpacing, 2.5);
  EXPECT_NEAR(clock.RateOffset(), kRate * 110e-6, kRate * 1e-6);
}

TEST(StreamClockTest, ATimelineThatMovesStartsTheFitAgainAtOnce) {
  Device device{.ppm = 30, .scatter = 1};
  StreamClock clock(kRate);
  device.Feed(clock, kStart, kStart + seconds(30));
  EXPECT_EQ(clock.Restarts(), 1);
  // An under-run: the device stopped taking frames for 40 ms.
  device.firstFrame -= 40 * 48;
  const TimePoint after = kStart + seconds(30);
  clock.Observe(after, device.Reading(after));
  EXPECT_EQ(clock.Restarts(), 2);
  EXPECT_NEAR(double(*clock.FrameAt(after + milliseconds(40))),
              device.FrameAt(after + milliseconds(40)), 2.0);
  EXPECT_NEAR(clock.RateOffset(), kRate * 30e-6, kRate * 1e-6);
}

}  // namespace
