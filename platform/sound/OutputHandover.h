#pragma once
// Between the event loop, which plays on an output, and the worker thread
// that opens one: the worker hands over a ready output, the loop hands back
// one it finds lost, for the worker to close. The loop holds the lock only
// while it plays on the output (each call bounded and short) or moves a
// pointer; the worker holds it only to move pointers, never while it waits
// on a server or a device.
//
// The worker is asked for an output when there is none, at start and then by
// the loop's plays, and tries at most once every retry interval: with no
// plays (nothing beating) it sleeps.

#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>

#include "platform/sound/SoundOutput.h"
#include "platform/sound/SoundStatus.h"

class OutputHandover {
 public:
  // `latency`: what Latency() says until an output is ready.
  OutputHandover(Duration retryInterval, Duration latency);

  // The loop's side.
  // Plays on the ready output; with none (or a lost one) asks the worker.
  void Play(std::optional<TimePoint> due);
  void Wake();
  // The ready output's latency, else the last one's.
  Duration Latency() const;
  SoundStatus Status() const;

  // The worker's side.
  // Waits until an output is asked for and the retry interval since the last
  // attempt has passed; false when `stop` is requested first. `lost`: the
  // output lost in use, if any, to be closed by the worker.
  bool AwaitRequest(std::stop_token stop, std::unique_ptr<SoundOutput>& lost);
  // The end of an attempt: the output for the loop, or nothing.
  void Give(std::unique_ptr<SoundOutput> output);

 private:
  // Under the lock: a ready output that was lost goes back to the worker.
  void RequestIfNone();

  const Duration retryInterval_;
  mutable std::mutex mutex_;  // guards what follows
  std::condition_variable_any requested_;
  std::unique_ptr<SoundOutput> ready_;
  std::unique_ptr<SoundOutput> lost_;
  bool wanted_ = true;  // the first attempt at once
  bool attempted_ = false;
  std::optional<TimePoint> lastAttempt_;
  Duration latency_;
};
