/*
 * Passes a reading to the StreamClock only after checking it against the one just before. Take
 * keeps each reading in last_ for that comparison, and its verdict tells the caller whether to ask
 * again soon. WorthAsking thins out the requests by the start and scatter times that Take notes.
 */
#include "platform/sound/TimingReadings.h"

#include <cmath>
#include <utility>

namespace {

// Readings closer than this cannot tell whether the frames moved, and
// further than kMaxApart say nothing together.
constexpr Duration kMinApart = TimingReadings::kQuickAfter * 4 / 5;
constexpr Duration kMaxApart = milliseconds(1500);

}  // namespace

TimingReadings::TimingReadings(int rate) : rate_(rate), clock_(rate) {}

// The next reading has no predecessor, so at least two are needed before the clock starts. The
// times of the last request and the last scatter stay.
void TimingReadings::Restart() {
  clock_.Reset();
  last_.reset();
  offLine_.reset();
  jumped_ = false;
  stoodStill_ = false;
  quickLeft_ = kMaxQuick;
  started_.reset();
}

bool TimingReadings::WorthAsking(TimePoint moment) {
  const auto since = [&](const std::optional<TimePoint>& t) { return moment - *t >= kSettling; };
  // The lambda dereferences its argument, so each optional is tested first. Until settled, every
  // call says yes.
  const bool settled = started_ && since(started_) && (!scattered_ || since(scattered_));
  if (settled && asked_ && moment - *asked_ < kSettledEvery) return false;
  asked_ = moment;
  return true;
}

bool TimingReadings::JumpedTo(const Reading& earlier, const Reading& later) const {
  const Duration apart = later.time - earlier.time;
  return apart > Duration::zero() && apart < kMaxApart &&
         later.frame - earlier.frame - std::chrono::duration<double>(apart).count() * rate_ >=
             rate_ / 2000;
}

// At 48 kHz, readings 10 ms apart must differ by 480 frames, give or take less than 24.
bool TimingReadings::MovesOn(const Reading& earlier, const Reading& later) const {
  const Duration apart = later.time - earlier.time;
  const double within = rate_ / 2000;  // half a millisecond
  return apart >= kMinApart && apart < kMaxApart &&
         std::abs(later.frame - earlier.frame -
                  std::chrono::duration<double>(apart).count() * rate_) < within;
}

TimingReadings::Verdict TimingReadings::Take(TimePoint moment, double heardFrame) {
  const Reading reading{moment, heardFrame};
  const std::optional<Reading> before = std::exchange(last_, reading);
  // The exchange hands back whether the previous reading stood still while storing the same for
  // this one.
  const bool afterStill =
      std::exchange(stoodStill_, before && std::abs(heardFrame - before->frame) < rate_ / 2000);
  if (!before || !MovesOn(*before, reading)) {
    if (before && afterStill && !clock_.FrameAt(moment) && JumpedTo(*before, reading)) {
      // The first jump only sets jumped_, which shortens the interval to 1 ms; a later jump counts
      // if its predecessor is at most 2 ms old.
      if (jumped_ && moment - before->time <= 2 * kStepAfter) {
        // From here on readings come with the server's requests.
        jumped_ = false;
        quickLeft_ = 0;
        clock_.Observe(moment, heardFrame);
        started_ = moment;
        return {.taken = true, .restarted = true};
      }
      jumped_ = true;
    }
    // Only Restart refills this allowance.
    const bool askSoon = quickLeft_ > 0;
    if (askSoon) --quickLeft_;
    return {.taken = false, .askSoon = askSoon, .askAfter = jumped_ ? kStepAfter : kQuickAfter};
  }
  const double lost = std::chrono::duration<double>(StreamClock::kLost).count() * rate_;
  const std::optional<std::int64_t> onLine = clock_.FrameAt(moment);
  // Without a line yet nothing is far off, so the first confirmed reading is taken.
  const double off = onLine ? std::abs(heardFrame - static_cast<double>(*onLine)) : 0;
  if (off > rate_ * std::chrono::duration<double>(kQuietWithin).count()) scattered_ = moment;
  const bool far = off > lost;
  if (far) {
    // A lone far reading is held here and not passed on; any reading near the line discards it.
    const std::optional<Reading> earlier = std::exchange(offLine_, reading);
    if (!earlier || !MovesOn(*earlier, reading)) return {};
  }
  offLine_.reset();
  const int restarts = clock_.Restarts();
  clock_.Observe(moment, heardFrame);
  if (clock_.Restarts() != restarts) started_ = moment;
  return {.taken = true, .restarted = clock_.Restarts() != restarts};
}
