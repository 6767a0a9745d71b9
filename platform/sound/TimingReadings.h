#pragma once
// Which of the sound server's timing readings the stream's clock
// (StreamClock) takes, and when to ask for the next.
//
// A stream that has not started yet, or was just uncorked, answers with a
// frame that stands still: a reading counts once the frames move on at the
// stream's rate since the reading before, to half a millisecond. Until they
// do after a start, the next reading is asked for soon (every kQuickAfter,
// kMaxQuick times at most), so that a beat due soon after finds its place;
// after that readings come with the server's requests.
//
// A reading that moves on with the one before but lies far off the clock's
// line either shows a timeline that moved (the server dropped or skipped
// frames without saying so) or is one of a pair of scattered readings (a
// server that is written again into frames it holds scatters its timing by
// tens of frames, now and then by hundreds): it is believed only when the
// next reading agrees with it, and the clock then starts again from it.
//
// A server that reports its frames a quantum at a time (PipeWire's
// PulseAudio service: the frame stands still for 1024 frames, then jumps)
// never shows two readings a few milliseconds apart that move on at the
// stream's rate. There, a reading whose frame moved on faster than time
// since the one before, which stood still, came after a jump: once a jump
// has been seen, readings are asked for every kStepAfter, and the first
// that comes within two of those of its jump starts the clock. It lags its
// jump about as the readings that come with the server's requests do (the
// server sends those as its frame jumps), so the first beats after a start
// land where the later ones do, and about as soon as on a server whose
// frames move smoothly.
//
// Pure: the stream that owns it gives it the readings and the moments.

#include <cstdint>
#include <optional>

#include "platform/base/Clock.h"
#include "platform/sound/StreamClock.h"

class TimingReadings {
 public:
  static constexpr Duration kQuickAfter = milliseconds(5);
  static constexpr int kMaxQuick = 100;
  // Readings this close pin a server's jump to its moment.
  static constexpr Duration kStepAfter = milliseconds(1);
  // Readings come with every server request for this long after the clock
  // starts, then one every kSettledEvery: each wakes the server's threads
  // and the stream's, and a settled clock, with half a minute of memory,
  // needs few. A server whose readings scatter further than kQuietWithin
  // off the line (PipeWire's PulseAudio service) gets every one, until
  // none has for kSettling: there the fit needs them all.
  static constexpr Duration kSettling = milliseconds(2000);
  static constexpr Duration kSettledEvery = milliseconds(250);
  static constexpr Duration kQuietWithin = std::chrono::microseconds(500);

  explicit TimingReadings(int rate);

  // The stream's timeline is about to move (a start, a cork or an uncork, an
  // under-run, a move to another sink): what was read before no longer
  // counts, and readings are asked for soon again. The rate learnt stays.
  void Restart();

  struct Verdict {
    bool taken = false;      // the clock took it
    bool restarted = false;  // and started again from it: the timeline moved
    bool askSoon = false;    // ask for the next reading askAfter from now
    Duration askAfter = kQuickAfter;
  };
  // The server says frame `heardFrame` is heard at `moment`.
  Verdict Take(TimePoint moment, double heardFrame);

  // Whether to ask for a reading with a server request at `moment`; true
  // counts as asked.
  bool WorthAsking(TimePoint moment);

  // The frame heard at `moment`; nothing before the first reading taken.
  std::optional<std::int64_t> FrameAt(TimePoint moment) const { return clock_.FrameAt(moment); }
  const StreamClock& Clock() const { return clock_; }

 private:
  struct Reading {
    TimePoint time;
    double frame;
  };
  // `later` is where `earlier`'s frames have moved on to at the stream's rate.
  bool MovesOn(const Reading& earlier, const Reading& later) const;
  // `later`'s frame moved on faster than time since `earlier`: the server
  // reports its frames a quantum at a time, and jumped between the two.
  bool JumpedTo(const Reading& earlier, const Reading& later) const;

  double rate_;
  StreamClock clock_;
  std::optional<Reading> last_;     // the latest reading, taken or not
  std::optional<Reading> offLine_;  // one far off the line, until the next says more
  bool jumped_ = false;             // since the start, while the clock has no line
  bool stoodStill_ = false;         // the latest reading, against the one before
  int quickLeft_ = kMaxQuick;
  std::optional<TimePoint> started_;    // the clock's latest start
  std::optional<TimePoint> asked_;      // the latest WorthAsking said yes
  std::optional<TimePoint> scattered_;  // the latest reading off the line by more than kQuietWithin
};
