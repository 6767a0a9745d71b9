#include "platform/sound/outputs/PulseConnection.h"

#include <pulse/pulseaudio.h>

#include "platform/base/ProgramDescription.h"

namespace {

constexpr int kChannels = 2;
// 16-bit samples: what sinks mostly play, and half the memory of floats in
// the buffers shared with the server.
constexpr std::int64_t kFrameBytes = kChannels * sizeof(std::int16_t);
constexpr pa_usec_t kConnectTimeout = 2 * PA_USEC_PER_SEC;

// libpulse answers an operation on a stream that failed (the server went
// away) with no operation at all.
void Forget(pa_operation* operation) {
  if (operation != nullptr) pa_operation_unref(operation);
}

void Signal(void* loop) {
  pa_threaded_mainloop_signal(static_cast<pa_threaded_mainloop*>(loop), 0);
}

}  // namespace

PulseConnection::Lock::Lock(const PulseConnection& connection) : loop_(connection.mainloop_) {
  pa_threaded_mainloop_lock(loop_);
}

PulseConnection::Lock::~Lock() {
  pa_threaded_mainloop_unlock(loop_);
}

PulseConnection::PulseConnection(const Format& format, Listener& listener)
    : format_(format), listener_(listener) {}

PulseConnection::~PulseConnection() {
  if (mainloop_ == nullptr) return;
  {
    const Lock lock(*this);
    Close();
    if (context_ != nullptr) {
      pa_context_set_state_callback(context_, nullptr, nullptr);
      pa_context_disconnect(context_);
      pa_context_unref(context_);
    }
  }
  pa_threaded_mainloop_stop(mainloop_);
  pa_threaded_mainloop_free(mainloop_);
}

