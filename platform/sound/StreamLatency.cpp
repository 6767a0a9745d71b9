#include "platform/sound/StreamLatency.h"

#include <algorithm>
#include <utility>

StreamLatency::StreamLatency(Duration least, Duration lateTick)
    : least_(least), lateTick_(lateTick) {}

Duration StreamLatency::Counted(Duration sink) {
  return (std::clamp(sink, kSinkCounted, kMostSink) + kStep / 2) / kStep * kStep;
}

void StreamLatency::SinkHolds(Duration sink) {
  if (std::exchange(replaceNext_, false)) Forget();
  replaceNext_ = std::exchange(firstAfterMove_, false);
  const Duration counted = Counted(sink);
  pending_ = std::max(pending_, counted);
  mostSeen_ = std::max(mostSeen_.value_or(kSinkCounted), counted);
}

bool StreamLatency::TimelineStarted() {
  const Duration pending = std::exchange(pending_, kSinkCounted);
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
  pending_ = kSinkCounted;
  mostSeen_.reset();
}
