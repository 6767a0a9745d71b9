#include "platform/sound/WriteAhead.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <optional>
#include <random>
#include <vector>

#include "platform/sound/StreamClock.h"

namespace {

constexpr int kRate = 48000;
constexpr std::int64_t kMs = kRate / 1000;

double InMs(double frames) {
  return frames / static_cast<double>(kMs);
}
constexpr std::int64_t kAhead = 140 * kMs;
constexpr std::int64_t kInHand = 80 * kMs;
constexpr Duration kLateTick = milliseconds(25);
using std::chrono::seconds;

const TimePoint kStart = TimePoint{} + std::chrono::hours(100);

TEST(WriteAheadTest, WritesWholeMillisecondsOfWhatIsAskedUpToTheWriteAhead) {
  struct Case {
    std::int64_t asked;
    std::int64_t written;
    std::optional<std::int64_t> heard;
    std::int64_t expected;
  };
  const WriteAhead ahead(kAhead, kMs);
  for (const Case c : {
           // Before any reading: what the server asks, in whole milliseconds.
           Case{120 * kMs + 7, 0, std::nullopt, 120 * kMs},
           // Well within the write-ahead: all of it.
           Case{50 * kMs, 10'000, 10'000 - 60 * kMs, 50 * kMs},
           // A server asking for more than the write-ahead gets only that.
           Case{300 * kMs, 10'000, 10'000 - 60 * kMs, 80 * kMs},
           Case{300 * kMs, 10'000, 10'000 - 60 * kMs - 30, 79 * kMs},
           // Already as far ahead as allowed, or further (the clock moved back).
           Case{50 * kMs, 10'000, 10'000 - kAhead, 0},
           Case{50 * kMs, 10'000, 10'000 - kAhead - 500, 0},
           Case{0, 10'000, 0, 0},
       }) {
    EXPECT_EQ(ahead.ToWrite(c.asked, c.written, c.heard), c.expected)
        << c.asked << " asked, " << c.written << " written";
  }
}

TEST(WriteAheadTest, ABeepGoesToItsFrameOrTheFirstStillToBeWritten) {
  EXPECT_EQ(WriteAhead::Place(20'000, 10'000), 20'000);
  EXPECT_EQ(WriteAhead::Place(9'000, 10'000), 10'000);
  EXPECT_EQ(WriteAhead::Place(std::nullopt, 10'000), 10'000);
}

// A sound server playing the stream: its device clock runs `ppm` fast; the
// sink holds `sinkMs` of what it took; it keeps `targetMs` in the stream's
// queue and asks again once `requestMs` of it was heard, with a timing
// reading each time. A reading is off by up to `scatter` frames, and one in
// `jumpEvery` by up to `jump` (PipeWire's PulseAudio service gave such).
struct Server {
  double ppm = 0;
  std::int64_t sinkMs = 10;
  std::int64_t targetMs = 130;
  std::int64_t requestMs = 60;
  double scatter = 0;
  double jump = 0;
  int jumpEvery = 10;
  // No readings this long after the start.
  Duration silentFor = Duration::zero();
  std::mt19937 random{11};

  double HeardAt(TimePoint t) const {
    return std::chrono::duration<double>(t - kStart).count() * kRate * (1 + ppm * 1e-6);
  }
  double Reading(TimePoint t) {
    double frame = HeardAt(t) + std::uniform_real_distribution<double>(-scatter, scatter)(random);
    if (jump > 0 && std::uniform_int_distribution<int>(1, jumpEvery)(random) == 1) {
      frame += std::uniform_real_distribution<double>(-jump, jump)(random);
    }
    return frame;
  }
};

struct Outcome {
  int beeps = 0;
  std::int64_t ahead = 0;      // the write-ahead the server's requests need
  int pushedLate = 0;          // beeps that did not get the frame they wanted
  double largestOff = 0;       // frames, placed against the frame truly heard at due + latency
  double leastInHandMs = 1e9;  // written beyond what is heard, just before a write
  double mostAheadMs = 0;      // written beyond what is heard, just after a write
  std::int64_t rewritten = 0;  // beeps placed into frames already written
};

// Beats `period` apart for `length`, each tick `late` after its due time in
// turn; a beep due before the first reading waits for it, or at the latest
// for the next write, as the stream does.
Outcome Beat(Server& server, Duration period, Duration length, Duration firstDue) {
  Outcome out;
  out.ahead = WriteAhead::For(server.requestMs * kMs, kInHand, kAhead);
  const WriteAhead ahead(out.ahead, kMs);
  const Duration latency = milliseconds(out.ahead / kMs) + kLateTick;
  StreamClock clock(kRate);
  const std::vector<Duration> lateness{milliseconds(0), milliseconds(3), milliseconds(11),
                                       milliseconds(24)};
  std::int64_t written = 0;
  std::optional<TimePoint> waiting;
  TimePoint nextDue = kStart + firstDue;
  int beat = 0;
  double takenAtRequest = 0;
  const auto place = [&](TimePoint due) {
    const std::optional<std::int64_t> wanted = clock.FrameAt(due + latency);
    const std::int64_t placed = WriteAhead::Place(wanted, written);
    if (placed < written) ++out.rewritten;
    if (!wanted || placed != *wanted) ++out.pushedLate;
    out.largestOff =
        std::max(out.largestOff, std::abs(double(placed) - server.HeardAt(due + latency)));
    ++out.beeps;
  };
  for (TimePoint t = kStart; t < kStart + length; t += milliseconds(1)) {
    const double taken = server.HeardAt(t) + double(server.sinkMs * kMs);
    const std::int64_t asked = server.targetMs * kMs - (written - std::int64_t(std::floor(taken)));
    if (t == kStart || taken - takenAtRequest >= double(server.requestMs * kMs)) {
      takenAtRequest = taken;
      if (t - kStart >= server.silentFor) {
        clock.Observe(t, server.Reading(t));
        if (waiting) place(*std::exchange(waiting, std::nullopt));
      }
      if (waiting) place(*std::exchange(waiting, std::nullopt));
      if (t > kStart) {
        out.leastInHandMs =
            std::min(out.leastInHandMs, InMs(static_cast<double>(written) - server.HeardAt(t)));
      }
      written += ahead.ToWrite(asked, written, clock.FrameAt(t));
      out.mostAheadMs =
          std::max(out.mostAheadMs, InMs(static_cast<double>(written) - server.HeardAt(t)));
    }
    const TimePoint tick = nextDue + lateness[beat % lateness.size()];
    if (t == tick) {
      if (clock.FrameAt(t)) {
        place(nextDue);
      } else {
        waiting = nextDue;
      }
      nextDue += period;
      ++beat;
    }
  }
  return out;
}

TEST(WriteAheadTest, BeepsAreWrittenOnceAtTheirFrameOnQuietAndScatteredServers) {
  struct Case {
    const char* name;
    Server server;
    double largestOff;  // frames
  };
  std::vector<Case> cases;
  cases.push_back({"PulseAudio", Server{.ppm = 12, .scatter = 4}, 5});
  cases.push_back({"PipeWire's readings", Server{.ppm = -30, .scatter = 47, .jump = 247}, 300});
  cases.push_back(
      {"a server that keeps more than the write-ahead",
       Server{.sinkMs = 40, .targetMs = 300, .requestMs = 100, .scatter = 47, .jump = 247}, 300});
  for (Case& c : cases) {
    for (const int bpm : {60, 100, 240, 999}) {
      const Duration period = milliseconds(60'000 / bpm);
      const Outcome out = Beat(c.server, period, seconds(40), milliseconds(700));
      EXPECT_GE(out.beeps, (seconds(40) - milliseconds(700)) / period - 1)
          << c.name << " at " << bpm;
      EXPECT_EQ(out.rewritten, 0) << c.name << " at " << bpm;
      EXPECT_EQ(out.pushedLate, 0) << c.name << " at " << bpm;
      EXPECT_LE(out.largestOff, c.largestOff) << c.name << " at " << bpm;
      // Never run dry, never further ahead than the latency leaves room for.
      EXPECT_GE(out.leastInHandMs, 60) << c.name << " at " << bpm;
      EXPECT_LE(out.mostAheadMs, InMs(static_cast<double>(out.ahead) + 300.0))
          << c.name << " at " << bpm;
    }
  }
}

TEST(WriteAheadTest, AStartBeforeAnyReadingIsPlacedAtItsFrameWhenTheFirstReadingComes) {
  for (const Duration silent : {milliseconds(5), milliseconds(15), milliseconds(20)}) {
    Server server{.ppm = 12, .scatter = 4, .silentFor = silent};
    // The first tick comes right after the stream opened, before any reading.
    const Outcome out = Beat(server, milliseconds(600), std::chrono::seconds(3), milliseconds(1));
    EXPECT_EQ(out.beeps, 5);
    EXPECT_EQ(out.rewritten, 0);
    EXPECT_EQ(out.pushedLate, 0) << "first reading after " << silent.count();
    EXPECT_LE(out.largestOff, 5);
  }
}

}  // namespace
