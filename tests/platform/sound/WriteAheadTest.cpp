#include "platform/sound/WriteAhead.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <optional>
#include <random>
#include <vector>

#include "platform/sound/StreamLatency.h"
#include "platform/sound/TimingReadings.h"
#include "platform/sound/WaitingBeeps.h"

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
// reading each time (and soon after, when the stream asks). A reading is
// off by up to `scatter` frames, and one in `jumpEvery` by up to `jump`
// (PipeWire's PulseAudio service gave such). A server with a `quantum`
// reports the frame at the start of the quantum being heard, and asks at
// quantum starts (PipeWire's PulseAudio service does).
//
// At `movedAt` the stream moves to a sink that holds `movedSinkMs`: what
// is heard stands still while the new sink fills, and from then on every
// frame is heard that much later.
struct Server {
  double ppm = 0;
  std::int64_t sinkMs = 10;
  std::int64_t targetMs = 130;
  std::int64_t requestMs = 60;
  double scatter = 0;
  double jump = 0;
  int jumpEvery = 10;
  std::int64_t quantum = 0;      // frames; 0: readings move smoothly
  std::int64_t quantumFrom = 0;  // the frame a quantum starts at
  // No readings this long after the start.
  Duration silentFor = Duration::zero();
  std::optional<Duration> movedAt;
  std::int64_t movedSinkMs = 10;
  std::mt19937 random{11};

  bool Moved(TimePoint t) const { return movedAt && t >= kStart + *movedAt; }
  double Running(TimePoint t) const {
    return std::chrono::duration<double>(t - kStart).count() * kRate * (1 + ppm * 1e-6);
  }
  double StandingStill() const { return double((movedSinkMs - sinkMs) * kMs); }
  double HeardAt(TimePoint t) const {
    if (!Moved(t)) return Running(t);
    const double since = Running(t) - Running(kStart + *movedAt);
    return Running(t) - std::clamp(since, 0.0, StandingStill());
  }
  // When frame `f` is heard, to a microsecond.
  TimePoint TimeHeard(double f) const {
    TimePoint t = kStart;
    for (Duration step = std::chrono::seconds(64); step >= std::chrono::microseconds(1);
         step /= 2) {
      if (HeardAt(t + step) < f) t += step;
    }
    return t;
  }
  Duration SinkHolds(TimePoint t) const { return milliseconds(Moved(t) ? movedSinkMs : sinkMs); }
  double Quantized(double frame) const {
    if (quantum == 0) return frame;
    const double from = double(quantumFrom - quantum);
    return from + std::floor((frame - from) / double(quantum)) * double(quantum);
  }
  double Reading(TimePoint t) {
    double frame =
        Quantized(HeardAt(t)) + std::uniform_real_distribution<double>(-scatter, scatter)(random);
    if (jump > 0 && std::uniform_int_distribution<int>(1, jumpEvery)(random) == 1) {
      frame += std::uniform_real_distribution<double>(-jump, jump)(random);
    }
    return frame;
  }
};

struct Beep {
  TimePoint due;
  std::int64_t frame;
  Duration latency;  // the stream's when it was placed
};

struct Outcome {
  std::vector<Beep> beeps;
  std::int64_t ahead = 0;      // the write-ahead the server's requests and its sink need
  int pushedLate = 0;          // beeps that did not get the frame they wanted
  double leastInHandMs = 1e9;  // written beyond what is heard, just before a write
  double leastQueuedMs = 1e9;  // written beyond what the server took, just before a write
  double mostAheadMs = 0;      // written beyond what is heard, just after a write once read
  std::int64_t rewritten = 0;  // beeps placed into frames already written

  // Frames, placed against the frame truly heard at due + latency, of the
  // beeps due from `from` on.
  double LargestOff(const Server& server, Duration from = Duration::zero()) const {
    double off = 0;
    for (const Beep& b : beeps) {
      if (b.due < kStart + from) continue;
      off = std::max(off, std::abs(double(b.frame) - server.HeardAt(b.due + b.latency)));
    }
    return off;
  }
};

