#pragma once
// The alert sound's stream on the user's sound server (PulseAudio, or
// PipeWire's PulseAudio service), through libpulse.
//
// The stream is written well ahead of what is heard: requests come about
// fourteen times a second (few wake-ups), and a stall of the program of up
// to about 80 ms does not run it dry. A beep due at a timer tick is then
// written again into the part already sent, at the frame heard exactly
// kLatency after its due time by the server's clock (StreamClock): the
// server keeps every frame where it was written, so beeps land the device's
// frames per millisecond apart, to the frame, however late the tick came.
// Every write starts and ends on a whole millisecond of frames, so a sink
// that counts its time in whole microseconds (the null sink does) keeps
// exact time too.
//
// After kIdle with no play and no Wake the stream is corked: no requests,
// no wake-ups, and the device may sleep. Wake, or a play, uncorks it.
//
// Thread-safety: Play and Wake come from the program's thread; the server's
// requests and readings come on libpulse's own thread; both sides hold its
// lock, which libpulse's thread holds only while it handles a message: a
// stopped server does not hold up Play. Open waits on the server: call it
// off the event loop's thread.

#include <cstdint>
#include <memory>
#include <optional>
#include <stop_token>
#include <vector>

#include "platform/app/Clock.h"
#include "platform/base/TraceFile.h"
#include "platform/sound/IdleCountdown.h"
#include "platform/sound/Mixer.h"
#include "platform/sound/SoundOutput.h"
#include "platform/sound/StereoSound.h"
#include "platform/sound/StreamClock.h"

struct pa_threaded_mainloop;
struct pa_context;
struct pa_stream;

class PulseStream : public SoundOutput {
 public:
  static constexpr int kRate = 48000;
  // From a beep's due time to the moment it is heard: the sink's own 10 ms,
  // 5 ms for the handover, and 25 ms for a tick that comes late.
  static constexpr Duration kLatency = milliseconds(40);
  static constexpr Duration kIdle = milliseconds(3000);
  // A playing stream the server says nothing about for this long is lost:
  // the server is stopped or hangs.
  static constexpr Duration kSilenceLimit = milliseconds(5000);

  // Connects to the sound server and opens the stream; nothing when there is
  // no server, it does not answer within a few seconds, or `stop` is
  // requested meanwhile. `sound` at kRate.
  // `atNextWrite`: start every beep at the next frame written instead, the
  // naive way (for comparison in the timing benchmark).
  static std::unique_ptr<PulseStream> Open(StereoSound sound, bool atNextWrite,
                                           std::stop_token stop = {});
  ~PulseStream() override;
  PulseStream(const PulseStream&) = delete;
  PulseStream& operator=(const PulseStream&) = delete;

  // Plays the sound kLatency after `due`; nothing: as soon as it can.
  void Play(std::optional<TimePoint> due) override;
  // Uncorks a sleeping stream now, and keeps it awake for kIdle more.
  void Wake() override;
  // The server went away, dropped the stream, or stopped answering.
  bool Lost() const override;
  Duration Latency() const override { return kLatency; }

 private:
  PulseStream(StereoSound sound, bool atNextWrite);
  bool Connect(std::stop_token stop);
  // The context (and the stream, once there is one) ready or failed.
  bool Settled() const;
  void WaitUntilSettled();

  static void OnWrite(pa_stream* stream, std::size_t bytes, void* self);
  static void OnUnderflow(pa_stream* stream, void* self);
  static void OnTiming(pa_stream* stream, int success, void* self);
  static void OnState(void* self);

  // All under the mainloop's lock.
  void WriteAhead(std::size_t bytes);
  void Rewrite(std::int64_t from);
  void Write(std::int64_t first, std::int64_t end);
  // The server's answer comes to TakeReading.
  void AskForTiming();
  void AskForTimingSoon();
  void TakeReading();
  void Uncork();
  void Cork();

  Mixer mixer_;
  std::int64_t soundFrames_;
  bool atNextWrite_;
  StreamClock clock_{kRate};
  IdleCountdown idle_;
  std::uint64_t activity_ = 0;    // bumped by every play and Wake
  std::int64_t written_ = 0;      // frames sent: the stream's end
  std::int64_t renderAhead_ = 0;  // frames the server may take before they are heard
  bool corked_ = false;
  TimePoint lastHeard_;  // the server's last request or answer, or the uncork
  struct Reading {
    TimePoint time;
    double frame;  // heard then
  };
  std::optional<Reading> lastReading_;  // the latest answer, counted or not
  bool readingAsked_ = false;           // an answer or a timer is on its way
  int quickLeft_ = 0;                   // quick readings still allowed
  std::vector<float> mixed_;            // a stretch as the mixer renders it
  std::vector<std::int16_t> samples_;   // and as it is sent
  TraceFile trace_;

  pa_threaded_mainloop* mainloop_ = nullptr;
  pa_context* context_ = nullptr;
  pa_stream* stream_ = nullptr;
  bool stopping_ = false;  // Open was asked to give up; under the lock
};
