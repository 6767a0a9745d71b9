/*
 * Plays beeps through a PipeWire playback stream: it connects to the daemon, renders the mixer's
 * sound one graph cycle at a time, and pauses the stream once it has been idle. Connect waits
 * twice in WaitFor, for the list of sinks and then for the stream to run, while callbacks on the
 * loop's thread set the flags it tests. From then on OnProcess drives Render, which reads the
 * clock, places waiting beeps and mixes. Play and Wake come in from the program's side and resume
 * a sleeping stream first. The count written_ ties these together: clock readings, beep positions
 * and mixing all use frame numbers on that one scale.
 */
#include "platform/sound/outputs/PipeWireStream.h"

#include <pipewire/impl-module.h>
#include <pipewire/pipewire.h>
#include <spa/param/audio/format-utils.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>

#include "platform/base/ClockReading.h"
#include "platform/base/ProgramDescription.h"
#include "platform/sound/GraphTime.h"
#include "platform/sound/WriteAhead.h"

namespace {

constexpr int kChannels = 2;
// Samples are interleaved floats, so a frame is 2 * 4 = 8 bytes; a buffer of 16384 bytes holds
// 2048 frames.
constexpr std::uint32_t kFrameBytes = kChannels * sizeof(float);
// 48, exact only because the rate is a multiple of 1000.
constexpr std::int64_t kFramesPerMs = PipeWireStream::kRate / 1000;
// 3 ms, 144 frames. The multiplication comes first so that the integer division loses nothing.
constexpr int kFadeFrames = PipeWireStream::kRate * 3 / 1000;
// How often an active stream asks whether it may sleep.
constexpr Duration kIdleCheck = milliseconds(250);

std::int64_t MsOf(Duration d) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(d).count();
}

// Splits into whole seconds and the rest: 250 ms gives {0, 250000000}. Zero gives {0, 0}, which
// SetActive uses to disarm the timer.
timespec TimespecOf(Duration d) {
  const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(d).count();
  return {static_cast<time_t>(ns / 1'000'000'000), static_cast<long>(ns % 1'000'000'000)};
}

// Holds the loop's lock for a scope.
class LoopLock {
 public:
  explicit LoopLock(pw_thread_loop* loop) : loop_(loop) { pw_thread_loop_lock(loop_); }
  ~LoopLock() { pw_thread_loop_unlock(loop_); }
  LoopLock(const LoopLock&) = delete;
  LoopLock& operator=(const LoopLock&) = delete;

 private:
  pw_thread_loop* loop_;
};

// A client context with only what a playback stream needs, not the default
// client configuration's modules for session managers, metadata and client
// devices: each costs resident memory in every client that loads it.
bool LoadPlaybackModules(pw_context* context) {
  // These calls only note which library provides the factories whose names match the pattern.
  if (pw_context_add_spa_lib(context, "audio.convert.*", "audioconvert/libspa-audioconvert") < 0 ||
      pw_context_add_spa_lib(context, "support.*", "support/libspa-support") < 0) {
    return false;
  }
  for (const char* module : {"libpipewire-module-protocol-native", "libpipewire-module-client-node",
                             "libpipewire-module-adapter"}) {
    // Modules belong to the context, so a failure halfway needs no unloading here: destroying the
    // context takes the loaded ones along.
    if (pw_context_load_module(context, module, nullptr, nullptr) == nullptr) return false;
  }
  return true;
}

}  // namespace

// PipeWire keeps pointers to the event tables and links the hooks into its own lists, so they need
// a fixed address for as long as anything listens.
struct PipeWireStream::Hooks {
  spa_hook core{};
  spa_hook registry{};
  spa_hook stream{};
  pw_core_events coreEvents{};
  pw_registry_events registryEvents{};
  pw_stream_events streamEvents{};
};

