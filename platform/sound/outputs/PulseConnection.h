#pragma once
// One playback stream on the user's sound server (PulseAudio, or PipeWire's
// PulseAudio service), through libpulse: it moves frames and timing
// readings, and decides nothing. The stream that uses it (PulseStream)
// says what to write and when, and what a reading means.
//
// Thread-safety: the listener is called on libpulse's own thread with its
// lock held; every other call is made with the lock held (Lock), from any
// thread but libpulse's. libpulse's thread holds the lock only while it
// handles a message: a stopped server does not hold up the caller. Connect
// waits on the server: call it off the event loop's thread.

#include <cstdint>
#include <optional>
#include <stop_token>

#include "platform/base/Clock.h"

struct pa_threaded_mainloop;
struct pa_context;
struct pa_stream;
struct pa_time_event;

class PulseConnection {
 public:
  struct Format {
    int rate;
    std::int64_t targetFrames;   // what the server keeps in hand
    std::int64_t requestFrames;  // it asks again once this much is heard
  };
  // What the server says, on libpulse's thread, with its lock held.
  class Listener {
   public:
    virtual ~Listener() = default;
    // The server asks for `frames` more at the stream's end.
    virtual void Requested(std::int64_t frames) = 0;
    // The server ran out of frames: the stream's timeline moved.
    virtual void Underflow() = 0;
    // An answer to AskForTiming (ReadTiming says what it was), or none when
    // the server could not answer.
    virtual void TimingAnswered(bool answered) = 0;
    // The stream now plays on another sink.
    virtual void Moved() = 0;
  };
  struct Timing {
    double heardFrame;                        // the frame heard now
    std::optional<std::int64_t> takenFrames;  // the server took these; nothing: it cannot say
    Duration sinkLatency;                     // the sink's own, as it reports it
  };

  PulseConnection(const Format& format, Listener& listener);
  // Connects to the server and opens a stream of interleaved 16-bit stereo
  // at the format given; false when there is no server, it does not answer
  // within a few seconds, or `stop` is requested meanwhile. Once it is
  // called, the listener is called until the connection ends.
  bool Connect(std::stop_token stop);
  ~PulseConnection();
  PulseConnection(const PulseConnection&) = delete;
  PulseConnection& operator=(const PulseConnection&) = delete;

  // Holds libpulse's lock for a scope.
  class Lock {
   public:
    explicit Lock(const PulseConnection& connection);
    ~Lock();
    Lock(const Lock&) = delete;
    Lock& operator=(const Lock&) = delete;

   private:
    pa_threaded_mainloop* loop_;
  };

  // All with the lock held.
  // Closes the stream; nothing more comes to the listener until Reopen.
  void Close();
  // Opens the stream again, its first frame at `at`, without waiting: the
  // listener hears the server's first request once it is ready. False when
  // the server does not take it.
  bool Reopen(std::int64_t at);
  // What the server asks for at a time, as it granted it.
  std::int64_t RequestFrames() const;
  // Writes `frames` stereo frames of `samples` at stream frame `at`.
  void Write(const std::int16_t* samples, std::int64_t frames, std::int64_t at);
  // Frames the server would take now; nothing when it cannot say.
  std::optional<std::int64_t> Writable() const;
  // Asks for the stream's timing; the answer comes to the listener. A
  // second ask while one is on its way is the same ask.
  void AskForTiming();
  // The same, `after` from now.
  void AskForTimingAfter(Duration after);
  // The latest answer; nothing when the stream cannot say where it is.
  std::optional<Timing> ReadTiming() const;
  // The server went away, or dropped or refused the stream.
  bool Lost() const;
  // The server's last request or answer.
  TimePoint LastHeard() const { return lastHeard_; }

 private:
  // The context (and the stream, once there is one) ready or failed.
  bool Settled() const;
  void WaitUntilSettled();
  // Makes the stream and asks the server for it.
  bool OpenStream();

  Format format_;
  Listener& listener_;
  TimePoint lastHeard_;
  bool timingAsked_ = false;  // an answer or a timer is on its way
  pa_threaded_mainloop* mainloop_ = nullptr;
  pa_context* context_ = nullptr;
  pa_stream* stream_ = nullptr;  // nothing while closed
  bool streamWanted_ = false;    // not closed
  std::int64_t origin_ = 0;      // the frame the stream's own frame 0 is
  pa_time_event* timingTimer_ = nullptr;
  bool stopping_ = false;  // Connect was asked to give up; under the lock
};
