#pragma once
// How far ahead of what is heard a stream on the sound server is written,
// and so how long after its due time a beep is heard, from what the server
// asks for at a time and what its sink reports holding.
//
// The stream's end runs ahead of what is heard by what the server keeps of
// the stream (its target) and what the sink holds beyond that: a null sink
// or a sound card what the stream asks of it (10 ms by default here, more
// for a stream that asks for larger blocks), a Bluetooth headset or some USB
// devices 150 to 250 ms. The write-ahead for the server's requests
// (`least`) counts on the sink holding what was asked; a sink that reports
// holding more gets that much more, to
// the nearest 10 ms, and each beep is heard as much later (the arm is
// shown as much later too): written less far ahead, such a stream would run
// dry at every request.
//
// What the sink holds more counts once the stream's timeline starts again
// (the first reading, after a stop or an under-run, or when the stream moved
// to another sink and its frames are heard later by what the new sink holds
// more): until then the beeps placed by the old timeline are heard that much
// later already, and after it each is placed as much later; the beat goes
// on at the same distance from its due time, one interval longer, and none
// is lost or doubled. What the sink holds less counts only when the stream
// stops: counted while beating, the next beep's frame could already be
// written. It then comes down to the most the sink reported since the last
// stop, so that the next start is placed right from its first beat; after a
// move to another sink, to the most that sink reported: the one it left
// plays the stream no more.
//
// Pure arithmetic.

#include <optional>

#include "platform/base/Clock.h"

class StreamLatency {
 public:
  // What the least write-ahead counts on the sink holding.
  static constexpr Duration kSinkCounted = milliseconds(10);
  // A sink is counted in steps of this.
  static constexpr Duration kStep = milliseconds(10);
  // More than this is no sink's buffering: it is counted as this much.
  static constexpr Duration kMostSink = milliseconds(1000);

  // `least`: the write-ahead the server's requests need with the sink at
  // `sinkCounted` (a stream that asks the sink for more counts on more);
  // `lateTick`: how late a timer tick may come.
  StreamLatency(Duration least, Duration lateTick, Duration sinkCounted = kSinkCounted);

  // The sink reports holding `sink`.
  void SinkHolds(Duration sink);
  // The stream's timeline started again: what the sink holds more counts.
  // True when the write-ahead (and the latency) rose.
  bool TimelineStarted();
  // The stream stopped: the latency may come down.
  void Stopped();
  // The stream moved to another sink: what the sink it left reported no
  // longer counts, neither at the next stop nor at the next start. The next
  // report counts only until the one after: it may have been on its way
  // from the sink left.
  void Moved();

  // How far ahead of what is heard the stream's end may run.
  Duration Ahead() const { return least_ + sink_ - sinkCounted_; }
  // From a beep's due time to the moment it is heard.
  Duration Latency() const { return Ahead() + lateTick_; }

 private:
  // `sink` to the nearest whole step, within [sinkCounted_, kMostSink]:
  // a few milliseconds either way are what the sink's own cycle makes, and
  // the write-ahead holds more in hand than that.
  Duration Counted(Duration sink) const;
  // What was reported so far no longer counts.
  void Forget();

  Duration least_;
  Duration lateTick_;
  Duration sinkCounted_;
  Duration sink_;                     // counted in the write-ahead now
  Duration pending_;                  // the most reported since the timeline last started
  std::optional<Duration> mostSeen_;  // since the last stop
  bool firstAfterMove_ = false;       // the next report is the first since a move
  bool replaceNext_ = false;          // the next report replaces the one before
};
