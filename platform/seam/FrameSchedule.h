#pragma once
// FrameSchedule: when each frame reaches the screen.
//
// A frame that shows a timer tick's changes is held until that tick's sound
// is heard (its due time plus the sound's output latency), so that the eye
// and the ear get the beat together. Each is shown at its own moment, in
// order: a newer tick (another timer's, say) does not delay an older one's
// frame. A frame with no due time (input, an expose) is shown at once,
// together with everything held, since it already contains it.
//
// The form paints its next frame into the same buffer meanwhile, so a held
// frame keeps a copy of its changed part only (a beat changes the arm, not
// the window); the schedule keeps the whole picture last handed out and
// lays each held part onto it when its moment comes. That rests on what a
// frame's dirty part means: outside it, the frame equals the one before.
//
// Pure bookkeeping: the caller says what time it is and puts on the screen
// what it is handed.

#include <deque>
#include <optional>
#include <vector>

#include "platform/base/Clock.h"
#include "platform/base/Types.h"
#include "platform/graphics/Bitmap.h"

// What to put on the screen now.
struct FrameToShow {
  PixelView frame;  // the whole picture, valid until the next call on the schedule
  TRect dirty;      // the part changed since the last frame shown
  // The latest tick whose changes it shows; nothing when it shows none.
  std::optional<TimePoint> due;
};

class FrameSchedule {
 public:
  // More held frames than this means ticks come faster than frames are
  // worth showing: the oldest is dropped, and the next one shows its part.
  static constexpr size_t kMaxHeld = 8;

  // A new frame: `dirty` changed since the previous one (all of it when its
  // size differs). With a due time it is held until due + latency, unless
  // that moment has passed already; then, or with no due time, it is
  // returned to be shown now, with the parts of every held frame.
  std::optional<FrameToShow> Offer(const PixelView& frame, const TRect& dirty,
                                   std::optional<TimePoint> due, Duration latency, TimePoint now);
  // When the next held frame is to be shown; nothing when none is held.
  std::optional<TimePoint> NextAt() const;
  // The newest held frame whose moment has come by `now`, with the parts of
  // the older ones it passes over.
  std::optional<FrameToShow> TakeDue(TimePoint now);
  size_t Held() const { return held_.size(); }

 private:
  struct HeldFrame {
    std::vector<Pixel> pixels;  // of `part`, rows part.Width() apart
    TRect part;                 // what the frame painted
    TRect dirty;                // to show: its part and those of frames dropped into it
    TimePoint due;
    TimePoint showAt;
  };

  PixelView Picture() { return {picture_.data(), size_.Width, size_.Height, size_.Width}; }
  // The parts of every held frame, which are given up.
  TRect DropAll();
  // Lays a held frame's part onto the picture and keeps its buffer for reuse.
  void Apply(HeldFrame&& held);

  std::deque<HeldFrame> held_;  // in the order they are shown
  // The picture as of the last frame handed out, or laid on by a frame
  // dropped for too many: the base each held part is laid onto.
  std::vector<Pixel> picture_;
  TSize size_;
  std::vector<std::vector<Pixel>> spare_;
};
