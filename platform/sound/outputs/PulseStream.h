#pragma once
// The alert sound's stream on the user's sound server (PulseAudio, or
// PipeWire's PulseAudio service), through libpulse.
//
// The stream is written ahead of what is heard by kWriteAhead at most
// (WriteAhead), more for a server that asks less often than we ask it to,
// and more for a sink that holds more than the block we ask of it
// (StreamLatency): requests come about seventeen times a second, and a
// stall of the program of up to about 180 ms does not run it dry. A settled
// clock asks for a timing reading about four times a second
// (TimingReadings). A beep due at a timer tick is heard Latency() after its
// due time, the write-ahead plus the slack for a tick that comes late:
// the frame heard then by the server's clock
// (StreamClock) is still to be written when the tick comes, and the beep
// is written once, there, into frames the server has not taken. Nothing is
// ever written again into frames already sent (PipeWire's PulseAudio
// service scatters its timing when it is), so beeps land the device's
// frames per millisecond apart, to the frame, on PulseAudio and PipeWire
// alike. A beep that comes before the stream's first timing reading waits
// for it to be placed, or at the latest for the next write.
// Every write starts and ends on a whole millisecond of frames, so a sink
// that counts its time in whole microseconds (the null sink does) keeps
// exact time too.
//
// After kIdle with no play and no Wake the stream is closed (the
// connection stays): the server holds nothing of ours, so its sink and the
// device may sleep, and nothing wakes for the stream. Wake, or a play, opens
// it again without waiting for the server; it goes on from the frame the
// last one ended at, and its clock starts from its first readings. A beep
// played before them waits for them (or the first write), as at the start;
// when the play itself opened the stream, the first write stops short of
// the beep's frame, so that the first reading places it.
//
// The connection (PulseConnection) moves the frames and the readings; which
// readings count is TimingReadings', how far to write WriteAhead's.
//
// Thread-safety: Play and Wake come from the program's thread; the server's
// requests and readings come on libpulse's own thread; both sides hold its
// lock (see PulseConnection). Open waits on the server: call it off the
// event loop's thread.

#include <cstdint>
#include <memory>
#include <optional>
#include <stop_token>
#include <vector>

#include "platform/base/Clock.h"
#include "platform/base/TraceFile.h"
#include "platform/sound/IdleCountdown.h"
#include "platform/sound/Mixer.h"
#include "platform/sound/SoundOutput.h"
#include "platform/sound/StereoSound.h"
#include "platform/sound/StreamLatency.h"
#include "platform/sound/TimingReadings.h"
#include "platform/sound/WaitingBeeps.h"
#include "platform/sound/WriteAhead.h"
#include "platform/sound/outputs/PulseConnection.h"

class PulseStream : public SoundOutput, private PulseConnection::Listener {
 public:
  static constexpr int kRate = 48000;
  // The server keeps the target in hand and asks for more once a request's
  // worth has been heard; it runs the sink in blocks of what is left of the
  // target beyond two requests. Fewer, larger requests and blocks let the
  // server, libpulse's thread and the device wake less often: about
  // seventeen requests and seventeen blocks a second (a hundred blocks at
  // a 10 ms sink).
  static constexpr Duration kTarget = milliseconds(180);
  static constexpr Duration kRequest = milliseconds(60);
  static constexpr Duration kSinkAsked = kTarget - 2 * kRequest;
  // The stream's end is at most this far ahead of what is heard: the
  // server's target and the sink's block; more when the server asks for
  // more at a time than kRequest, or its sink holds more.
  static constexpr Duration kWriteAhead = kTarget + kSinkAsked;
  // Still in hand when the server asks again.
  static constexpr Duration kInHand = milliseconds(80);
  static constexpr Duration kLateTick = milliseconds(25);
  // From a beep's due time to the moment it is heard, at the least: what is
  // written ahead, and the slack for a tick that comes late.
  static constexpr Duration kLatency = kWriteAhead + kLateTick;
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

  // Plays the sound Latency() after `due`; nothing: as soon as it can.
  void Play(std::optional<TimePoint> due) override;
  // Opens a sleeping stream now, and keeps it awake for kIdle more.
  void Wake() override;
  // The server went away, dropped the stream, or stopped answering.
  bool Lost() const override;
  Duration Latency() const override;

 private:
  PulseStream(StereoSound sound, bool atNextWrite);
  // Once connected: the write-ahead and latency the server's buffering
  // asks for, and the first reading.
  void Settle();

  // PulseConnection::Listener, under the lock.
  void Requested(std::int64_t frames) override;
  void Underflow() override;
  void TimingAnswered(bool answered) override;
  void Moved() override;

  // All under the lock.
  // `heardNow`: the frame heard now; nothing before the first reading.
  void WriteRequested(std::int64_t frames, std::optional<std::int64_t> heardNow);
  void Write(std::int64_t first, std::int64_t end);
  // Starts the beep due at `due` (nothing: as soon as it can) at its frame.
  void Place(std::optional<TimePoint> due, TimePoint call);
  // Starts the beep due at `due` at `frame`, or the first not yet written;
  // returns where it starts.
  std::int64_t Start(std::int64_t frame, std::optional<TimePoint> due, TimePoint call);
  void PlaceWaiting(TimePoint call);
  // The same, `heardNow` the frame heard at `call`.
  void PlaceWaitingFrom(std::int64_t heardNow, TimePoint call);
  void AskForTiming();
  // The write-ahead as latency_ now says.
  void FollowLatency();
  void WakeUp();
  void Sleep();

  Mixer mixer_;
  bool atNextWrite_;
  TimingReadings readings_{kRate};
  IdleCountdown idle_;
  std::uint64_t activity_ = 0;  // bumped by every play and Wake
  // Set once the server granted its buffering, then as its sink says.
  StreamLatency latency_{kWriteAhead, kLateTick, kSinkAsked};
  WriteAhead ahead_;
  std::int64_t written_ = 0;           // frames sent: the stream's end
  WaitingBeeps waiting_{kRate};        // due before the stream's clock had a reading
  bool asleep_ = false;                // the stream is closed
  bool opening_ = false;               // opened again, nothing written yet
  TimePoint woken_;                    // the latest open
  std::vector<float> mixed_;           // a stretch as the mixer renders it
  std::vector<std::int16_t> samples_;  // and as it is sent
  TraceFile trace_;
  PulseConnection connection_;  // last: its callbacks use the others
};
