#pragma once
// How far a stream is written ahead of what is heard, so that a beep is
// written once, at its frame, into frames the server has not taken yet.
//
// The stream's end is kept at most `ahead` frames beyond the frame heard
// now (by the stream's clock), whatever the server asks for: a sound
// server that is asked for more (PipeWire's PulseAudio service grants its
// own buffering) gets only that. A beep due at a tick is heard `ahead` plus
// the slack for a late tick after its due time, so the frame it wants is
// still to be written when the tick comes: it goes there, once. Writing
// again into frames already sent is never needed; a server that holds
// them (and PipeWire's then scatters its timing) never sees it.
//
// Before the stream's clock has a reading nothing says where the end is
// against what is heard: the server's own request is written, and a beep
// waits for the first reading (or, at the latest, the next write) to be
// placed.
//
// Pure arithmetic in stream frames.

#include <cstdint>
#include <optional>

class WriteAhead {
 public:
  // `step`: every write is a whole number of these frames (a millisecond).
  WriteAhead(std::int64_t ahead, std::int64_t step);
  // How far ahead to write for a server that asks again each `request`
  // frames heard: `inHand` still in hand when it asks, and never less than
  // `least`.
  static std::int64_t For(std::int64_t request, std::int64_t inHand, std::int64_t least);

  // How many frames to add at the stream's end `written` now that the
  // server asks for `asked`; `heardNow` the frame heard now, nothing
  // before the first reading.
  std::int64_t ToWrite(std::int64_t asked, std::int64_t written,
                       std::optional<std::int64_t> heardNow) const;
  // Where a beep that wants frame `wanted` goes in a stream written up to
  // `written`: there, or when the tick came too late for it (or nothing
  // says where it is), the first frame still to be written.
  static std::int64_t Place(std::optional<std::int64_t> wanted, std::int64_t written);
  // The first write of a stream just opened, while a beep waits for its
  // first reading: nothing of it is heard yet, its first frame is heard no
  // sooner than now and at most `startLag` frames later, so a beep heard
  // `untilHeard` frames from now wants no frame before the count returned
  // (in whole steps). The first write stops there, and the first reading
  // places the beep. Nothing when that leaves less than `least` to write:
  // the beep is too late for it, and goes to the first frame written.
  std::optional<std::int64_t> BeforeFirstReading(std::int64_t untilHeard, std::int64_t startLag,
                                                 std::int64_t least) const;
  std::int64_t Ahead() const { return ahead_; }

 private:
  std::int64_t ahead_;
  std::int64_t step_;
};