void PipeWireStream::HooksEnd::operator()(Hooks* hooks) const {
  delete hooks;
}
void PipeWireStream::LoopEnd::operator()(pw_thread_loop* loop) const {
  pw_thread_loop_destroy(loop);
}
void PipeWireStream::ContextEnd::operator()(pw_context* context) const {
  pw_context_destroy(context);
}
void PipeWireStream::CoreEnd::operator()(pw_core* core) const {
  // Proxies made from a core must not be used once it is gone, so the registry and the stream are
  // released before it.
  pw_core_disconnect(core);
}
void PipeWireStream::RegistryEnd::operator()(pw_registry* registry) const {
  pw_proxy_destroy(reinterpret_cast<pw_proxy*>(registry));
}
void PipeWireStream::StreamEnd::operator()(pw_stream* stream) const {
  pw_stream_destroy(stream);
}

std::unique_ptr<PipeWireStream> PipeWireStream::Open(StereoSound sound, bool atNextCycle,
                                                     const PulseServerName& server,
                                                     std::stop_token stop) {
  std::unique_ptr<PipeWireStream> stream(new PipeWireStream(std::move(sound), atNextCycle));
  // A failed Connect may leave any of the later members null; the destructor copes with a stream
  // that is only partly built.
  if (!stream->Connect(server, std::move(stop))) return nullptr;
  return stream;
}

// The idle time is turned into frames (3000 ms * 48 = 144000) because ShouldSleep is handed
// written_. lastCycle_ may copy resumed_ only because the header declares resumed_ first.
PipeWireStream::PipeWireStream(StereoSound sound, bool atNextCycle)
    : mixer_(sound, kFadeFrames),
      atNextCycle_(atNextCycle),
      idle_(MsOf(kIdle) * kFramesPerMs),
      resumed_(Clock::now()),
      lastCycle_(resumed_),
      hooks_(new Hooks) {}

PipeWireStream::~PipeWireStream() {
  // No callback comes from the loop's thread after this; the stream's
  // destruction takes it off the data thread.
  if (loop_) pw_thread_loop_stop(loop_.get());
  // The stream and the registry go before the core they came from, and the timer before the loop
  // that owns it. loop_ and then hooks_ follow when the members are destroyed, since both are
  // declared earlier.
  stream_.reset();
  if (idleCheck_ != nullptr)
    pw_loop_destroy_source(pw_thread_loop_get_loop(loop_.get()), idleCheck_);
  registry_.reset();
  core_.reset();
  context_.reset();
}

// The timed wait gives up the loop's lock while it sleeps, which lets the callbacks run. Any
// callback may signal, so `done` is tested again after each wakeup. Call it without mutex_ held,
// because `done` may take it.
bool PipeWireStream::WaitFor(const std::function<bool()>& done, TimePoint end,
                             std::stop_token& stop) {
  while (!done()) {
    if (stop.stop_requested()) return false;
    {
      // Let go before the wait: the callbacks that set failed_ need mutex_ themselves.
      const std::lock_guard guard(mutex_);
      if (failed_) return false;
    }
    // Worked out afresh each time from a fixed end, so early wakeups do not lengthen the wait.
    const Duration left = end - Clock::now();
    if (left <= Duration::zero()) return false;
    timespec until{};
    // The wait takes an absolute time on the loop's own clock, so the remaining span is converted
    // first.
    pw_thread_loop_get_time(loop_.get(), &until,
                            std::chrono::duration_cast<std::chrono::nanoseconds>(left).count());
    pw_thread_loop_timed_wait_full(loop_.get(), &until);
  }
  return true;
}

