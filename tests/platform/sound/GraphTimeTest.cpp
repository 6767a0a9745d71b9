#include "platform/sound/GraphTime.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <optional>

#include "platform/sound/StreamClock.h"
#include "platform/sound/StreamLatency.h"
#include "platform/sound/outputs/PipeWireStream.h"

namespace {

constexpr int kRate = 48000;
constexpr std::int64_t kQuantum = PipeWireStream::kQuantum;
constexpr std::int64_t kStart = 5'000'000'000;  // ns: the first cycle

TimePoint At(std::int64_t ns) {
  return TimePoint(std::chrono::nanoseconds(ns));
}

TEST(GraphTimeTest, TheFrameHeardAtTheCycleIsTheEndLessWhatLiesBeforeIt) {
  struct Case {
    const char* graph;
    GraphTime time;
    double heard;  // with 100,000 frames written
    Duration beyond;
  };
  using std::chrono::microseconds;
  for (const Case& c : {
           Case{"a null sink", {.now = kStart, .rateNum = 1, .rateDenom = kRate}, 100'000, {}},
           Case{"a buffer still queued",
                {.now = kStart, .rateNum = 1, .rateDenom = kRate, .queued = 480},
                99'520,
                milliseconds(10)},
           // The delay is in the graph's ticks: 441 at 44.1 kHz is 10 ms.
           Case{"a device at 44.1 kHz",
                {.now = kStart, .rateNum = 1, .rateDenom = 44100, .delay = 441, .buffered = 24},
                100'000 - 480 - 24,
                microseconds(10'500)},
           Case{"a Bluetooth headset",
                {.now = kStart, .rateNum = 1, .rateDenom = kRate, .delay = 9600},
                90'400,
                milliseconds(200)},
           Case{"no rate said: ours", {.now = kStart, .delay = 96}, 99'904, milliseconds(2)},
           Case{"a graph at twice our quantum",
                {.now = kStart, .rateNum = 1, .rateDenom = kRate, .cycleFrames = 2 * kQuantum},
                100'000,
                std::chrono::duration_cast<Duration>(
                    std::chrono::nanoseconds(kQuantum * 1'000'000'000 / kRate))},
           Case{"a smaller quantum than ours",
                {.now = kStart, .rateNum = 1, .rateDenom = kRate, .cycleFrames = 256},
                100'000,
                {}},
       }) {
    const auto reading = ReadGraphTime(c.time, 100'000, kQuantum, kRate, At(0));
    ASSERT_TRUE(reading) << c.graph;
    EXPECT_EQ(reading->at, At(kStart)) << c.graph;
    EXPECT_DOUBLE_EQ(reading->heardFrame, c.heard) << c.graph;
    EXPECT_NEAR(std::chrono::duration<double>(reading->beyond).count(),
                std::chrono::duration<double>(c.beyond).count(), 1e-6)
        << c.graph;
  }
}

TEST(GraphTimeTest, NoCycleYetAndACycleFromBeforeAResumeSayNothing) {
  const GraphTime none{};
  EXPECT_FALSE(ReadGraphTime(none, 0, kQuantum, kRate, At(0)));
  const GraphTime stale{.now = kStart, .rateNum = 1, .rateDenom = kRate};
  EXPECT_FALSE(ReadGraphTime(stale, 48'000, kQuantum, kRate, At(kStart + 1)));
  EXPECT_TRUE(ReadGraphTime(stale, 48'000, kQuantum, kRate, At(kStart)));
}

// The graph as PipeWire runs it: a cycle every `quantum` frames, each
// asking for that many of ours, `delay` frames before the device.
struct Graph {
  std::int64_t quantum;
  std::int64_t delay;
  std::int64_t written = 0;
  std::int64_t cycles = 0;

  std::int64_t CycleNs(std::int64_t k) const {
    return kStart + k * quantum * 1'000'000'000 / kRate;
  }
  GraphTime Next() const {
    return {.now = CycleNs(cycles),
            .rateNum = 1,
            .rateDenom = kRate,
            .delay = delay,
            .cycleFrames = quantum};
  }
};

// Every beep is written once, at its frame: the frame a tick wants, due
// time + the stream's latency, has not been rendered when the tick comes,
// even kLateTick late, whatever the quantum and the device's delay; and
// beeps a whole number of milliseconds apart land 48 frames a millisecond
// apart.
TEST(GraphTimeTest, TheLatencyKeepsEveryTicksFrameStillToBeRendered) {
  struct Case {
    std::int64_t quantum;
    std::int64_t delayFrames;
  };
  for (const Case& c : {Case{1024, 0}, Case{256, 0}, Case{2048, 0}, Case{8192, 0}, Case{1024, 480},
                        Case{1024, 9600}, Case{512, 12000}}) {
    SCOPED_TRACE(testing::Message() << "quantum " << c.quantum << ", delay " << c.delayFrames);
    Graph graph{c.quantum, c.delayFrames};
    StreamClock clock(kRate);
    StreamLatency latency(PipeWireStream::kWriteAhead, PipeWireStream::kLateTick);
    // The first cycle: the stream's clock starts, and the latency follows
    // what the graph holds.
    const auto first = ReadGraphTime(graph.Next(), graph.written, kQuantum, kRate, At(0));
    ASSERT_TRUE(first);
    latency.SinkHolds(first->beyond);
    clock.Observe(first->at, first->heardFrame);
    latency.TimelineStarted();
    graph.written += c.quantum;
    ++graph.cycles;
    std::optional<std::int64_t> previous;
    // Ticks every 7 ms from the first cycle on, each kLateTick late.
    for (std::int64_t due = kStart; due < kStart + 2'000'000'000; due += 7'000'000) {
      const std::int64_t call = due + std::chrono::nanoseconds(PipeWireStream::kLateTick).count();
      while (graph.CycleNs(graph.cycles) <= call) {
        const auto reading = ReadGraphTime(graph.Next(), graph.written, kQuantum, kRate, At(0));
        ASSERT_TRUE(reading);
        clock.Observe(reading->at, reading->heardFrame);
        graph.written += c.quantum;
        ++graph.cycles;
      }
      const auto wanted = clock.FrameAt(At(due) + latency.Latency());
      ASSERT_TRUE(wanted);
      EXPECT_GE(*wanted, graph.written) << "due " << due;
      if (previous) {
        EXPECT_EQ(*wanted - *previous, 7 * 48);
      }
      previous = wanted;
    }
    // And not much more latency than that needs: the quantum we ask for at
    // the least.
    const std::int64_t cycle = std::max(c.quantum, kQuantum);
    const Duration needed =
        std::chrono::nanoseconds((cycle + c.delayFrames) * 1'000'000'000 / kRate) +
        PipeWireStream::kLateTick;
    EXPECT_LE(latency.Latency(), needed + milliseconds(30));
  }
}

}  // namespace
