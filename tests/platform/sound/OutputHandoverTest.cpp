/*
 * Checks the exchange between a loop that plays beeps and a worker that opens outputs.
 * AwaitRequest blocks the worker until an output is wanted and hands it any lost one to close; the
 * worker answers with Give, passing null when the attempt failed. The loop meanwhile plays, wakes
 * and reads the status and latency without waiting for the worker. The tests act both parts, with
 * a second thread where a call might block.
 */
#include "platform/sound/OutputHandover.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>

namespace {

// Counts its plays; the test says when it is lost.
class CountingOutput : public SoundOutput {
 public:
  void Play(std::optional<TimePoint>) override { ++plays; }
  void Wake() override { ++wakes; }
  bool Lost() const override { return lost; }
  // Differs from kBefore, so a test can tell whether a latency comes from the output or from the
  // time before it.
  Duration Latency() const override { return milliseconds(25); }
  std::atomic<int> plays = 0;
  std::atomic<int> wakes = 0;
  std::atomic<bool> lost = false;
};

// Long enough to tell waiting from returning at once: a call still blocked after three intervals,
// 600 ms, counts as not asked.
constexpr Duration kRetry = milliseconds(200);
constexpr Duration kBefore = milliseconds(40);
// Far more than anything here takes on a busy machine: reaching it is a hang.
constexpr auto kHang = std::chrono::seconds(20);

TEST(OutputHandover, TheFirstAttemptIsAskedAtOnceAndPlaysGoToTheOutputGiven) {
  OutputHandover handover(kRetry, kBefore);
  EXPECT_EQ(handover.Status(), SoundStatus::kOpening);
  EXPECT_EQ(handover.Latency(), kBefore);
  handover.Play(std::nullopt);  // nothing to play on yet: silent
  std::unique_ptr<SoundOutput> lost;
  ASSERT_TRUE(handover.AwaitRequest({}, lost));
  EXPECT_EQ(lost, nullptr);
  auto output = std::make_unique<CountingOutput>();
  // Taken before the move; the object stays where it is and only its owner changes, so the
  // reference remains good.
  CountingOutput& heard = *output;
  handover.Give(std::move(output));
  EXPECT_EQ(handover.Status(), SoundStatus::kSounding);
  EXPECT_EQ(handover.Latency(), milliseconds(25));
  handover.Play(std::nullopt);
  handover.Play(Clock::now());
  handover.Wake();
  // Two, not three: the play made before there was an output is dropped, not kept for later.
  EXPECT_EQ(heard.plays, 2);
  EXPECT_EQ(heard.wakes, 1);
}

TEST(OutputHandover, ALostOutputGoesBackToTheWorkerAtOnceAndIsNotPlayedOn) {
  // With an hour between attempts, a loss that had to wait for the interval would run into kHang.
  OutputHandover handover(std::chrono::hours(1), kBefore);
  std::unique_ptr<SoundOutput> lost;
  ASSERT_TRUE(handover.AwaitRequest({}, lost));
  auto output = std::make_unique<CountingOutput>();
  CountingOutput* given = output.get();
  handover.Give(std::move(output));
  given->lost = true;
  // The loss is noticed here: Play finds the output lost, leaves it unplayed and sets it aside for
  // the worker.
  handover.Play(std::nullopt);
  EXPECT_EQ(given->plays, 0);
  EXPECT_EQ(handover.Status(), SoundStatus::kSilent);
  EXPECT_EQ(handover.Latency(), milliseconds(25));  // the last output's, until another
  // No retry interval for a loss: the hour has not passed.
  auto worker = std::async(std::launch::async, [&] { return handover.AwaitRequest({}, lost); });
  ASSERT_EQ(worker.wait_for(kHang), std::future_status::ready);
  EXPECT_TRUE(worker.get());
  // The very same object comes back, now owned by `lost`, so it is destroyed on the worker's side
  // and not in the loop.
  EXPECT_EQ(lost.get(), given);
}

TEST(OutputHandover, AFailedAttemptIsRetriedOnlyWhenAskedAndNotBeforeTheInterval) {
  OutputHandover handover(kRetry, kBefore);
  std::unique_ptr<SoundOutput> lost;
  ASSERT_TRUE(handover.AwaitRequest({}, lost));
  handover.Give(nullptr);
  EXPECT_EQ(handover.Status(), SoundStatus::kSilent);
  const TimePoint attempted = Clock::now();

  // Nobody plays: the worker is not asked, well past the interval.
  std::stop_source unasked;
  auto idle = std::async(std::launch::async,
                         [&] { return handover.AwaitRequest(unasked.get_token(), lost); });
  EXPECT_EQ(idle.wait_for(kRetry * 3), std::future_status::timeout);
  // The stop is also what lets the test end: the future of std::async waits for its task when
  // destroyed. A wait ended this way returns false.
  unasked.request_stop();
  ASSERT_EQ(idle.wait_for(kHang), std::future_status::ready);
  EXPECT_FALSE(idle.get());

  // A play asks; the attempt comes once the interval since the last is over.
  handover.Play(std::nullopt);
  ASSERT_TRUE(handover.AwaitRequest({}, lost));
  EXPECT_GE(Clock::now() - attempted, kRetry);
}

TEST(OutputHandover, APlayDuringAnAttemptThatOpensAsksForNoSecondOutput) {
  OutputHandover handover(kRetry, kBefore);
  std::unique_ptr<SoundOutput> lost;
  ASSERT_TRUE(handover.AwaitRequest({}, lost));
  // This play leaves a request behind while the attempt runs. Give with an output has to settle
  // it, or the worker would open a second output beside the one that sounds.
  handover.Play(std::nullopt);  // the first beat comes before the output
  handover.Give(std::make_unique<CountingOutput>());
  std::stop_source unasked;
  auto worker = std::async(std::launch::async,
                           [&] { return handover.AwaitRequest(unasked.get_token(), lost); });
  EXPECT_EQ(worker.wait_for(kRetry * 3), std::future_status::timeout);
  unasked.request_stop();
  ASSERT_EQ(worker.wait_for(kHang), std::future_status::ready);
  EXPECT_FALSE(worker.get());
}

TEST(OutputHandover, TheLoopNeverWaitsForAnAttemptUnderWay) {
  OutputHandover handover(kRetry, kBefore);
  std::promise<void> attemptEnds;
  std::promise<void> attemptStarted;
  std::thread worker([&] {
    std::unique_ptr<SoundOutput> lost;
    if (!handover.AwaitRequest({}, lost)) return;
    // Tells the test that the attempt is under way, so that the loop below runs entirely within
    // it.
    attemptStarted.set_value();
    attemptEnds.get_future().wait();  // a server that does not answer
    handover.Give(std::make_unique<CountingOutput>());
  });
  attemptStarted.get_future().wait();
  auto loop = std::async(std::launch::async, [&] {
    for (int beat = 0; beat < 1000; ++beat) {
      handover.Wake();
      handover.Play(Clock::now());
      (void)handover.Latency();
      (void)handover.Status();
    }
  });
  // If an attempt held a lock that these calls need, the loop would stay stuck until the attempt
  // ends, which happens only further down.
  EXPECT_EQ(loop.wait_for(kHang), std::future_status::ready);
  EXPECT_EQ(handover.Status(), SoundStatus::kOpening);
  attemptEnds.set_value();
  worker.join();
  EXPECT_EQ(handover.Status(), SoundStatus::kSounding);
}

TEST(OutputHandover, AStopEndsTheWaitForTheNextAttempt) {
  OutputHandover handover(std::chrono::hours(1), kBefore);
  std::unique_ptr<SoundOutput> lost;
  ASSERT_TRUE(handover.AwaitRequest({}, lost));
  handover.Give(nullptr);
  handover.Play(std::nullopt);  // asks, but the hour has not passed
  std::stop_source stop;
  auto worker =
      std::async(std::launch::async, [&] { return handover.AwaitRequest(stop.get_token(), lost); });
  // This may come before or after the worker has begun to wait; either way the call must return
  // false at once and not sit out the hour.
  stop.request_stop();
  ASSERT_EQ(worker.wait_for(kHang), std::future_status::ready);
  EXPECT_FALSE(worker.get());
}

}  // namespace