bool PipeWireStream::Connect(const PulseServerName& server, std::stop_token stop) {
  // Has to come before any other PipeWire call.
  pw_init(nullptr, nullptr);
  loop_.reset(pw_thread_loop_new(ThisProgram().name, nullptr));
  if (!loop_) return false;
  // No configuration file ("null"): LoadPlaybackModules loads what the
  // stream needs. Quiet, as the default client configuration keeps it.
  context_.reset(
      pw_context_new(pw_thread_loop_get_loop(loop_.get()),
                     pw_properties_new(PW_KEY_CONFIG_NAME, "null", "log.level", "0", nullptr), 0));
  // The modules are loaded before the loop's thread starts, so nothing else uses the context yet
  // and no lock is needed. The thread must run before the connection is made, as it handles the
  // daemon's answers.
  if (!context_ || !LoadPlaybackModules(context_.get()) || pw_thread_loop_start(loop_.get()) < 0)
    return false;
  // Made before the lock is taken and ended after it is let go: a stop
  // requested on another thread waits for the lock while this one waits.
  const std::stop_callback wake(stop, [this] {
    // Signalling under the lock means the waiter either has yet to test `stop` or is already
    // asleep, so the wakeup cannot fall in between. If the stop came earlier, this runs at once in
    // the constructor.
    const LoopLock signalling(loop_.get());
    pw_thread_loop_signal(loop_.get(), false);
  });
  const LoopLock lock(loop_.get());
  // One deadline for both waits below: if the sinks take 300 ms, the stream has 1700 ms left to
  // start.
  const TimePoint end = Clock::now() + kOpenTimeout;

  // No daemon: nothing listens on its socket, and this fails at once.
  core_.reset(pw_context_connect(context_.get(), nullptr, 0));
  if (!core_) return false;
  Hooks& hooks = *hooks_;
  hooks.coreEvents.version = PW_VERSION_CORE_EVENTS;
  hooks.coreEvents.done = OnCoreDone;
  hooks.coreEvents.error = OnCoreError;
  pw_core_add_listener(core_.get(), &hooks.core, &hooks.coreEvents, this);
  registry_.reset(pw_core_get_registry(core_.get(), PW_VERSION_REGISTRY, 0));
  if (!registry_) return false;
  hooks.registryEvents.version = PW_VERSION_REGISTRY_EVENTS;
  hooks.registryEvents.global = OnGlobal;
  // The loop's lock is held since before the registry was asked for, so no announcement can be
  // dispatched before the listener is in place.
  pw_registry_add_listener(registry_.get(), &hooks.registry, &hooks.registryEvents, this);
  // Every node there is has been announced once the daemon answers this.
  syncSeq_ = pw_core_sync(core_.get(), PW_ID_CORE, 0);
  // synced_ needs no mutex_: it is written on the loop's thread during dispatch, which holds the
  // loop's lock.
  if (!WaitFor([this] { return synced_; }, end, stop)) return false;
  if (!SamePipeWire(server, sinkNodes_)) return false;
  // Nodes that come and go later change nothing.
  spa_hook_remove(&hooks.registry);
  registry_.reset();

  const char* name = ThisProgram().name;
  // "2048/48000", a fraction of a second. It is a request only; the graph may run other cycle
  // sizes, so OnProcess goes by what each buffer asks for.
  const std::string latency = std::to_string(kQuantum) + "/" + std::to_string(kRate);
  // pw_stream_new takes over the properties, so they are not freed here.
  stream_.reset(pw_stream_new(
      core_.get(), name,
      pw_properties_new(PW_KEY_MEDIA_TYPE, "Audio", PW_KEY_MEDIA_CATEGORY, "Playback",
                        PW_KEY_MEDIA_ROLE, "Music", PW_KEY_APP_NAME, name, PW_KEY_NODE_NAME, name,
                        PW_KEY_NODE_LATENCY, latency.c_str(), nullptr)));
  if (!stream_) return false;
  hooks.streamEvents.version = PW_VERSION_STREAM_EVENTS;
  hooks.streamEvents.state_changed = [](void* self, pw_stream_state old, pw_stream_state state,
                                        const char* error) {
    OnStateChanged(self, old, state, error);
  };
  hooks.streamEvents.process = OnProcess;
  // Added before the stream connects, so that its first state changes are seen.
  pw_stream_add_listener(stream_.get(), &hooks.stream, &hooks.streamEvents, this);

  // The built format lies inside this array, which therefore has to live until pw_stream_connect
  // has returned.
  std::uint8_t podBuffer[1024];
  spa_pod_builder builder{};
  spa_pod_builder_init(&builder, podBuffer, sizeof podBuffer);
  spa_audio_info_raw info{};
  // Must agree with kFrameBytes and with the float pointer OnProcess hands to Render.
  info.format = SPA_AUDIO_FORMAT_F32;
  info.rate = kRate;
  info.channels = kChannels;
  info.position[0] = SPA_AUDIO_CHANNEL_FL;
  info.position[1] = SPA_AUDIO_CHANNEL_FR;
  const spa_pod* params[] = {spa_format_audio_raw_build(&builder, SPA_PARAM_EnumFormat, &info)};
  // The process callback on PipeWire's data thread: it renders one cycle
  // and takes no lock the program holds for long.
  const auto flags = static_cast<pw_stream_flags>(
      PW_STREAM_FLAG_AUTOCONNECT | PW_STREAM_FLAG_MAP_BUFFERS | PW_STREAM_FLAG_RT_PROCESS);
  if (pw_stream_connect(stream_.get(), PW_DIRECTION_OUTPUT, PW_ID_ANY, flags, params, 1) < 0) {
    return false;
  }
  // The timer is created unarmed, and SetActive arms it, so it must exist before that call.
  idleCheck_ = pw_loop_add_timer(pw_thread_loop_get_loop(loop_.get()), OnIdleCheck, this);
  if (idleCheck_ == nullptr) return false;
  SetActive(true);
  // Open returns a stream that runs: its first reading comes at its next
  // cycle, long before a beep after the window is shown.
  return WaitFor(
      [this] {
        const std::lock_guard guard(mutex_);
        return streaming_;
      },
      end, stop);
}