// Beats `period` apart for `length`, each tick `late` after its due time in
// turn, as the stream on the sound server does: readings taken as
// TimingReadings says, the write-ahead and the latency as StreamLatency
// says, a beep due before the first reading waiting for it, or at the
// latest for the next write.
Outcome Beat(Server& server, Duration period, Duration length, Duration firstDue) {
  Outcome out;
  const std::int64_t least = WriteAhead::For(server.requestMs * kMs, kInHand, kAhead);
  StreamLatency latency(milliseconds(least / kMs), kLateTick);
  WriteAhead ahead(least, kMs);
  TimingReadings readings(kRate);
  const std::vector<Duration> lateness{milliseconds(0), milliseconds(3), milliseconds(11),
                                       milliseconds(24)};
  std::int64_t written = 0;
  WaitingBeeps waiting(kRate);
  std::optional<TimePoint> quickReading;
  TimePoint nextDue = kStart + firstDue;
  int beat = 0;
  double takenAtRequest = 0;
  const auto place = [&](TimePoint due) {
    const std::optional<std::int64_t> wanted = readings.FrameAt(due + latency.Latency());
    const std::int64_t placed = WriteAhead::Place(wanted, written);
    if (placed < written) ++out.rewritten;
    if (!wanted || placed != *wanted) ++out.pushedLate;
    out.beeps.push_back({due, placed, latency.Latency()});
  };
  const auto frameFor = [&](TimePoint due) { return readings.FrameAt(due + latency.Latency()); };
  const auto placeWaiting = [&] {
    waiting.PlaceAll(frameFor, written, [&](std::int64_t frame, TimePoint due) {
      const std::optional<std::int64_t> wanted = frameFor(due);
      if (!wanted || frame != *wanted) ++out.pushedLate;
      out.beeps.push_back({due, frame, latency.Latency()});
      return frame;
    });
  };
  const auto read = [&](TimePoint t) {
    if (t - kStart < server.silentFor) {
      // The answer comes once the server speaks.
      quickReading = kStart + server.silentFor;
      return;
    }
    const TimingReadings::Verdict verdict = readings.Take(t, server.Reading(t));
    if (verdict.askSoon) quickReading = t + verdict.askAfter;
    if (verdict.taken) latency.SinkHolds(server.SinkHolds(t));
    if (verdict.restarted && latency.TimelineStarted()) {
      ahead = WriteAhead(latency.Ahead() / milliseconds(1) * kMs, kMs);
    }
    if (verdict.taken) placeWaiting();
  };
  for (TimePoint t = kStart; t < kStart + length; t += milliseconds(1)) {
    const double taken = server.HeardAt(t) + double(server.SinkHolds(t) / milliseconds(1) * kMs);
    const std::int64_t asked = server.targetMs * kMs - (written - std::int64_t(std::floor(taken)));
    if (quickReading && t >= *quickReading) {
      quickReading.reset();
      read(t);
    }
    if (t == kStart || server.Quantized(taken) - takenAtRequest >= double(server.requestMs * kMs)) {
      takenAtRequest = server.Quantized(taken);
      read(t);
      placeWaiting();
      if (t > kStart) {
        out.leastInHandMs =
            std::min(out.leastInHandMs, InMs(static_cast<double>(written) - server.HeardAt(t)));
        out.leastQueuedMs = std::min(out.leastQueuedMs, InMs(static_cast<double>(written) - taken));
      }
      const std::int64_t adding = ahead.ToWrite(asked, written, readings.FrameAt(t));
      written += adding;
      // Before the first reading the server's own request is written.
      if (adding > 0 && readings.FrameAt(t)) {
        out.mostAheadMs =
            std::max(out.mostAheadMs, InMs(static_cast<double>(written) - server.HeardAt(t)));
      }
    }
    const TimePoint tick = nextDue + lateness[beat % lateness.size()];
    if (t == tick) {
      if (readings.FrameAt(t)) {
        place(nextDue);
      } else {
        waiting.Add(nextDue);
      }
      nextDue += period;
      ++beat;
    }
  }
  out.ahead = latency.Ahead() / milliseconds(1) * kMs;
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
  cases.push_back({"PipeWire's readings", Server{.ppm = -30, .scatter = 47, .jump = 247}, 24});
  cases.push_back(
      {"a server that keeps more than the write-ahead",
       Server{.sinkMs = 40, .targetMs = 300, .requestMs = 100, .scatter = 47, .jump = 247}, 24});
  cases.push_back({"a Bluetooth headset", Server{.ppm = 12, .sinkMs = 200, .scatter = 4}, 5});
  for (Case& c : cases) {
    for (const int bpm : {60, 100, 240, 999}) {
      const Duration period = milliseconds(60'000 / bpm);
      const Outcome out = Beat(c.server, period, seconds(40), milliseconds(700));
      EXPECT_GE(int(out.beeps.size()), (seconds(40) - milliseconds(700)) / period - 1)
          << c.name << " at " << bpm;
      EXPECT_EQ(out.rewritten, 0) << c.name << " at " << bpm;
      EXPECT_EQ(out.pushedLate, 0) << c.name << " at " << bpm;
      EXPECT_LE(out.LargestOff(c.server), c.largestOff) << c.name << " at " << bpm;
      // Never run dry, never further ahead than the latency leaves room for.
      EXPECT_GE(out.leastInHandMs, 60) << c.name << " at " << bpm;
      EXPECT_GE(out.leastQueuedMs, 60) << c.name << " at " << bpm;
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
    EXPECT_EQ(out.beeps.size(), 5u);
    EXPECT_EQ(out.rewritten, 0);
    EXPECT_EQ(out.pushedLate, 0) << "first reading after " << silent.count();
    EXPECT_LE(out.LargestOff(server), 5);
  }
}

TEST(WriteAheadTest, TheFirstBeatsAfterAStartAreAtTheirFramesOnAServerThatReportsAQuantumAtATime) {
  for (const int bpm : {999, 600, 240, 100}) {
    for (const std::int64_t from : {0, 400, 1000}) {
      // The stream starts `from` frames before a quantum does; the first
      // tick comes one interval after START.
      // Its sink reports no latency of its own.
      Server server{.ppm = -30, .sinkMs = 0, .quantum = 1024, .quantumFrom = from};
      const Duration period = milliseconds(60'000 / bpm);
      const Outcome out = Beat(server, period, seconds(1), period);
      EXPECT_EQ(out.rewritten, 0) << bpm << " " << from;
      EXPECT_EQ(out.pushedLate, 0) << bpm << " " << from;
      // Each beat in the first second within a millisecond of due + latency.
      EXPECT_LE(out.LargestOff(server), 48) << bpm << " " << from;
    }
  }
}

// Heard intervals between the beeps, in frames of the server's device, against
// `period`: how many are further off than 3 frames (the fit's first readings
// after a start move a beat by 2), and by how much at most.
struct Intervals {
  int off = 0;
  double largest = 0;
};
Intervals HeardIntervals(const Server& server, const Outcome& out, Duration period) {
  Intervals found;
  for (std::size_t i = 1; i < out.beeps.size(); ++i) {
    const double apart =
        std::chrono::duration<double>(server.TimeHeard(double(out.beeps[i].frame)) -
                                      server.TimeHeard(double(out.beeps[i - 1].frame)))
            .count() *
        kRate;
    const double off = std::abs(apart - std::chrono::duration<double>(period).count() * kRate);
    if (off > 3) ++found.off;
    found.largest = std::max(found.largest, off);
  }
  return found;
}

TEST(WriteAheadTest, BeatsDueWhileTheServerSaysNothingAreNeitherLostNorHurried) {
  // The first reading comes a third of a second after the first tick.
  Server server{.ppm = 12, .scatter = 4, .silentFor = milliseconds(330)};
  const Duration period = milliseconds(60);
  const Outcome out = Beat(server, period, seconds(3), milliseconds(1));
  EXPECT_EQ(int(out.beeps.size()), (seconds(3) - milliseconds(1) - Duration(1)) / period + 1);
  EXPECT_EQ(out.rewritten, 0);
  // They keep their spacing, from the first frame still to be written; once
  // the clock has its reading, the beats go to their frames: one interval
  // is off, none is lost or squeezed.
  const Intervals intervals = HeardIntervals(server, out, period);
  EXPECT_EQ(intervals.off, 1);
  EXPECT_LE(out.LargestOff(server, milliseconds(500)), 5);
}

TEST(WriteAheadTest, AStreamMovedToASlowerSinkWhileBeatingLosesNoBeatAndSettlesAgain) {
  for (const int bpm : {60, 100, 240, 999}) {
    // Moved to a Bluetooth headset 20 s in.
    Server server{.ppm = 12, .scatter = 4, .movedAt = seconds(20), .movedSinkMs = 200};
    const Duration period = milliseconds(60'000 / bpm);
    const Outcome out = Beat(server, period, seconds(40), milliseconds(700));
    EXPECT_EQ(int(out.beeps.size()), (seconds(40) - milliseconds(700) - Duration(1)) / period + 1)
        << bpm;
    EXPECT_EQ(out.rewritten, 0) << bpm;
    // One beat comes later by what the new sink holds more, once.
    const Intervals intervals = HeardIntervals(server, out, period);
    EXPECT_EQ(intervals.off, 1) << bpm;
    EXPECT_LE(intervals.largest, 190 * 48 + 5) << bpm;
    // From a second after the move on, each beat at due + the new latency.
    EXPECT_LE(out.LargestOff(server, seconds(21)), 5) << bpm;
    EXPECT_EQ(out.beeps.back().latency, milliseconds(140 + 190) + kLateTick) << bpm;
  }
}

}  // namespace
