#include "platform/sound/StreamLatency.h"

#include <gtest/gtest.h>

#include <chrono>
#include <vector>

namespace {

using std::chrono::microseconds;

constexpr Duration kLeast = milliseconds(140);
constexpr Duration kLateTick = milliseconds(25);

TEST(StreamLatencyTest, TheWriteAheadCountsWhatTheSinkHolds) {
  struct Case {
    const char* sink;
    std::vector<Duration> reports;
    Duration ahead;
  };
  for (const Case& c : {
           Case{"none yet", {}, kLeast},
           // A null sink or a sound card: within the 10 ms counted on.
           Case{"null sink", {microseconds(0), microseconds(9'977), microseconds(4'000)}, kLeast},
           Case{"a little over", {microseconds(14'900)}, kLeast},
           Case{"over", {microseconds(15'001)}, kLeast + milliseconds(10)},
           Case{"Bluetooth",
                {milliseconds(198), milliseconds(203), milliseconds(187)},
                kLeast + milliseconds(190)},
           Case{"no sink's", {std::chrono::seconds(30)}, kLeast + milliseconds(990)},
       }) {
    StreamLatency latency(kLeast, kLateTick);
    for (const Duration report : c.reports) latency.SinkHolds(report);
    latency.TimelineStarted();
    EXPECT_EQ(latency.Ahead(), c.ahead) << c.sink;
    EXPECT_EQ(latency.Latency(), c.ahead + kLateTick) << c.sink;
  }
}

TEST(StreamLatencyTest, MoreCountsWhenTheTimelineStartsAgainLessOnlyAtAStop) {
  StreamLatency latency(kLeast, kLateTick);
  latency.SinkHolds(milliseconds(8));
  EXPECT_FALSE(latency.TimelineStarted());
  // Moved to a headset while beating: counted once its timeline is found.
  latency.SinkHolds(milliseconds(195));
  EXPECT_EQ(latency.Ahead(), kLeast);
  EXPECT_TRUE(latency.TimelineStarted());
  EXPECT_EQ(latency.Ahead(), kLeast + milliseconds(190));
  latency.SinkHolds(milliseconds(180));
  EXPECT_FALSE(latency.TimelineStarted());
  // And back while beating: the next beat's frame may be written already.
  latency.SinkHolds(milliseconds(6));
  EXPECT_FALSE(latency.TimelineStarted());
  EXPECT_EQ(latency.Ahead(), kLeast + milliseconds(190));
  // Stopped: down to the most since the last stop.
  latency.Stopped();
  EXPECT_EQ(latency.Ahead(), kLeast + milliseconds(190));
  latency.SinkHolds(milliseconds(7));
  latency.SinkHolds(milliseconds(17));
  latency.Stopped();
  EXPECT_EQ(latency.Ahead(), kLeast + milliseconds(10));
  // A stop with no report in between keeps what was counted.
  latency.Stopped();
  EXPECT_EQ(latency.Ahead(), kLeast + milliseconds(10));
}

TEST(StreamLatencyTest, MovedToASlowSinkAndBackTheLatencyFollowsTheSinkPlayingTheStream) {
  // The answer on its way at the move was measured on the sink left; it is
  // taken as a reading, or refused for lying off the new timeline.
  for (const bool answerOnItsWay : {true, false}) {
    StreamLatency latency(kLeast, kLateTick);
    latency.SinkHolds(milliseconds(8));
    latency.TimelineStarted();
    latency.Moved();
    if (answerOnItsWay) latency.SinkHolds(milliseconds(9));
    latency.SinkHolds(milliseconds(170));
    EXPECT_TRUE(latency.TimelineStarted()) << answerOnItsWay;
    EXPECT_EQ(latency.Ahead(), kLeast + milliseconds(160)) << answerOnItsWay;
    latency.SinkHolds(milliseconds(178));
    // Back to the fast sink while beating: the slow one plays the stream no
    // more, so the stop brings the latency down to what the fast one holds,
    // and the next start keeps it there.
    latency.Moved();
    if (answerOnItsWay) latency.SinkHolds(milliseconds(130));
    latency.SinkHolds(milliseconds(9));
    latency.SinkHolds(milliseconds(11));
    EXPECT_FALSE(latency.TimelineStarted()) << answerOnItsWay;
    EXPECT_EQ(latency.Ahead(), kLeast + milliseconds(160)) << answerOnItsWay;
    latency.Stopped();
    EXPECT_EQ(latency.Ahead(), kLeast) << answerOnItsWay;
    latency.SinkHolds(milliseconds(5));
    EXPECT_FALSE(latency.TimelineStarted()) << answerOnItsWay;
    EXPECT_EQ(latency.Latency(), kLeast + kLateTick) << answerOnItsWay;
  }
}

TEST(StreamLatencyTest, StoppedRightAfterAMoveWhatWasCountedStays) {
  // Nothing from the new sink yet: the first reading after the next start
  // says more.
  StreamLatency latency(kLeast, kLateTick);
  latency.SinkHolds(milliseconds(170));
  latency.TimelineStarted();
  latency.Moved();
  latency.Stopped();
  EXPECT_EQ(latency.Ahead(), kLeast + milliseconds(160));
}

}  // namespace
