/*
 * Queues copies of changed areas until their moment comes and merges them into one retained
 * picture. Offer either adds to the queue, or empties it and hands the caller's own frame back for
 * showing now; TakeDue later lays the ripe parts onto the picture and hands that out. Both ways
 * must keep the picture current, because later parts cover only what they changed. Pixel buffers
 * circulate between the queue and a small spare list, which saves allocations.
 */
#include "platform/seam/FrameSchedule.h"

#include <algorithm>
#include <utility>

namespace {

// Copies the rectangle `part` of `from` into `to` at the same place.
void CopyPart(const PixelView& from, const TRect& part, const PixelView& to) {
  for (int y = part.Top; y < part.Bottom; ++y) {
    std::copy_n(from.Row(y) + part.Left, part.Width(), to.Row(y) + part.Left);
  }
}

// The rectangle `part` of `from`, rows part.Width() apart, into `to`.
void CopyOut(const PixelView& from, const TRect& part, Pixel* to) {
  for (int y = part.Top; y < part.Bottom; ++y, to += part.Width()) {
    std::copy_n(from.Row(y) + part.Left, part.Width(), to);
  }
}

// The reverse: rows part.Width() apart from `from` into `part` of `to`.
void CopyIn(const Pixel* from, const TRect& part, const PixelView& to) {
  for (int y = part.Top; y < part.Bottom; ++y, from += part.Width()) {
    std::copy_n(from, part.Width(), to.Row(y) + part.Left);
  }
}

}  // namespace

std::optional<FrameToShow> FrameSchedule::Offer(const PixelView& frame, const TRect& dirty,
                                                std::optional<TimePoint> due, Duration latency,
                                                TimePoint now) {
  const TSize size{frame.width, frame.height};
  const TRect part = size == size_ ? dirty.Intersect(frame.Bounds()) : frame.Bounds();
  if (size != size_) {
    // Held parts of another size have no place on the new picture; this
    // frame, painted whole, shows what they changed.
    DropAll();
    size_ = size;
    picture_.assign(static_cast<size_t>(size.Width) * static_cast<size_t>(size.Height), 0);
  }
  if (due) {
    // Never before a frame held earlier: this one contains its changes.
    const TimePoint showAt =
        held_.empty() ? *due + latency : std::max(*due + latency, held_.back().showAt);
    // With due 1000 ms, latency 50 ms and the last held frame set for 1060 ms, showAt is 1060. At
    // 1055 the frame is still held, although its own 1050 has passed.
    if (showAt > now) {
      HeldFrame held{.part = part, .dirty = part, .due = *due, .showAt = showAt};
      if (!spare_.empty()) {
        held.pixels = std::move(spare_.back());
        spare_.pop_back();
      }
      held.pixels.resize(static_cast<size_t>(part.Width()) * static_cast<size_t>(part.Height()));
      CopyOut(frame, part, held.pixels.data());
      held_.push_back(std::move(held));
      // The ninth frame pushes out the oldest. Its pixels go onto the picture now, but its area
      // joins the next frame's dirty part, so that TakeDue still reports it as changed.
      if (held_.size() > kMaxHeld) {
        held_[1].dirty = held_[1].dirty.Union(held_[0].dirty);
        Apply(std::move(held_.front()));
        held_.pop_front();
      }
      return std::nullopt;
    }
  }
  // Read before DropAll empties the queue. A frame without a due time takes over that of the
  // newest held frame, whose changes it contains.
  const std::optional<TimePoint> shown = due             ? due
                                         : held_.empty() ? std::nullopt
                                                         : std::optional(held_.back().due);
  const TRect all = DropAll().Union(part);
  // The offered frame already contains the dropped parts' changes, so copying the joined area from
  // it brings the picture fully up to date.
  CopyPart(frame, all, Picture());
  return FrameToShow{frame, all, shown};
}

std::optional<TimePoint> FrameSchedule::NextAt() const {
  if (held_.empty()) return std::nullopt;
  return held_.front().showAt;
}

std::optional<FrameToShow> FrameSchedule::TakeDue(TimePoint now) {
  if (held_.empty() || held_.front().showAt > now) return std::nullopt;
  TRect dirty;
  TimePoint due;
  // Show times never decrease along the queue, so the loop can stop at the first one still to
  // come. Going oldest first lets newer pixels win where parts overlap. With frames at 10, 20 and
  // 30 and now at 25, two are laid on and the third stays.
  while (!held_.empty() && held_.front().showAt <= now) {
    dirty = dirty.Union(held_.front().dirty);
    due = held_.front().due;
    Apply(std::move(held_.front()));
    held_.pop_front();
  }
  return FrameToShow{Picture(), dirty, due};
}

// The held pixels are not laid onto the picture, so the caller must repaint the returned area from
// a newer frame.
TRect FrameSchedule::DropAll() {
  TRect dirty;
  for (HeldFrame& held : held_) {
    dirty = dirty.Union(held.dirty);
    if (spare_.size() < kMaxHeld) spare_.push_back(std::move(held.pixels));
  }
  held_.clear();
  return dirty;
}

void FrameSchedule::Apply(HeldFrame&& held) {
  // The part's coordinates fit the picture because Offer empties the queue whenever the size
  // changes.
  CopyIn(held.pixels.data(), held.part, Picture());
  if (spare_.size() < kMaxHeld) spare_.push_back(std::move(held.pixels));
}
