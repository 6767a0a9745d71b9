#include "platform/sound/WriteAhead.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "platform/sound/IdleCountdown.h"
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
// The stream's buffering on the server: its sink runs in blocks of 60 ms,
// and it is written 240 ms ahead.
constexpr Duration kSinkBlock = milliseconds(60);
constexpr std::int64_t kStreamAhead = 240 * kMs;
constexpr std::int64_t kInHand = 80 * kMs;
constexpr Duration kLateTick = milliseconds(25);
// A stream just opened starts to be heard at most this long after its first write.
constexpr std::int64_t kStartLag = 70 * kMs;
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

TEST(WriteAheadTest, AStreamJustOpenedLeavesAWaitingBeepsFramesToItsFirstReading) {
  struct Case {
    std::int64_t untilHeard;
    std::optional<std::int64_t> expected;
  };
  const WriteAhead ahead(kAhead, kMs);
  for (const Case c : {
           // Heard 250 ms from now: no frame before 250 - 70 ms can be its.
           Case{250 * kMs, 180 * kMs},
           Case{250 * kMs + 30, 180 * kMs},
           // Too close to leave enough to write: placed at once instead.
           Case{149 * kMs, std::nullopt},
           Case{-5 * kMs, std::nullopt},
       }) {
    EXPECT_EQ(ahead.BeforeFirstReading(c.untilHeard, 70 * kMs, kInHand), c.expected)
        << c.untilHeard;
  }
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
//
// The stream it plays was opened at `opened` and plays from then on, its
// first frame at `origin` of the stream's timeline (a stream closed and
// opened again goes on from where the last one ended).
struct Server {
  double ppm = 0;
  std::int64_t sinkMs = 60;
  std::int64_t targetMs = 180;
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
  TimePoint opened = kStart;
  double origin = 0;

  bool Moved(TimePoint t) const { return movedAt && t >= kStart + *movedAt; }
  double Running(TimePoint t) const {
    const double playing = std::max(0.0, std::chrono::duration<double>(t - opened).count());
    return origin + playing * kRate * (1 + ppm * 1e-6);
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
  double heard;      // the frame truly heard at due + latency
};

struct Outcome {
  std::vector<Beep> beeps;
  std::int64_t ahead = 0;      // the write-ahead the server's requests and its sink need
  int pushedLate = 0;          // beeps that did not get the frame they wanted
  double leastInHandMs = 1e9;  // written beyond what is heard, just before a write
  double leastQueuedMs = 1e9;  // written beyond what the server took, just before a write
  double mostAheadMs = 0;      // written beyond what is heard, just after a write once read
  std::int64_t rewritten = 0;  // beeps placed into frames already written
  int sleeps = 0;              // times the stream was closed for being idle

  // Frames, placed against the frame truly heard at due + latency, of the
  // beeps due from `from` on.
  double LargestOff(Duration from = Duration::zero()) const {
    double off = 0;
    for (const Beep& b : beeps) {
      if (b.due < kStart + from) continue;
      off = std::max(off, std::abs(double(b.frame) - b.heard));
    }
    return off;
  }
};

// How a stream at rest is closed and opened again: after `idle` with no
// play and no Wake it is closed; a Wake (`wakeAhead` before each tick, as
// the event loop gives it) or a play opens it again, and the server has it
// ready `opening` later.
struct Rest {
  Duration idle = seconds(3);
  std::optional<Duration> wakeAhead = seconds(2);
  Duration opening = milliseconds(10);
};

// Beats `period` apart for `length`, each tick `late` after its due time in
// turn, as the stream on the sound server does: readings taken as
// TimingReadings says, the write-ahead and the latency as StreamLatency
// says, a beep due before the first reading waiting for it, or at the
// latest for the next write; with a `rest`, closed when idle and opened
// again.
Outcome Beat(Server& server, Duration period, Duration length, Duration firstDue,
             std::optional<Rest> rest = std::nullopt) {
  Outcome out;
  const std::int64_t least = WriteAhead::For(server.requestMs * kMs, kInHand, kStreamAhead);
  StreamLatency latency(milliseconds(least / kMs), kLateTick, kSinkBlock);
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
    out.beeps.push_back({due, placed, latency.Latency(), server.HeardAt(due + latency.Latency())});
  };
  const auto frameFor = [&](TimePoint due) { return readings.FrameAt(due + latency.Latency()); };
  const auto placeWaitingBy = [&](const std::function<std::optional<std::int64_t>(TimePoint)>&
                                      frameOf) {
    waiting.PlaceAll(frameOf, written, [&](std::int64_t frame, TimePoint due) {
      const std::optional<std::int64_t> wanted = frameFor(due);
      if (!wanted || frame != *wanted) ++out.pushedLate;
      out.beeps.push_back({due, frame, latency.Latency(), server.HeardAt(due + latency.Latency())});
      return frame;
    });
  };
  const auto placeWaiting = [&] { placeWaitingBy(frameFor); };
  bool open = true;
  bool firstRequest = true;
  std::uint64_t activity = 0;
  IdleCountdown idle(rest ? rest->idle / milliseconds(1) * kMs : 0);
  const auto read = [&](TimePoint t) {
    if (!open) return;
    if (t - kStart < server.silentFor || t < server.opened) {
      // The answer comes once the server speaks.
      quickReading = std::max(kStart + server.silentFor, server.opened);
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
  const auto sleep = [&] {
    // Nothing more comes from the server until the stream opens again.
    open = false;
    ++out.sleeps;
    quickReading.reset();
    readings.Restart();
    latency.Stopped();
    ahead = WriteAhead(latency.Ahead() / milliseconds(1) * kMs, kMs);
  };
  const auto wake = [&](TimePoint t) {
    ++activity;
    if (open) return;
    // A new stream on the server, going on from the last one's end.
    open = true;
    firstRequest = true;
    server.opened = t + rest->opening;
    server.origin = double(written);
    readings.Restart();
  };
  for (TimePoint t = kStart; t < kStart + length; t += milliseconds(1)) {
    const double taken = server.HeardAt(t) + double(server.SinkHolds(t) / milliseconds(1) * kMs);
    const std::int64_t asked = server.targetMs * kMs - (written - std::int64_t(std::floor(taken)));
    if (quickReading && t >= *quickReading) {
      quickReading.reset();
      read(t);
    }
    const bool requested = open && t >= server.opened &&
                           (firstRequest || server.Quantized(taken) - takenAtRequest >=
                                                double(server.requestMs * kMs));
    if (requested) {
      takenAtRequest = server.Quantized(taken);
      if (readings.WorthAsking(t)) read(t);
      // A play opened the stream: the first write leaves its beep's frames
      // to the first reading.
      std::optional<std::int64_t> firstWrite;
      if (firstRequest && !readings.FrameAt(t) && !waiting.Empty()) {
        const auto untilHeard = [&](TimePoint due) {
          return (due + latency.Latency() - t) / milliseconds(1) * kMs;
        };
        firstWrite = ahead.BeforeFirstReading(untilHeard(*waiting.Earliest()), kStartLag, kInHand);
        // Too late for that: as if the stream's first frame were heard now.
        if (!firstWrite) {
          placeWaitingBy([&](TimePoint due) {
            return std::optional<std::int64_t>(written + untilHeard(due));
          });
        }
      } else {
        placeWaiting();
      }
      firstRequest = false;
      if (t > server.opened) {
        out.leastInHandMs =
            std::min(out.leastInHandMs, InMs(static_cast<double>(written) - server.HeardAt(t)));
        out.leastQueuedMs = std::min(out.leastQueuedMs, InMs(static_cast<double>(written) - taken));
      }
      std::int64_t adding = ahead.ToWrite(asked, written, readings.FrameAt(t));
      if (firstWrite) adding = std::min(adding, *firstWrite);
      written += adding;
      // Before the first reading the server's own request is written.
      if (adding > 0 && readings.FrameAt(t)) {
        out.mostAheadMs =
            std::max(out.mostAheadMs, InMs(static_cast<double>(written) - server.HeardAt(t)));
      }
      if (rest && idle.ShouldSleep(activity, written)) sleep();
    }
    if (rest && rest->wakeAhead && t == nextDue - *rest->wakeAhead) wake(t);
    const TimePoint tick = nextDue + lateness[beat % lateness.size()];
    if (t == tick) {
      if (rest) wake(t);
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
      EXPECT_LE(out.LargestOff(), c.largestOff) << c.name << " at " << bpm;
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
    EXPECT_LE(out.LargestOff(), 5);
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
      EXPECT_LE(out.LargestOff(), 48) << bpm << " " << from;
    }
  }
}

// Heard intervals between the beeps, in frames of the server's device, against
// `period`: how many are further off than 5 frames (the fit's first readings
// after a start, with a request every 60 ms, move a beat by up to 4), and by how
// much at most.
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
    if (off > 5) ++found.off;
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
  EXPECT_LE(out.LargestOff(milliseconds(500)), 5);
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
    EXPECT_LE(intervals.largest, 140 * 48 + 5) << bpm;
    // From a second after the move on, each beat at due + the new latency.
    EXPECT_LE(out.LargestOff(seconds(21)), 5) << bpm;
    EXPECT_EQ(out.beeps.back().latency, milliseconds(240 + 140) + kLateTick) << bpm;
  }
}

// Beats slower than the idle time: between two, the stream is closed, and
// the Wake two seconds before each tick opens it again, so each beat finds
// a stream opened for it, whose clock starts from its own first readings.
TEST(WriteAheadTest, SlowBeatsEachFindAStreamOpenedAgainAndAreAtTheirFrames) {
  struct Case {
    int perMinute;
    bool sleepsBetween;
  };
  for (const Case c : {Case{1, true}, Case{4, true}, Case{10, true}, Case{20, false}}) {
    for (const Duration opening : {milliseconds(2), milliseconds(40)}) {
      Server server{.ppm = 12, .scatter = 4};
      const Duration period = milliseconds(60'000 / c.perMinute);
      const int beats = 4;
      const Outcome out = Beat(server, period, period * beats, period, Rest{.opening = opening});
      const std::string name = std::to_string(c.perMinute) + " a minute, opened after " +
                               std::to_string(opening / milliseconds(1)) + " ms";
      EXPECT_EQ(int(out.beeps.size()), beats - 1) << name;
      EXPECT_EQ(out.sleeps > 0, c.sleepsBetween) << name;
      if (c.sleepsBetween) {
        EXPECT_GE(out.sleeps, beats - 2) << name;
      }
      EXPECT_EQ(out.rewritten, 0) << name;
      EXPECT_EQ(out.pushedLate, 0) << name;
      EXPECT_LE(out.LargestOff(), 5) << name;
    }
  }
}

// A play with no Wake before it opens the stream itself: its beep waits
// for the new stream's first reading, or the first frame still to be
// written, and is never lost, doubled or early; the beats after it, with
// the stream running, are at their frames.
TEST(WriteAheadTest, APlayThatOpensTheStreamItselfIsHeardOnceAndNeverEarly) {
  for (const Duration opening : {milliseconds(2), milliseconds(10), milliseconds(40)}) {
    for (const Duration period : {milliseconds(600), milliseconds(5000), milliseconds(20000)}) {
      Server server{.ppm = 12, .scatter = 4};
      const Outcome out = Beat(server, period, period * 5, period,
                               Rest{.wakeAhead = std::nullopt, .opening = opening});
      const std::string name = std::to_string(period / milliseconds(1)) +
                               " ms apart, opened after " +
                               std::to_string(opening / milliseconds(1)) + " ms";
      ASSERT_EQ(int(out.beeps.size()), 4) << name;
      EXPECT_EQ(out.rewritten, 0) << name;
      for (std::size_t i = 0; i < out.beeps.size(); ++i) {
        const Beep& b = out.beeps[i];
        if (i > 0) {
          EXPECT_GT(b.frame, out.beeps[i - 1].frame) << name;
        }
        // No earlier than its frame, and no later than the stream's opening
        // and a late tick allow.
        EXPECT_GE(double(b.frame), b.heard - 5) << name << ", beat " << i;
        EXPECT_LE(double(b.frame), b.heard + double((opening + kLateTick) / milliseconds(1) * kMs))
            << name << ", beat " << i;
      }
      // At 600 ms the stream never sleeps: only the first opened it.
      if (period < seconds(3)) {
        EXPECT_EQ(out.sleeps, 0) << name;
        EXPECT_LE(out.LargestOff(period * 2), 5) << name;
      }
    }
  }
}

}  // namespace
