#pragma once
// Maps a steady-clock moment to the stream frame that should sound it.
//
// Each audio callback reports when it ran and the first frame it rendered.
// A callback runs when the device has taken enough of the stream, often
// later, never earlier: so the earliest callback of the last kWindow,
// relative to its frame (the floor), shows where the stream is. The mapping
// is a straight line fitted to those floors over about a minute: its slope is
// the device's true rate against the steady clock (a device clock differs
// from it by some parts per million, and then a beat held to the nominal
// rate drifts away from its due time), and its long memory keeps the mapping
// still when single callbacks come late. Beats a whole number of
// milliseconds apart land the device's frames-per-millisecond apart, 48 at
// an exact 48 kHz.
//
// Until the window has filled after a start the mapping follows the floor
// at the rate learnt before (a device keeps its rate across pauses), and
// after a sleep the first callback, moved back by the lateness learnt. A gap
// between callbacks (an under-run, a stall, a stream put to sleep), or a
// floor far off the line, restarts the estimate: the old callbacks no longer
// describe the stream. A callback that comes right after another did not wait
// for the device and says nothing about it: it is left out.
//
// Not thread-safe: the audio output uses it under the audio device's lock.

#include <array>
#include <cstdint>
#include <optional>

#include "platform/base/Clock.h"
#include "platform/sound/WeightedLineFit.h"

class FramePlacement {
 public:
  static constexpr std::size_t kWindow = 128;  // callbacks; about 1.4 s at 512 frames each
  static constexpr Duration kGap = milliseconds(500);
  // Closer than this to the previous callback: it did not wait for the device.
  static constexpr Duration kNoWait = milliseconds(3);
  // A floor further than this off the line, over the window or over its
  // newest kRecent callbacks: the stream changed under us.
  static constexpr Duration kLost = milliseconds(8);
  static constexpr std::size_t kRecent = 16;
  // A floor counts in the fit at most this far off the line.
  static constexpr Duration kOutlier = std::chrono::microseconds(500);
  // The fit's memory: older floors weigh e times less a minute on.
  static constexpr double kMemorySeconds = 60;
  // How firmly a new fit holds to the rate learnt before, in the units of
  // the fit's spread (weight x s^2): about what 10 s of floors outweigh.
  static constexpr double kRatePriorWeight = 200;
  // A fit this long says what the device's rate is, and how late a resumed
  // stream's first callback was.
  static constexpr double kLearnSeconds = 10;
  // How many floors the first window's line counts for in the fit.
  static constexpr double kSeedWeight = 200;

  FramePlacement(int rate, Duration safety);

  void Observe(TimePoint callbackTime, std::int64_t firstFrame);
  // Forgets every callback (a new stream); keeps what it learnt.
  void Reset();
  // Forgets every callback: the stream resumes after a sleep. The next
  // callback is the one that slept; it comes as much later than the floor
  // as it did the last time, which is learnt each time, so the mapping is
  // right from the first beat.
  void Resumed();
  // The frame for `due`, the safety delay included; nothing before the
  // first callback.
  std::optional<std::int64_t> FrameFor(TimePoint due) const;
  // The frame the stream renders at `moment` by the mapping, without the
  // safety delay; nothing before the first callback.
  std::optional<std::int64_t> StreamFrameAt(TimePoint moment) const;
  // The device's frames per second beyond the nominal rate, as learnt.
  double RateOffset() const { return fit_.LearntSlope(); }

 private:
  struct Callback {
    TimePoint time;
    std::int64_t frame;
  };
  using Line = WeightedLineFit::Line;

  // Since the origin.
  double Seconds(TimePoint t) const;
  // Frames at the nominal rate from `from` to `to`: exact for whole
  // milliseconds.
  double NominalFrames(TimePoint from, TimePoint to) const;
  // How many frames `c` is ahead of the nominal rate from the origin.
  double Ahead(const Callback& c) const;
  // The earliest of the newest `newest` callbacks, relative to their frames.
  const Callback& Floor(std::size_t newest) const;
  void Fit(double x, double y, double now);
  // `d` in frames at the nominal rate, near enough for a limit.
  double Frames(Duration d) const { return std::chrono::duration<double>(d).count() * rate_; }

  double rate_;
  std::int64_t safetyFrames_;
  std::array<Callback, kWindow> callbacks_{};
  std::size_t count_ = 0;
  std::size_t next_ = 0;  // where the next callback goes
  std::optional<TimePoint> lastCallback_;
  std::optional<Callback> origin_;  // the first callback since the start
  Callback anchor_{};               // the latest floor
  // Frames ahead of the nominal rate from the origin, x in seconds since
  // it: the fit's line, or the first window's until the fit starts.
  Line line_;
  WeightedLineFit fit_{{.memory = kMemorySeconds,
                        .priorWeight = kRatePriorWeight,
                        .learnSpan = kLearnSeconds,
                        .reach = Frames(kOutlier)}};
  bool resuming_ = false;
  std::optional<Callback> resumeCallback_;  // to learn its lateness from
  std::optional<Duration> resumeLateness_;
};