bool PulseConnection::Connect(std::stop_token stop) {
  mainloop_ = pa_threaded_mainloop_new();
  if (mainloop_ == nullptr) return false;
  // Made before the lock is taken and ended after it is given back: a stop
  // that comes meanwhile waits for the lock, which the waits below give up.
  const std::stop_callback giveUp(stop, [this] {
    const Lock lock(*this);
    stopping_ = true;
    Signal(mainloop_);
  });
  pa_proplist* properties = pa_proplist_new();
  pa_proplist_sets(properties, PA_PROP_APPLICATION_NAME, ThisProgram().name);
  pa_proplist_sets(properties, PA_PROP_APPLICATION_ID, ThisProgram().reverseDomain);
  pa_proplist_sets(properties, PA_PROP_APPLICATION_ICON_NAME, ThisProgram().id);
  context_ = pa_context_new_with_proplist(pa_threaded_mainloop_get_api(mainloop_),
                                          ThisProgram().name, properties);
  pa_proplist_free(properties);
  if (context_ == nullptr) return false;
  pa_context_set_state_callback(
      context_, [](pa_context*, void* loop) { Signal(loop); }, mainloop_);

  const Lock lock(*this);
  if (stopping_ || pa_threaded_mainloop_start(mainloop_) < 0) return false;
  // No server of our own: a desktop without one runs on the device directly.
  if (pa_context_connect(context_, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) return false;
  WaitUntilSettled();
  if (stopping_ || pa_context_get_state(context_) != PA_CONTEXT_READY) return false;

  if (!OpenStream()) return false;
  WaitUntilSettled();
  if (stopping_ || pa_stream_get_state(stream_) != PA_STREAM_READY) return false;
  lastHeard_ = Clock::now();
  return true;
}

bool PulseConnection::OpenStream() {
  const pa_sample_spec spec{PA_SAMPLE_S16NE, static_cast<std::uint32_t>(format_.rate), kChannels};
  stream_ = pa_stream_new(context_, "Beat", &spec, nullptr);
  if (stream_ == nullptr) return false;
  streamWanted_ = true;
  pa_stream_set_state_callback(
      stream_, [](pa_stream*, void* loop) { Signal(loop); }, mainloop_);
  pa_stream_set_write_callback(
      stream_,
      [](pa_stream*, std::size_t bytes, void* user) {
        auto& self = *static_cast<PulseConnection*>(user);
        self.lastHeard_ = Clock::now();
        self.listener_.Requested(static_cast<std::int64_t>(bytes) / kFrameBytes);
      },
      this);
  pa_stream_set_underflow_callback(
      stream_,
      [](pa_stream*, void* user) { static_cast<PulseConnection*>(user)->listener_.Underflow(); },
      this);
  pa_stream_set_moved_callback(
      stream_,
      [](pa_stream*, void* user) { static_cast<PulseConnection*>(user)->listener_.Moved(); }, this);
  pa_buffer_attr buffering{};
  buffering.maxlength = static_cast<std::uint32_t>(-1);
  buffering.tlength = static_cast<std::uint32_t>(format_.targetFrames * kFrameBytes);
  // Nothing held back: the stream plays from its first frame, and its
  // timeline starts at once.
  buffering.prebuf = 0;
  buffering.minreq = static_cast<std::uint32_t>(format_.requestFrames * kFrameBytes);
  buffering.fragsize = static_cast<std::uint32_t>(-1);
  // Timing is asked for by the stream when it wants it, and no more often.
  const auto flags = static_cast<pa_stream_flags_t>(PA_STREAM_NOT_MONOTONIC);
  return pa_stream_connect_playback(stream_, nullptr, &buffering, flags, nullptr, nullptr) == 0;
}

void PulseConnection::Close() {
  streamWanted_ = false;
  if (timingTimer_ != nullptr) {
    pa_threaded_mainloop_get_api(mainloop_)->time_free(timingTimer_);
    timingTimer_ = nullptr;
  }
  // An answer on its way is dropped with the stream.
  timingAsked_ = false;
  if (stream_ == nullptr) return;
  pa_stream_set_write_callback(stream_, nullptr, nullptr);
  pa_stream_set_underflow_callback(stream_, nullptr, nullptr);
  pa_stream_set_moved_callback(stream_, nullptr, nullptr);
  pa_stream_set_state_callback(stream_, nullptr, nullptr);
  pa_stream_disconnect(stream_);
  pa_stream_unref(stream_);
  stream_ = nullptr;
}

bool PulseConnection::Reopen(std::int64_t at) {
  Close();
  origin_ = at;
  lastHeard_ = Clock::now();
  return OpenStream();
}

bool PulseConnection::Settled() const {
  const pa_context_state_t context = pa_context_get_state(context_);
  if (context == PA_CONTEXT_READY && stream_ != nullptr) {
    const pa_stream_state_t stream = pa_stream_get_state(stream_);
    return stream == PA_STREAM_READY || !PA_STREAM_IS_GOOD(stream);
  }
  return context == PA_CONTEXT_READY || !PA_CONTEXT_IS_GOOD(context);
}

void PulseConnection::WaitUntilSettled() {
  // A server that accepts the connection and then says nothing must not
  // hold up the program: after kConnectTimeout it goes on silently.
  struct Timeout {
    pa_threaded_mainloop* loop;
    bool over = false;
  } timeout{mainloop_};
  pa_time_event* timer = pa_context_rttime_new(
      context_, pa_rtclock_now() + kConnectTimeout,
      [](pa_mainloop_api*, pa_time_event*, const struct timeval*, void* user) {
        auto& t = *static_cast<Timeout*>(user);
        t.over = true;
        Signal(t.loop);
      },
      &timeout);
  while (!Settled() && !timeout.over && !stopping_) pa_threaded_mainloop_wait(mainloop_);
  pa_threaded_mainloop_get_api(mainloop_)->time_free(timer);
}

std::int64_t PulseConnection::RequestFrames() const {
  return static_cast<std::int64_t>(pa_stream_get_buffer_attr(stream_)->minreq) / kFrameBytes;
}

void PulseConnection::Write(const std::int16_t* samples, std::int64_t frames, std::int64_t at) {
  if (stream_ == nullptr) return;
  pa_stream_write(stream_, samples, static_cast<std::size_t>(frames * kFrameBytes), nullptr,
                  (at - origin_) * kFrameBytes, PA_SEEK_ABSOLUTE);
}

std::optional<std::int64_t> PulseConnection::Writable() const {
  if (stream_ == nullptr) return std::nullopt;
  const std::size_t bytes = pa_stream_writable_size(stream_);
  if (bytes == static_cast<std::size_t>(-1)) return std::nullopt;
  return static_cast<std::int64_t>(bytes) / kFrameBytes;
}

void PulseConnection::AskForTiming() {
  if (timingAsked_ || stream_ == nullptr) return;
  // A stream not ready yet refuses: its first request asks again.
  pa_operation* asked = pa_stream_update_timing_info(
      stream_,
      [](pa_stream*, int success, void* user) {
        auto& self = *static_cast<PulseConnection*>(user);
        self.lastHeard_ = Clock::now();
        self.timingAsked_ = false;
        self.listener_.TimingAnswered(success != 0);
      },
      this);
  timingAsked_ = asked != nullptr;
  Forget(asked);
}

void PulseConnection::AskForTimingAfter(Duration after) {
  if (timingTimer_ != nullptr || stream_ == nullptr) return;
  timingAsked_ = true;
  const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(after).count();
  timingTimer_ = pa_context_rttime_new(
      context_, pa_rtclock_now() + static_cast<pa_usec_t>(micros),
      [](pa_mainloop_api* api, pa_time_event* event, const struct timeval*, void* user) {
        api->time_free(event);
        auto& self = *static_cast<PulseConnection*>(user);
        self.timingTimer_ = nullptr;
        self.timingAsked_ = false;
        self.AskForTiming();
      },
      this);
}

std::optional<PulseConnection::Timing> PulseConnection::ReadTiming() const {
  pa_usec_t heardAt = 0;
  if (stream_ == nullptr || pa_stream_get_time(stream_, &heardAt) != 0) return std::nullopt;
  Timing timing{static_cast<double>(origin_) + static_cast<double>(heardAt) * format_.rate / 1e6,
                std::nullopt, Duration::zero()};
  if (const pa_timing_info* info = pa_stream_get_timing_info(stream_); info != nullptr) {
    if (!info->read_index_corrupt) timing.takenFrames = origin_ + info->read_index / kFrameBytes;
    timing.sinkLatency = std::chrono::microseconds(info->sink_usec);
  }
  return timing;
}

bool PulseConnection::Lost() const {
  if (pa_context_get_state(context_) != PA_CONTEXT_READY) return true;
  // A stream on its way is not lost; one the server refused or dropped is.
  return streamWanted_ && (stream_ == nullptr || !PA_STREAM_IS_GOOD(pa_stream_get_state(stream_)));
}
