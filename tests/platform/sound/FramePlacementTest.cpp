#include "platform/sound/FramePlacement.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <functional>

namespace {

using std::chrono::microseconds;
using std::chrono::nanoseconds;
using std::chrono::seconds;

constexpr int kRate = 48000;
constexpr std::int64_t kSafetyFrames = 1440;  // 30 ms
constexpr int kBlock = 960;                   // frames a callback: 20 ms, whole nanoseconds

const TimePoint kStart = TimePoint{} + std::chrono::hours(100);

// A device whose clock runs `ppm` parts per million fast against the steady
// clock: it takes frame f at kStart + f / (rate (1 + ppm)), and the callback
// that renders from f comes `lateness(k)` after that.
struct Device {
  double ppm = 0;
  std::function<Duration(int)> lateness = [](int) { return Duration::zero(); };
  std::int64_t firstFrame = 0;
  TimePoint start = kStart;

  double FramesPerSecond() const { return kRate * (1 + ppm * 1e-6); }
  // When frame f is due, on the steady clock.
  TimePoint TimeOf(double f) const {
    return start + nanoseconds(std::llround((f - double(firstFrame)) * 1e9 / FramesPerSecond()));
  }
  // The frame the device takes at `t`.
  double FrameAt(TimePoint t) const {
    const double s = std::chrono::duration<double>(t - start).count();
    return double(firstFrame) + s * FramesPerSecond();
  }
  std::int64_t Frame(int k) const { return firstFrame + std::int64_t(k) * kBlock; }
  TimePoint CallbackTime(int k) const { return TimeOf(double(Frame(k))) + lateness(k); }
  void Feed(FramePlacement& placement, int from, int to) const {
    for (int k = from; k < to; ++k) placement.Observe(CallbackTime(k), Frame(k));
  }
};

int CallbacksIn(Duration d) {
  return int(std::chrono::duration<double>(d).count() * kRate / kBlock);
}

// Late by a varying amount, up to 4 ms, and on time once in 15 callbacks, as
// callbacks that wait on a device's periods are.
Duration Jitter(int k) {
  return k % 15 == 0 ? Duration::zero() : microseconds((k * 7919) % 4000);
}

TEST(FramePlacementTest, NothingBeforeTheFirstCallbackOrAfterReset) {
  FramePlacement placement(kRate, milliseconds(30));
  EXPECT_EQ(placement.FrameFor(kStart), std::nullopt);
  EXPECT_EQ(placement.StreamFrameAt(kStart), std::nullopt);
  Device{}.Feed(placement, 0, 3);
  EXPECT_NE(placement.FrameFor(kStart), std::nullopt);
  placement.Reset();
  EXPECT_EQ(placement.FrameFor(kStart), std::nullopt);
}

TEST(FramePlacementTest, MapsAMomentToItsFramePlusTheSafetyDelay) {
  FramePlacement placement(kRate, milliseconds(30));
  const Device device{.lateness = Jitter};
  device.Feed(placement, 0, 200);
  const TimePoint t = device.TimeOf(double(device.Frame(199))) + milliseconds(7);
  EXPECT_EQ(placement.StreamFrameAt(t), device.Frame(199) + 7 * 48);
  EXPECT_EQ(placement.FrameFor(t), device.Frame(199) + 7 * 48 + kSafetyFrames);
  EXPECT_EQ(placement.FrameFor(t - microseconds(1)),
            device.Frame(199) + 7 * 48 + kSafetyFrames - 1);
}

TEST(FramePlacementTest, OnAnExactDeviceWholeMillisecondsAreExactly48FramesApart) {
  FramePlacement placement(kRate, milliseconds(30));
  const Device device{.lateness = Jitter};
  for (int k = 0; k < CallbacksIn(seconds(120)); k += 500) {
    device.Feed(placement, k, k + 500);
    for (const auto phase : {nanoseconds(0), nanoseconds(1), nanoseconds(777'777)}) {
      const TimePoint first = device.CallbackTime(k + 499) + phase;
      const std::int64_t base = *placement.FrameFor(first);
      for (const int ms : {1, 7, 60, 250, 600, 1000, 3001}) {
        ASSERT_EQ(*placement.FrameFor(first + milliseconds(ms)) - base, 48 * ms)
            << ms << " ms, phase " << phase.count() << ", after callback " << k + 499;
      }
    }
  }
  EXPECT_EQ(placement.RateOffset(), 0);
}

// A device off by some ppm, with jittery callbacks: after a while the mapping
// runs at its true rate and stays on its timeline.
TEST(FramePlacementTest, FollowsADeviceWhoseClockDiffers) {
  for (const double ppm : {20.0, -20.0, 100.0}) {
    FramePlacement placement(kRate, milliseconds(30));
    const Device device{.ppm = ppm, .lateness = Jitter};
    const int settle = CallbacksIn(seconds(30));
    device.Feed(placement, 0, settle);
    for (int k = settle; k < settle + CallbacksIn(seconds(600)); ++k) {
      device.Feed(placement, k, k + 1);
      if (k % 200 != 0) continue;
      // A beat due now sounds the frame the device takes now.
      const TimePoint now = device.CallbackTime(k);
      const double truth = device.FrameAt(now);
      ASSERT_NEAR(double(*placement.StreamFrameAt(now)), truth, 1.5) << ppm << " ppm at " << k;
      // Beats 600 ms apart land the device's 600 ms apart, to the frame.
      const double apart =
          double(*placement.StreamFrameAt(now + milliseconds(600)) - *placement.StreamFrameAt(now));
      ASSERT_NEAR(apart, 0.6 * device.FramesPerSecond(), 1.0) << ppm << " ppm at " << k;
    }
    EXPECT_NEAR(placement.RateOffset(), kRate * ppm * 1e-6, 0.05) << ppm;
  }
}

TEST(FramePlacementTest, ALateCallMapsToTheFrameOfItsDueTime) {
  FramePlacement placement(kRate, milliseconds(30));
  const Device device{.lateness = Jitter};
  device.Feed(placement, 0, 200);
  const TimePoint due = device.CallbackTime(199) + milliseconds(5);
  const std::int64_t onTime = *placement.FrameFor(due);
  // The tick that carries `due` arrives 90 ms later; callbacks ran meanwhile.
  device.Feed(placement, 200, 205);
  EXPECT_EQ(placement.FrameFor(due), onTime);
}

TEST(FramePlacementTest, OneLateCallbackMovesNothing) {
  FramePlacement placement(kRate, milliseconds(30));
  const Device device{.lateness = Jitter};
  device.Feed(placement, 0, 200);
  const TimePoint due = device.CallbackTime(199) + seconds(1);
  const std::int64_t before = *placement.FrameFor(due);
  placement.Observe(device.CallbackTime(200) + milliseconds(15), device.Frame(200));
  EXPECT_EQ(placement.FrameFor(due), before);
}

TEST(FramePlacementTest, ACallbackThatDidNotWaitIsLeftOut) {
  FramePlacement placement(kRate, milliseconds(30));
  const Device device{.lateness = Jitter};
  device.Feed(placement, 0, 200);
  const TimePoint due = device.CallbackTime(199) + seconds(1);
  const std::int64_t before = *placement.FrameFor(due);
  // Right behind callback 199 comes the next buffer, far ahead of its time.
  placement.Observe(device.CallbackTime(199) + microseconds(200), device.Frame(200));
  EXPECT_EQ(placement.FrameFor(due), before);
}

TEST(FramePlacementTest, AGapStartsAfreshAtTheRateLearnt) {
  FramePlacement placement(kRate, milliseconds(30));
  const Device device{.ppm = 100};
  device.Feed(placement, 0, CallbacksIn(seconds(60)));
  const double learnt = placement.RateOffset();
  EXPECT_NEAR(learnt, 4.8, 0.05);
  // The stream slept for 5 s: its frames continue, the clock jumped.
  Device resumed = device;
  resumed.firstFrame = device.Frame(CallbacksIn(seconds(60)));
  resumed.start = device.CallbackTime(CallbacksIn(seconds(60))) + seconds(5);
  placement.Observe(resumed.CallbackTime(0), resumed.Frame(0));
  EXPECT_EQ(placement.StreamFrameAt(resumed.start), resumed.firstFrame);
  // A second later it already runs at the device's rate.
  EXPECT_NEAR(double(*placement.StreamFrameAt(resumed.start + seconds(1)) - resumed.firstFrame),
              resumed.FramesPerSecond(), 1.0);
  EXPECT_EQ(placement.RateOffset(), learnt);
}

TEST(FramePlacementTest, AfterASleepTheFirstCallbackPlacesBeatsByTheLatenessLearnt) {
  FramePlacement placement(kRate, milliseconds(30));
  // The callback that slept comes 38 ms after the device took its frame.
  const auto lateness = [](int k) { return k == 0 ? milliseconds(38) : Jitter(k); };
  Device device{.ppm = 50, .lateness = lateness};
  const auto farOff = [&](const Device& d) {
    const TimePoint beat = d.start + milliseconds(60);
    return double(*placement.StreamFrameAt(beat)) - d.FrameAt(beat);
  };
  for (int sleep = 0; sleep < 3; ++sleep) {
    placement.Resumed();
    device.Feed(placement, 0, 1);
    if (sleep == 0) {
      EXPECT_NEAR(farOff(device), -38 * 48.0, 2.0) << "nothing learnt yet";
    } else {
      EXPECT_NEAR(farOff(device), 0, 1.5) << "sleep " << sleep;
    }
    const int stretch = CallbacksIn(seconds(15));
    device.Feed(placement, 1, stretch);
    Device next = device;
    next.firstFrame = device.Frame(stretch);
    next.start = device.CallbackTime(stretch) + seconds(4);
    device = next;
  }
}

TEST(FramePlacementTest, AStreamThatJumpsIsFoundAgain) {
  FramePlacement placement(kRate, milliseconds(30));
  const Device device{.lateness = Jitter};
  const int before = CallbacksIn(seconds(20));
  device.Feed(placement, 0, before);
  // An under-run: from here on every frame is taken 20 ms later.
  Device later = device;
  later.start = device.start + milliseconds(20);
  later.Feed(placement, before, before + 3 * int(FramePlacement::kWindow));
  const TimePoint t = later.CallbackTime(before + 3 * int(FramePlacement::kWindow) - 1);
  EXPECT_NEAR(double(*placement.StreamFrameAt(t)), later.FrameAt(t), 1.0);
}

}  // namespace