void PipeWireStream::OnCoreDone(void* self, std::uint32_t id, int seq) {
  auto& stream = *static_cast<PipeWireStream*>(self);
  // Only the answer to our own sync counts. syncSeq_ is stored under the loop's lock, so it is set
  // before this can run.
  if (id != PW_ID_CORE || seq != stream.syncSeq_) return;
  stream.synced_ = true;
  pw_thread_loop_signal(stream.loop_.get(), false);
}

// An error with another id concerns a single object, not the connection. failed_ is never cleared
// again, so Lost() stays true from here on.
void PipeWireStream::OnCoreError(void* self, std::uint32_t id, int, int res, const char*) {
  auto& stream = *static_cast<PipeWireStream*>(self);
  // The connection broke: the daemon went away.
  if (id != PW_ID_CORE || res != -EPIPE) return;
  {
    const std::lock_guard guard(stream.mutex_);
    stream.failed_ = true;
  }
  pw_thread_loop_signal(stream.loop_.get(), false);
}

void PipeWireStream::OnGlobal(void* self, std::uint32_t, std::uint32_t, const char* type,
                              std::uint32_t, const spa_dict* props) {
  auto& stream = *static_cast<PipeWireStream*>(self);
  // The registry announces objects of many kinds, and some carry no properties.
  if (props == nullptr || std::strcmp(type, PW_TYPE_INTERFACE_Node) != 0) return;
  const char* mediaClass = spa_dict_lookup(props, PW_KEY_MEDIA_CLASS);
  const char* nodeName = spa_dict_lookup(props, PW_KEY_NODE_NAME);
  if (mediaClass != nullptr && nodeName != nullptr && std::strcmp(mediaClass, "Audio/Sink") == 0) {
    // Stored as a string of our own, since the properties are valid only during the callback.
    stream.sinkNodes_.emplace_back(nodeName);
  }
}

// The pause when the stream goes to sleep is not a failure and changes neither flag. streaming_
// stays set once the stream has run.
void PipeWireStream::OnStateChanged(void* self, int, int state, const char*) {
  auto& stream = *static_cast<PipeWireStream*>(self);
  {
    const std::lock_guard guard(stream.mutex_);
    if (state == PW_STREAM_STATE_ERROR || state == PW_STREAM_STATE_UNCONNECTED) {
      stream.failed_ = true;
    }
    if (state == PW_STREAM_STATE_STREAMING) stream.streaming_ = true;
  }
  pw_thread_loop_signal(stream.loop_.get(), false);
}

