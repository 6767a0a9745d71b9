/*
 * One mutex guards the output pointers and the request flag. A play that finds no usable output
 * raises the flag, AwaitRequest lowers it and takes the lost output away, and Give stores the
 * replacement.
 */
#include "platform/sound/OutputHandover.h"

OutputHandover::OutputHandover(Duration retryInterval, Duration latency)
    : retryInterval_(retryInterval), latency_(latency) {}

void OutputHandover::RequestIfNone() {
  // The move empties ready_, so the next test goes on to ask for another.
  if (ready_ && ready_->Lost()) lost_ = std::move(ready_);
  if (ready_ || wanted_) return;
  wanted_ = true;
  requested_.notify_one();
}

void OutputHandover::Play(std::optional<TimePoint> due) {
  const std::lock_guard lock(mutex_);
  RequestIfNone();
  if (ready_) ready_->Play(due);
}

void OutputHandover::Wake() {
  const std::lock_guard lock(mutex_);
  if (ready_) ready_->Wake();
}

Duration OutputHandover::Latency() const {
  const std::lock_guard lock(mutex_);
  return ready_ ? ready_->Latency() : latency_;
}

SoundStatus OutputHandover::Status() const {
  const std::lock_guard lock(mutex_);
  if (!attempted_) return SoundStatus::kOpening;
  return ready_ ? SoundStatus::kSounding : SoundStatus::kSilent;
}

bool OutputHandover::AwaitRequest(std::stop_token stop, std::unique_ptr<SoundOutput>& lost) {
  std::unique_lock lock(mutex_);
  if (!requested_.wait(lock, stop, [&] { return wanted_; })) return false;
  lost = std::move(lost_);
  // A lost output is replaced without this wait, which spaces out the other attempts.
  if (lastAttempt_ && !lost) {
    // Only a stop ends this wait early.
    requested_.wait_until(lock, stop, *lastAttempt_ + retryInterval_, [] { return false; });
    if (stop.stop_requested()) return false;
  }
  // Lowered only now, so plays during the wait do not ask twice. A play after this raises it
  // again, and if the attempt fails, that request still stands.
  wanted_ = false;
  lastAttempt_ = Clock::now();
  return true;
}

void OutputHandover::Give(std::unique_ptr<SoundOutput> output) {
  const std::lock_guard lock(mutex_);
  attempted_ = true;
  if (!output) return;
  latency_ = output->Latency();
  ready_ = std::move(output);
  wanted_ = false;  // a play during the attempt asked for this one
}
