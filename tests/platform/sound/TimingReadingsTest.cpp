#include "platform/sound/TimingReadings.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <random>

namespace {

using std::chrono::seconds;

constexpr int kRate = 48000;
const TimePoint kStart = TimePoint{} + std::chrono::hours(100);
constexpr Duration kRequestEvery = milliseconds(60);

// A sound server's stream: frame `firstFrame` heard at `start`, on at the
// device's rate, read with the scatter the server gives its readings.
struct Server {
  double ppm = 12;
  double scatter = 0;  // every reading, either way
  double jump = 0;     // now and then a reading this far off at most
  int jumpEvery = 0;   // one reading in this many, on average; 0: none
  double firstFrame = 9600;
  TimePoint start = kStart;
  std::mt19937 random{5};

  double FramesPerSecond() const { return kRate * (1 + ppm * 1e-6); }
  double FrameAt(TimePoint t) const {
    if (t < start) return firstFrame;  // not started: the frame stands still
    return firstFrame + std::chrono::duration<double>(t - start).count() * FramesPerSecond();
  }
  double Reading(TimePoint t) {
    double frame = FrameAt(t) + std::uniform_real_distribution<double>(-scatter, scatter)(random);
    if (jumpEvery > 0 && std::uniform_int_distribution<int>(1, jumpEvery)(random) == 1) {
      frame += std::uniform_real_distribution<double>(-jump, jump)(random);
    }
    return frame;
  }
  // A reading with each request over [from, to).
  void Feed(TimingReadings& readings, TimePoint from, TimePoint to) {
    for (TimePoint t = from; t < to; t += kRequestEvery) readings.Take(t, Reading(t));
  }
};

TEST(TimingReadingsTest, AStartingStreamCountsOnceItsFramesMoveAndIsAskedAgainSoonUntilThen) {
  TimingReadings readings(kRate);
  Server server{.start = kStart + milliseconds(12)};
  TimePoint t = kStart;
  // Standing still at 0, 5 and 10 ms; moving from 15 ms, counted from 20.
  for (int k = 0; k < 4; ++k, t += TimingReadings::kQuickAfter) {
    const TimingReadings::Verdict verdict = readings.Take(t, server.Reading(t));
    EXPECT_FALSE(verdict.taken) << k;
    EXPECT_TRUE(verdict.askSoon) << k;
    EXPECT_EQ(verdict.askAfter, TimingReadings::kQuickAfter) << k;
    EXPECT_FALSE(readings.FrameAt(t)) << k;
  }
  const TimingReadings::Verdict moving = readings.Take(t, server.Reading(t));
  EXPECT_TRUE(moving.taken);
  EXPECT_FALSE(moving.askSoon);
  const TimePoint beat = t + milliseconds(165);
  EXPECT_NEAR(double(*readings.FrameAt(beat)), server.FrameAt(beat), 1.0);
}

// PipeWire's PulseAudio service reports the frame at the start of the
// quantum being played: it stands still for 1024 frames, then jumps.
TEST(TimingReadingsTest, AServerThatReportsAQuantumAtATimeIsReadFromItsJumpsSoonAfterAStart) {
  constexpr double kQuantum = 1024;
  for (const Duration phase : {milliseconds(0), milliseconds(7), milliseconds(20)}) {
    TimingReadings readings(kRate);
    Server server{.ppm = -30, .start = kStart - phase};
    const auto reported = [&](TimePoint t) {
      return server.firstFrame +
             std::floor((server.FrameAt(t) - server.firstFrame) / kQuantum) * kQuantum;
    };
    // Readings as soon as each verdict asks, as the stream takes them.
    TimePoint t = kStart;
    TimingReadings::Verdict verdict;
    while (!verdict.taken && t < kStart + seconds(1)) {
      verdict = readings.Take(t, reported(t));
      if (!verdict.taken) t += verdict.askSoon ? verdict.askAfter : kRequestEvery;
    }
    // Before the server's first request after the start, 60 ms on.
    EXPECT_LT(t - kStart, milliseconds(60)) << phase.count();
    const TimePoint beat = t + milliseconds(165);
    EXPECT_NEAR(double(*readings.FrameAt(beat)), server.FrameAt(beat), 48.0) << phase.count();
    // Then readings with the server's requests, which come as its frame
    // jumps, keep the clock where it is.
    const double quantumSeconds = kQuantum / server.FramesPerSecond();
    const std::int64_t before = *readings.FrameAt(beat);
    for (int k = 1; k <= 10; ++k) {
      const double since = std::chrono::duration<double>(t - server.start).count();
      const TimePoint request =
          server.start +
          std::chrono::duration_cast<Duration>(std::chrono::duration<double>(
              (std::floor(since / quantumSeconds) + 3 * k) * quantumSeconds + 0.0002));
      readings.Take(request, reported(request));
    }
    EXPECT_EQ(readings.Clock().Restarts(), 1) << phase.count();
    EXPECT_NEAR(double(*readings.FrameAt(beat)), double(before), 48.0) << phase.count();
  }
}

TEST(TimingReadingsTest, QuickReadingsStopAfterTheirNumberUntilTheTimelineMovesAgain) {
  TimingReadings readings(kRate);
  const auto askedSoon = [&](TimePoint from) {
    int asked = 0;
    for (int k = 0; k < 3 * TimingReadings::kMaxQuick; ++k) {
      asked += readings.Take(from + k * TimingReadings::kQuickAfter, 500).askSoon ? 1 : 0;
    }
    return asked;
  };
  EXPECT_EQ(askedSoon(kStart), TimingReadings::kMaxQuick);
  EXPECT_EQ(askedSoon(kStart + seconds(10)), 0);
  readings.Restart();
  EXPECT_EQ(askedSoon(kStart + seconds(20)), TimingReadings::kMaxQuick);
}

TEST(TimingReadingsTest, AfterARestartNothingReadBeforeCounts) {
  TimingReadings readings(kRate);
  Server server;
  server.Feed(readings, kStart, kStart + seconds(20));
  ASSERT_TRUE(readings.FrameAt(kStart + seconds(20)));
  readings.Restart();
  EXPECT_FALSE(readings.FrameAt(kStart + seconds(20)));
  // Uncorked 2000 frames on: the first reading alone says nothing yet.
  server.firstFrame += 2000;
  const TimePoint t = kStart + seconds(20);
  EXPECT_FALSE(readings.Take(t, server.Reading(t)).taken);
  EXPECT_TRUE(readings.Take(t + kRequestEvery, server.Reading(t + kRequestEvery)).taken);
  EXPECT_NEAR(double(*readings.FrameAt(t + seconds(1))), server.FrameAt(t + seconds(1)), 1.5);
}

// A server written again into frames it holds scatters its readings, now
// and then one or two in a row hundreds of frames off.
TEST(TimingReadingsTest, OneOrTwoReadingsFarOffMoveNothing) {
  for (const int run : {1, 2}) {
    for (const double off : {-247.0, 160.0, 2000.0}) {
      TimingReadings readings(kRate);
      Server server;
      server.Feed(readings, kStart, kStart + seconds(20));
      const TimePoint beat = kStart + seconds(21);
      const std::int64_t before = *readings.FrameAt(beat);
      TimePoint t = kStart + seconds(20);
      for (int k = 0; k < run; ++k, t += kRequestEvery) {
        EXPECT_FALSE(readings.Take(t, server.Reading(t) + off).taken) << run << " " << off;
      }
      server.Feed(readings, t, t + seconds(1));
      EXPECT_EQ(readings.FrameAt(beat), before) << run << " " << off;
      EXPECT_EQ(readings.Clock().Restarts(), 1) << run << " " << off;
    }
  }
}

TEST(TimingReadingsTest, ATimelineThatMovedIsFollowedOnceThreeReadingsAgree) {
  TimingReadings readings(kRate);
  Server server{.scatter = 2};
  server.Feed(readings, kStart, kStart + seconds(20));
  // The server skipped 40 ms of frames without a word.
  server.firstFrame += 40 * 48;
  const TimePoint t = kStart + seconds(20);
  for (int k = 0; k < 3; ++k) {
    const TimePoint at = t + k * kRequestEvery;
    EXPECT_EQ(readings.Take(at, server.Reading(at)).taken, k == 2) << k;
  }
  EXPECT_EQ(readings.Clock().Restarts(), 2);
  const TimePoint beat = t + seconds(1);
  EXPECT_NEAR(double(*readings.FrameAt(beat)), server.FrameAt(beat), 3.0);
}

// Beats 600 ms apart, placed by the clock, against the server's true
// frames, with the readings its requests bring between them.
struct Scattered {
  const char* name;
  double scatter, jump;
  int jumpEvery;
  double largestSpacing;  // frames off the server's true spacing
  double largestPosition;
};
void PrintTo(const Scattered& s, std::ostream* os) {
  *os << s.name;
}

class ScatteredReadings : public testing::TestWithParam<Scattered> {};

TEST_P(ScatteredReadings, BeatsKeepTheirSpacingAndTheClockNeverStartsAgain) {
  const Scattered& s = GetParam();
  TimingReadings readings(kRate);
  Server server{.scatter = s.scatter, .jump = s.jump, .jumpEvery = s.jumpEvery};
  TimePoint t = kStart;
  server.Feed(readings, t, t + seconds(60));
  t += seconds(60);
  double largestSpacing = 0;
  double largestPosition = 0;
  std::int64_t previous = *readings.FrameAt(t);
  for (int beat = 0; beat < 300; ++beat) {
    server.Feed(readings, t, t + milliseconds(600));
    t += milliseconds(600);
    const std::int64_t frame = *readings.FrameAt(t);
    largestSpacing = std::max(largestSpacing,
                              std::abs(double(frame - previous) - 0.6 * server.FramesPerSecond()));
    largestPosition = std::max(largestPosition, std::abs(double(frame) - server.FrameAt(t)));
    previous = frame;
  }
  EXPECT_EQ(readings.Clock().Restarts(), 1);
  EXPECT_LE(largestSpacing, s.largestSpacing);
  EXPECT_LE(largestPosition, s.largestPosition);
}

// PulseAudio's readings scatter by 3 to 7 frames; PipeWire's PulseAudio
// service's did over about 47 frames, with jumps of up to 247, when the
// stream wrote again into frames it held. Floor rounding alone can put a
// spacing a frame and a half off the true one.
INSTANTIATE_TEST_SUITE_P(Servers, ScatteredReadings,
                         testing::Values(Scattered{"PulseAudio", 3.5, 0, 0, 1.5, 2},
                                         Scattered{"PipeWire", 23.5, 247, 20, 2.5, 4}),
                         [](const auto& param) { return std::string(param.param.name); });

// How many of the server's requests over `length` from `from` bring a
// reading, each reading taken as it comes.
int ReadingsAsked(TimingReadings& readings, Server& server, TimePoint from, Duration length) {
  int asked = 0;
  for (TimePoint t = from; t < from + length; t += kRequestEvery) {
    if (!readings.WorthAsking(t)) continue;
    ++asked;
    readings.Take(t, server.Reading(t));
  }
  return asked;
}

TEST(TimingReadingsTest, ASettledClockOnAQuietServerAsksForAReadingAQuarterOfASecondApart) {
  struct Case {
    const char* name;
    double scatter;
    int askedSettled;  // of the 50 requests over 3 s once settled
  };
  for (const Case c : {Case{"PulseAudio's few frames", 4, 10},
                       Case{"PipeWire's PulseAudio service's tens of frames", 47, 50}}) {
    Server server{.scatter = c.scatter};
    TimingReadings readings(kRate);
    // Right after a start, every request brings one.
    EXPECT_EQ(ReadingsAsked(readings, server, kStart, seconds(2)), 34) << c.name;
    ReadingsAsked(readings, server, kStart + seconds(2), seconds(1));
    // Settled: every fifth, 300 ms apart, unless the readings scatter.
    EXPECT_EQ(ReadingsAsked(readings, server, kStart + seconds(3), seconds(3)), c.askedSettled)
        << c.name;
    // A new start needs them all again.
    readings.Restart();
    EXPECT_EQ(ReadingsAsked(readings, server, kStart + seconds(6), seconds(1)), 17) << c.name;
  }
}

}  // namespace
