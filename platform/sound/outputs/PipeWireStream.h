#pragma once
// The alert sound's stream on PipeWire, through PipeWire's own stream API
// (libpipewire-0.3), for a desktop whose sound server is PipeWire (see
// PipeWireChoice for when).
//
// Every graph cycle PipeWire asks for a quantum of frames (we ask for
// kQuantum) and says the monotonic time of the cycle and how far from being
// heard our next frame is (GraphTime): the stream's clock (StreamClock) is exact from the first
// cycle, and a beep is written once, at its frame, when the cycle that holds it is rendered. A beep
// due at a timer tick is heard Latency() after its due time: a quantum, what the graph holds beyond
// it (StreamLatency counts it as a sink's, as the PulseAudio stream does; a sound card or a
// Bluetooth headset reports theirs), a margin, and the slack for a tick that comes late. So the
// frame it wants has not been rendered when the tick comes.
//
// After kIdle with no play and no Wake the stream goes inactive: the graph
// runs no cycles for it, and the sink may sleep. Wake, or a play, resumes
// it; a beep that comes before the first cycle after that waits for it
// (WaitingBeeps) and is placed by its reading.
//
// Thread-safety: Play, Wake, Lost and Latency come from the program's
// thread; PipeWire renders on its data thread and puts the stream to sleep
// on its loop thread. The stream's state is under mutex_; PipeWire's
// calls are made under the loop's lock, taken first, and never with mutex_
// held (PipeWire may wait on its data thread, which takes mutex_). Neither
// lock is held while anything waits on the server: a stopped daemon holds
// up no call, and one that runs no cycle for kSilenceLimit while the
// stream is active makes Lost() true. Open waits on the server: call it
// off the event loop's thread.

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "platform/base/Clock.h"
#include "platform/base/TraceFile.h"
#include "platform/sound/IdleCountdown.h"
#include "platform/sound/Mixer.h"
#include "platform/sound/PipeWireChoice.h"
#include "platform/sound/SoundOutput.h"
#include "platform/sound/StereoSound.h"
#include "platform/sound/StreamClock.h"
#include "platform/sound/StreamLatency.h"
#include "platform/sound/WaitingBeeps.h"

struct pw_thread_loop;
struct pw_context;
struct pw_core;
struct pw_registry;
struct pw_stream;
struct pw_time;
struct spa_source;

class PipeWireStream : public SoundOutput {
 public:
  static constexpr int kRate = 48000;
  // The frames a cycle we ask the graph for: 42.7 ms, PipeWire's largest
  // by default. The graph wakes for each cycle, and so does our data
  // thread: at 1024 frames both cost twice as much (another stream that
  // asks for less makes the cycles shorter, and the beeps keep their frames).
  static constexpr std::int64_t kQuantum = 2048;
  // A quantum, the 10 ms StreamLatency counts on, and a margin for a cycle
  // that comes a little late and for its rounding.
  static constexpr Duration kWriteAhead = milliseconds(65);
  static constexpr Duration kLateTick = milliseconds(25);
  static constexpr Duration kLatency = kWriteAhead + kLateTick;
  static constexpr Duration kIdle = milliseconds(3000);
  // An active stream with no cycle for this long is lost: the daemon is
  // stopped or hangs.
  static constexpr Duration kSilenceLimit = milliseconds(5000);
  // The daemon has this long to answer and to start the stream.
  static constexpr Duration kOpenTimeout = milliseconds(2000);

  // Connects to PipeWire and opens the stream, when the daemon has the sink
  // `server` plays on (PipeWireChoice); nothing when it does not, does not
  // answer within kOpenTimeout, or `stop` is requested meanwhile. `sound`
  // at kRate. `atNextCycle`: start every beep at the next cycle instead,
  // the naive way (for comparison in the timing benchmark).
  static std::unique_ptr<PipeWireStream> Open(StereoSound sound, bool atNextCycle,
                                              const PulseServerName& server,
                                              std::stop_token stop = {});
  ~PipeWireStream() override;
  PipeWireStream(const PipeWireStream&) = delete;
  PipeWireStream& operator=(const PipeWireStream&) = delete;

  void Play(std::optional<TimePoint> due) override;
  void Wake() override;
  bool Lost() const override;
  Duration Latency() const override;

 private:
  PipeWireStream(StereoSound sound, bool atNextCycle);
  // On the program's thread, until Open returns.
  bool Connect(const PulseServerName& server, std::stop_token stop);
  // Waits with the loop's lock until `done` or the open's time is up.
  bool WaitFor(const std::function<bool()>& done, TimePoint end, std::stop_token& stop);

  // PipeWire's callbacks.
  static void OnProcess(void* self);
  static void OnStateChanged(void* self, int old, int state, const char* error);
  static void OnCoreDone(void* self, std::uint32_t id, int seq);
  static void OnCoreError(void* self, std::uint32_t id, int seq, int res, const char* message);
  static void OnGlobal(void* self, std::uint32_t id, std::uint32_t permissions, const char* type,
                       std::uint32_t version, const struct spa_dict* props);
  static void OnIdleCheck(void* self, std::uint64_t expirations);

  // Under mutex_, on the data thread: one cycle's `frames` into `out`.
  void Render(const pw_time& time, std::int64_t frames, float* out);
  // Under mutex_.
  void Place(std::optional<TimePoint> due, TimePoint call);
  std::int64_t Start(std::int64_t frame, std::optional<TimePoint> due, TimePoint call);
  void PlaceWaiting(TimePoint call);
  // Under the loop's lock, not mutex_: activity, and the stream awake.
  void Awaken();
  void SetActive(bool active);

  mutable std::mutex mutex_;  // guards what follows, up to the loop
  Mixer mixer_;
  bool atNextCycle_;
  StreamClock clock_{kRate};
  IdleCountdown idle_;
  std::uint64_t activity_ = 0;  // bumped by every play and Wake
  StreamLatency latency_{kWriteAhead, kLateTick};
  std::int64_t written_ = 0;  // frames rendered: the stream's end
  WaitingBeeps waiting_{kRate};
  bool active_ = true;
  TimePoint resumed_;    // the latest start or resume
  TimePoint lastCycle_;  // the latest cycle rendered
  bool failed_ = false;  // the daemon went away or dropped the stream
  bool streaming_ = false;
  TraceFile trace_;

  // Set on the loop's thread while Open waits.
  bool synced_ = false;
  int syncSeq_ = 0;
  std::vector<std::string> sinkNodes_;

  // The listeners' hooks (spa_hook), freed after what they listen to.
  struct Hooks;
  struct HooksEnd {
    void operator()(Hooks* hooks) const;
  };
  std::unique_ptr<Hooks, HooksEnd> hooks_;
  // PipeWire's objects, destroyed in reverse order once the loop stopped.
  struct LoopEnd {
    void operator()(pw_thread_loop* loop) const;
  };
  struct ContextEnd {
    void operator()(pw_context* context) const;
  };
  struct CoreEnd {
    void operator()(pw_core* core) const;
  };
  struct RegistryEnd {
    void operator()(pw_registry* registry) const;
  };
  struct StreamEnd {
    void operator()(pw_stream* stream) const;
  };
  std::unique_ptr<pw_thread_loop, LoopEnd> loop_;
  std::unique_ptr<pw_context, ContextEnd> context_;
  std::unique_ptr<pw_core, CoreEnd> core_;
  std::unique_ptr<pw_registry, RegistryEnd> registry_;
  spa_source* idleCheck_ = nullptr;  // the loop's, freed with it
  std::unique_ptr<pw_stream, StreamEnd> stream_;
};