void PipeWireStream::OnIdleCheck(void* self, std::uint64_t) {
  auto& stream = *static_cast<PipeWireStream*>(self);
  {
    const std::lock_guard guard(stream.mutex_);
    if (!stream.active_ || !stream.idle_.ShouldSleep(stream.activity_, stream.written_)) return;
    stream.active_ = false;
    // The next start may be placed with less latency, and its clock starts
    // from its own first cycle.
    stream.latency_.Stopped();
    stream.clock_.Reset();
    if (stream.trace_.On()) stream.trace_.Line("audio sleep t=%lld", Nanos(Clock::now()));
  }
  // The loop's lock is held from the check to this call, and Awaken needs it too, so no play can
  // slip in between and be put to sleep.
  stream.SetActive(false);
}

// Callers set active_ first, under mutex_, and let go of it before calling.
void PipeWireStream::SetActive(bool active) {
  pw_stream_set_active(stream_.get(), active);
  timespec every = TimespecOf(active ? kIdleCheck : Duration::zero());
  // The same span serves as first expiry and as interval, counted from now: checks come 250 ms
  // after a resume and every 250 ms from then on.
  pw_loop_update_timer(pw_thread_loop_get_loop(loop_.get()), idleCheck_, &every, &every, false);
}

void PipeWireStream::OnProcess(void* self) {
  auto& stream = *static_cast<PipeWireStream*>(self);
  pw_time time{};
  // Read before this cycle's buffer is queued, so `queued` leaves it out and the reading matches
  // written_ as it stands before Render.
  pw_stream_get_time_n(stream.stream_.get(), &time, sizeof time);
  pw_buffer* buffer = pw_stream_dequeue_buffer(stream.stream_.get());
  if (buffer == nullptr) return;
  spa_data& data = buffer->buffer->datas[0];
  if (data.data == nullptr) {
    // A dequeued buffer has to go back even when it cannot be filled, or the stream would run out
    // of them.
    pw_stream_queue_buffer(stream.stream_.get(), buffer);
    return;
  }
  // As much as fits, or less if PipeWire asks for less: room for 2048 frames with 1024 requested
  // renders 1024. A request of 0 means no preference, and the buffer is filled.
  std::int64_t frames = data.maxsize / kFrameBytes;
  if (buffer->requested > 0)
    frames = std::min(frames, static_cast<std::int64_t>(buffer->requested));
  {
    const std::lock_guard guard(stream.mutex_);
    stream.Render(time, frames, static_cast<float*>(data.data));
  }
  data.chunk->offset = 0;
  data.chunk->stride = kFrameBytes;
  data.chunk->size = static_cast<std::uint32_t>(frames) * kFrameBytes;
  // In frames: what pw_time's `queued` sums.
  buffer->size = static_cast<std::uint64_t>(frames);
  pw_stream_queue_buffer(stream.stream_.get(), buffer);
}

// The order matters: the reading comes first so that waiting beeps can be placed by it, and they
// are placed before mixing so that one can begin in this very cycle.
void PipeWireStream::Render(const pw_time& time, std::int64_t frames, float* out) {
  const TimePoint now = Clock::now();
  lastCycle_ = now;
  const GraphTime graph{.now = time.now,
                        .rateNum = time.rate.num,
                        .rateDenom = time.rate.denom,
                        .delay = time.delay,
                        .queued = static_cast<std::int64_t>(time.queued),
                        .buffered = static_cast<std::int64_t>(time.buffered),
                        .cycleFrames = frames};
  // A reading from before the latest resume describes the stream as it was.
  if (const auto reading = ReadGraphTime(graph, written_, kQuantum, kRate, resumed_)) {
    // What the graph holds beyond the quantum we asked for counts as the
    // sink's: a device's delay, a bigger quantum.
    latency_.SinkHolds(reading->beyond);
    const int restarts = clock_.Restarts();
    clock_.Observe(reading->at, reading->heardFrame);
    // TimelineStarted() stands before trace_.On() so that it is called at every restart, traced or
    // not.
    if (clock_.Restarts() != restarts && latency_.TimelineStarted() && trace_.On()) {
      trace_.Line("latency t=%lld latency=%lld", Nanos(now),
                  static_cast<long long>(MsOf(latency_.Latency())));
    }
    if (trace_.On()) {
      trace_.Line(
          "reading t=%lld heard=%.1f mapped=%lld written=%lld sink=%lld", Nanos(reading->at),
          reading->heardFrame, static_cast<long long>(clock_.FrameAt(reading->at).value_or(-1)),
          static_cast<long long>(written_),
          static_cast<long long>(
              std::chrono::duration_cast<std::chrono::microseconds>(reading->beyond).count()));
    }
  }
  PlaceWaiting(now);
  mixer_.Render(out, static_cast<int>(frames), written_);
  // Until here written_ is the first frame of this cycle. With 4096 written and 2048 frames, the
  // mixer renders from 4096 and is then told 6144.
  written_ += frames;
  mixer_.Commit(written_);
}

