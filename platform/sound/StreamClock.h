#pragma once
// Which frame of an audio stream is heard at a steady-clock moment, from
// readings of the sound server's clock (about ten a second).
//
// The readings scatter by a frame or two, now and then several frames late
// (our thread woke late for the answer), and the device's clock runs some
// parts per million off the steady clock. The mapping is a straight line
// fitted to the readings, the older ones weighing less: its slope is the
// device's true rate, its memory of about half a minute keeps it still, so
// two beats a whole number of milliseconds apart are placed the device's
// frames per millisecond apart (48 at an exact 48 kHz) to within a fraction
// of a frame, however the readings scatter: a reading, even one several
// frames late, moves it by about a three-hundredth of its own error.
//
// A reading far off the line means the stream's timeline moved under it (an
// under-run, a resumed stream): the fit starts again from that reading, at
// the rate learnt before (a device keeps its rate).
//
// Not thread-safe: the stream that owns it reads and feeds it under its lock.

#include <cstdint>
#include <optional>

#include "platform/base/Clock.h"
#include "platform/sound/WeightedLineFit.h"

class StreamClock {
 public:
  // Older readings weigh e times less this long on.
  static constexpr double kMemorySeconds = 30;
  // How firmly a fresh fit holds to the rate learnt before: about what
  // 10 s of readings outweigh (weight x s^2).
  static constexpr double kRatePriorWeight = 800;
  // A fit this long says what the device's rate is.
  static constexpr double kLearnSeconds = 10;
  // A reading further than this off the line: the timeline moved.
  static constexpr Duration kLost = milliseconds(3);

  explicit StreamClock(int rate);

  // The server says frame `heardFrame` is heard at `moment`.
  void Observe(TimePoint moment, double heardFrame);
  // The timeline is about to move (a stream resumed): the next reading
  // starts the fit again. The rate learnt stays.
  void Reset();
  // The frame heard at `moment`; nothing before the first reading.
  std::optional<std::int64_t> FrameAt(TimePoint moment) const;
  // The device's frames per steady-clock second beyond the nominal rate.
  double RateOffset() const { return fit_.Current().slope; }
  // How often the fit started again since construction.
  int Restarts() const { return restarts_; }

 private:
  struct Origin {
    TimePoint time;
    double frame;
  };
  // Frames at the nominal rate from the origin to `moment`: exact for whole
  // milliseconds.
  double NominalFrames(TimePoint moment) const;
  double Seconds(TimePoint moment) const;
  // Frames ahead of the nominal rate at `moment`, by the line.
  double Ahead(TimePoint moment) const { return fit_.Current().At(Seconds(moment)); }

  double nominal_;
  std::optional<Origin> origin_;
  // x: seconds since the origin, y: frames ahead of the nominal rate.
  WeightedLineFit fit_{
      {.memory = kMemorySeconds, .priorWeight = kRatePriorWeight, .learnSpan = kLearnSeconds}};
  int restarts_ = 0;
};
