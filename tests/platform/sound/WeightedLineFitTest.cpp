#include "platform/sound/WeightedLineFit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace {

// Seconds and frames, as the stream clock fits them: a reading every 100 ms,
// 30 s of memory, the rate learnt from 10 s of readings.
constexpr double kEvery = 0.1;
constexpr WeightedLineFit::Settings kClock{.memory = 30, .priorWeight = 800, .learnSpan = 10};

// A device's frames ahead of the nominal rate: `offset` at x = 0, `slope`
// more each second, read with the scatter a server gives them.
struct Readings {
  double offset = 0;
  double slope = 0;
  double scatter = 0;  // every reading, either way
  double jump = 0;     // now and then a reading this far off at most
  int jumpEvery = 0;   // one reading in this many, on average; 0: none
  std::mt19937 random{11};

  double Truth(double x) const { return offset + slope * x; }
  double At(double x) {
    double y = Truth(x) + std::uniform_real_distribution<double>(-scatter, scatter)(random);
    if (jumpEvery > 0 && std::uniform_int_distribution<int>(1, jumpEvery)(random) == 1) {
      y += std::uniform_real_distribution<double>(-jump, jump)(random);
    }
    return y;
  }
  // Readings over [from, to).
  void Feed(WeightedLineFit& fit, double from, double to) {
    for (int k = 0; from + k * kEvery < to; ++k) {
      const double x = from + k * kEvery;
      fit.Add(x, At(x), x);
    }
  }
};

TEST(WeightedLineFitTest, WithNoPointTheLineRunsThroughTheOriginAtTheSlopeLearnt) {
  WeightedLineFit fit(kClock);
  EXPECT_TRUE(fit.Empty());
  EXPECT_EQ(fit.Current().At(5), 0);
  Readings device{.offset = 40, .slope = 2.5};
  device.Feed(fit, 0, 20);
  EXPECT_TRUE(fit.Learnt());
  fit.Restart();
  EXPECT_TRUE(fit.Empty());
  EXPECT_FALSE(fit.Learnt());
  EXPECT_NEAR(fit.Current().At(4) - fit.Current().At(0), 4 * 2.5, 1e-6);
}

TEST(WeightedLineFitTest, ExactPointsGiveTheirLine) {
  WeightedLineFit fit(kClock);
  Readings device{.offset = -123.25, .slope = 4.8};
  device.Feed(fit, 0, 60);
  EXPECT_NEAR(fit.Current().slope, 4.8, 1e-6);
  EXPECT_NEAR(fit.Current().At(60), device.Truth(60), 1e-6);
  EXPECT_NEAR(fit.LearntSlope(), 4.8, 1e-6);
}

TEST(WeightedLineFitTest, TheSlopeIsLearntOnlyFromPointsThatSpanLongEnough) {
  WeightedLineFit fit(kClock);
  Readings device{.slope = 4.8};
  device.Feed(fit, 0, 5);
  EXPECT_FALSE(fit.Learnt());
  EXPECT_EQ(fit.LearntSlope(), 0);
  // Five seconds of points pull the slope only part of the way.
  EXPECT_GT(fit.Current().slope, 0.1);
  EXPECT_LT(fit.Current().slope, 2.4);
  device.Feed(fit, 5, 15);
  EXPECT_TRUE(fit.Learnt());
  EXPECT_NEAR(fit.LearntSlope(), 4.8, 0.1);
}

TEST(WeightedLineFitTest, AfterARestartTheSlopeLearntHoldsFromTheFirstPoint) {
  WeightedLineFit fit(kClock);
  Readings device{.slope = 4.8};
  device.Feed(fit, 0, 60);
  fit.Restart();
  fit.Add(0, 1000, 0);
  EXPECT_EQ(fit.Current().At(0), 1000);
  EXPECT_NEAR(fit.Current().At(1), 1004.8, 1e-6);
}

TEST(WeightedLineFitTest, APointWeighsETimesLessAMemoryLater) {
  // The slope held at 0: the line is the points' weighted mean.
  WeightedLineFit fit({.memory = 30, .priorWeight = 1e12, .learnSpan = 1e9});
  fit.Add(0, 0, 0);
  fit.Add(30, 10, 30);
  EXPECT_NEAR(fit.Current().At(30), 10 / (1 + std::exp(-1.0)), 1e-6);
}

TEST(WeightedLineFitTest, ASeedCountsForTheWeightItIsGiven) {
  WeightedLineFit fit(kClock);
  fit.Add(0, 100, 0, 99);
  fit.Add(0, 200, 0);
  EXPECT_NEAR(fit.Current().At(0), 101, 1e-9);
}

TEST(WeightedLineFitTest, AWildPointMovesTheLineByASmallPartOfTheReach) {
  struct Case {
    double reach;
    double largestMove;  // frames
  };
  // Unclamped, one reading 247 frames off moves the line by more than a
  // frame: beats would be that far off their spacing.
  for (const Case c : {Case{24, 0.5}, Case{48, 1}, Case{kClock.reach, 4}}) {
    WeightedLineFit::Settings settings = kClock;
    settings.reach = c.reach;
    WeightedLineFit fit(settings);
    Readings device{.slope = 4.8};
    device.Feed(fit, 0, 60);
    const double before = fit.Current().At(61);
    fit.Add(60, device.Truth(60) + 247, 60);
    const double moved = std::abs(fit.Current().At(61) - before);
    EXPECT_LT(moved, c.largestMove) << c.reach;
    if (c.reach == kClock.reach) {
      EXPECT_GT(moved, 1) << "unclamped";
    }
  }
}

// Readings scattered as PipeWire's PulseAudio service gave them when the
// stream wrote again into frames already sent: spread over about 47 frames,
// now and then a jump of up to 247. Beats 600 ms apart are placed by the
// line.
struct Scatter {
  double reach;
  double largestSpacing;   // frames off the device's true spacing
  double largestPosition;  // frames off the device's true frame
};

class ScatteredLikePipeWire : public testing::TestWithParam<Scatter> {};

TEST_P(ScatteredLikePipeWire, BeatsStayWithinAFrameOfTheirSpacing) {
  WeightedLineFit::Settings settings = kClock;
  settings.reach = GetParam().reach;
  WeightedLineFit fit(settings);
  Readings device{.offset = 17.5, .slope = 0.6, .scatter = 23.5, .jump = 247, .jumpEvery = 20};
  device.Feed(fit, 0, 60);
  double largestSpacing = 0;
  double largestPosition = 0;
  double x = 60;
  double previous = fit.Current().At(x);
  for (int beat = 0; beat < 300; ++beat) {
    device.Feed(fit, x, x + 0.6);
    x += 0.6;
    const double ahead = fit.Current().At(x);
    largestSpacing = std::max(largestSpacing, std::abs(ahead - previous - 0.6 * device.slope));
    largestPosition = std::max(largestPosition, std::abs(ahead - device.Truth(x)));
    previous = ahead;
  }
  EXPECT_LE(largestSpacing, GetParam().largestSpacing);
  EXPECT_LE(largestPosition, GetParam().largestPosition);
}

// Clamped at half a millisecond (24 frames) or a millisecond, the line
// moves by about a frame at most from beat to beat (unclamped, by two and a
// half), and stays within three frames of the device's.
INSTANTIATE_TEST_SUITE_P(Reach, ScatteredLikePipeWire,
                         testing::Values(Scatter{24, 1.25, 3}, Scatter{48, 1.25, 3}));

}  // namespace
