/*
 * Reports gather in pending_ and mostSeen_ and reach sink_, from which the latency is computed,
 * only through TimelineStarted, which can only raise it, or Stopped, which may lower it.
 */
#include "platform/sound/StreamLatency.h"

#include <algorithm>
#include <utility>

StreamLatency::StreamLatency(Duration least, Duration lateTick, Duration sinkCounted)
    : least_(least),
      lateTick_(lateTick),
      sinkCounted_(sinkCounted),
      sink_(sinkCounted),
      pending_(sinkCounted) {}

Duration StreamLatency::Counted(Duration sink) const {
  // Half a step added before the integer division rounds to the nearest: 14 ms becomes 10, 15 ms
  // becomes 20.
  return (std::clamp(sink, sinkCounted_, kMostSink) + kStep / 2) / kStep * kStep;
}

void StreamLatency::SinkHolds(Duration sink) {
  // Only the second report after a move drops the one before it.
  if (std::exchange(replaceNext_, false)) Forget();
  replaceNext_ = std::exchange(firstAfterMove_, false);
  const Duration counted = Counted(sink);
  pending_ = std::max(pending_, counted);
  mostSeen_ = std::max(mostSeen_.value_or(sinkCounted_), counted);
}

bool StreamLatency::TimelineStarted() {
  const Duration pending = std::exchange(pending_, sinkCounted_);
  if (pending <= sink_) return false;
  sink_ = pending;
  return true;
}

void StreamLatency::Stopped() {
  if (mostSeen_) sink_ = *mostSeen_;
  mostSeen_.reset();
}

void StreamLatency::Moved() {
  Forget();
  firstAfterMove_ = true;
}

void StreamLatency::Forget() {
  pending_ = sinkCounted_;
  mostSeen_.reset();
}