Duration PipeWireStream::Latency() const {
  const std::lock_guard guard(mutex_);
  return latency_.Latency();
}

bool PipeWireStream::Lost() const {
  const std::lock_guard guard(mutex_);
  // An inactive stream has no cycles to miss. After a long sleep lastCycle_ is old, so the later
  // of the two times gives a resumed stream the full limit again.
  return failed_ || (active_ && Clock::now() - std::max(lastCycle_, resumed_) > kSilenceLimit);
}

void PipeWireStream::Awaken() {
  bool resume = false;
  {
    const std::lock_guard guard(mutex_);
    // Counted even when the stream is already awake, as this is how the idle check learns of new
    // activity.
    ++activity_;
    if (!active_) {
      active_ = true;
      resume = true;
      // Set before the stream is activated, so that Render can discard readings from before the
      // sleep.
      resumed_ = Clock::now();
      if (trace_.On()) trace_.Line("audio wake t=%lld", Nanos(resumed_));
    }
  }
  if (resume) SetActive(true);
}

void PipeWireStream::Wake() {
  const LoopLock lock(loop_.get());
  Awaken();
}

void PipeWireStream::Play(std::optional<TimePoint> due) {
  const LoopLock lock(loop_.get());
  Awaken();
  const std::lock_guard guard(mutex_);
  const TimePoint now = Clock::now();
  // The clock has no frame for now until a first reading after a start or resume. A beep without a
  // due time does not need one and is placed right away.
  if (due && !atNextCycle_ && !clock_.FrameAt(now)) {
    // Its frame is known with the next cycle's reading.
    waiting_.Add(*due);
    return;
  }
  Place(due, now);
}

void PipeWireStream::PlaceWaiting(TimePoint call) {
  if (waiting_.Empty()) return;
  // Each due time is mapped with the latency as it stands after this cycle's reading, not as it
  // was when Play was called.
  waiting_.PlaceAll([&](TimePoint due) { return clock_.FrameAt(due + latency_.Latency()); },
                    written_,
                    [&](std::int64_t frame, TimePoint due) { return Start(frame, due, call); });
}

void PipeWireStream::Place(std::optional<TimePoint> due, TimePoint call) {
  std::optional<std::int64_t> wanted;
  // With a latency of 90 ms, the frame wanted is about 90 * 48 = 4320 after the one heard at the
  // due time. It stays empty if there is no due time, no clock mapping, or atNextCycle_ is set.
  if (due && !atNextCycle_) wanted = clock_.FrameAt(*due + latency_.Latency());
  Start(WriteAhead::Place(wanted, written_), due, call);
}

std::int64_t PipeWireStream::Start(std::int64_t frame, std::optional<TimePoint> due,
                                   TimePoint call) {
  // Frames below written_ have already been rendered, so a late beep starts at the next one
  // instead of losing its beginning: 5000 wanted with 6144 written becomes 6144.
  const std::int64_t placed = mixer_.Start(std::max(frame, written_));
  if (trace_.On()) {
    const std::string dueText = due ? std::to_string(Nanos(*due)) : "none";
    // The traced latency is in frames, from the one heard at the due time to the one the mixer
    // chose.
    const auto heardAtDue = due ? clock_.FrameAt(*due) : std::nullopt;
    const std::string latencyText = heardAtDue ? std::to_string(placed - *heardAtDue) : "none";
    trace_.Line("beep due=%s call=%lld frame=%lld latency=%s", dueText.c_str(), Nanos(call),
                static_cast<long long>(placed), latencyText.c_str());
  }
  return placed;
}
