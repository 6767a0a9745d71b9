#include "platform/sound/PulseStream.h"

#include <pulse/pulseaudio.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>

#include "platform/app/ClockReading.h"
#include "platform/base/ProgramDescription.h"

namespace {

constexpr int kChannels = 2;
// 16-bit samples: what sinks mostly play, and half the memory of floats in
// the buffers shared with the server.
constexpr std::size_t kFrameBytes = kChannels * sizeof(std::int16_t);
constexpr std::int64_t kFramesPerMs = PulseStream::kRate / 1000;
// The server keeps the target in hand and asks for more once a request's
// worth has been heard: with the sink's own buffering (the target minus two
// requests: 10 ms; at 20 ms its timing readings came several milliseconds
// off after an uncork) at least 80 ms in hand, through stalls of the program
// of as long. Target and sink make the write-ahead. (At 200 ms and 95 ms the pool
// of memory shared with the server grew by 3 MB at 999 beats per minute.)
constexpr std::int64_t kTargetMs = 130;
constexpr std::int64_t kRequestMs = 60;
constexpr pa_usec_t kConnectTimeout = 2 * PA_USEC_PER_SEC;
// The stream's timing is asked for with each of the server's requests, so a
// corked stream asks nothing. Readings taken at other moments fall elsewhere
// in the sink's cycle: they scatter three times as much and sit a few frames
// off the others. Only after a start, until the stream's frames are seen to
// move, is it asked for every kQuickAfter (at most kMaxQuick times), so that
// a beat due soon after finds its place.
constexpr pa_usec_t kQuickAfter = 5 * PA_USEC_PER_MSEC;
constexpr int kMaxQuick = 100;
// The frames moved between two readings when they moved by the time
// between, to half a millisecond; readings closer than kMinApart cannot
// tell, and further than kMaxApart say nothing together.
constexpr double kMovingWithinFrames = PulseStream::kRate / 2000.0;
constexpr Duration kMinApart = std::chrono::microseconds(kQuickAfter * 4 / 5);
constexpr Duration kMaxApart = milliseconds(1500);
constexpr int kFadeFrames = PulseStream::kRate * 3 / 1000;

std::int64_t MsOf(Duration d) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(d).count();
}

// libpulse answers an operation on a stream that failed (the server went
// away) with no operation at all.
void Forget(pa_operation* operation) {
  if (operation != nullptr) pa_operation_unref(operation);
}

// Holds libpulse's lock for a scope, on a thread other than its own.
class MainloopLock {
 public:
  explicit MainloopLock(pa_threaded_mainloop* loop) : loop_(loop) {
    pa_threaded_mainloop_lock(loop_);
  }
  ~MainloopLock() { pa_threaded_mainloop_unlock(loop_); }
  MainloopLock(const MainloopLock&) = delete;
  MainloopLock& operator=(const MainloopLock&) = delete;

 private:
  pa_threaded_mainloop* loop_;
};

}  // namespace

std::unique_ptr<PulseStream> PulseStream::Open(StereoSound sound, bool atNextWrite,
                                               std::stop_token stop) {
  std::unique_ptr<PulseStream> stream(new PulseStream(std::move(sound), atNextWrite));
  if (!stream->Connect(std::move(stop))) return nullptr;
  return stream;
}

PulseStream::PulseStream(StereoSound sound, bool atNextWrite)
    : mixer_(sound, kFadeFrames),
      atNextWrite_(atNextWrite),
      idle_(std::chrono::duration_cast<std::chrono::milliseconds>(kIdle).count() * kFramesPerMs),
      ahead_(MsOf(kWriteAhead) * kFramesPerMs, kFramesPerMs),
      mixed_(static_cast<std::size_t>(2 * kTargetMs * kFramesPerMs * kChannels)),
      samples_(mixed_.size()) {}

PulseStream::~PulseStream() {
  if (mainloop_ == nullptr) return;
  {
    const MainloopLock lock(mainloop_);
    if (stream_ != nullptr) {
      pa_stream_set_write_callback(stream_, nullptr, nullptr);
      pa_stream_set_underflow_callback(stream_, nullptr, nullptr);
      pa_stream_set_state_callback(stream_, nullptr, nullptr);
      pa_stream_disconnect(stream_);
      pa_stream_unref(stream_);
      stream_ = nullptr;  // a probe may still fire before the loop stops
    }
    if (context_ != nullptr) {
      pa_context_set_state_callback(context_, nullptr, nullptr);
      pa_context_disconnect(context_);
      pa_context_unref(context_);
    }
  }
  pa_threaded_mainloop_stop(mainloop_);
  pa_threaded_mainloop_free(mainloop_);
}

void PulseStream::OnState(void* self) {
  pa_threaded_mainloop_signal(static_cast<PulseStream*>(self)->mainloop_, 0);
}

bool PulseStream::Connect(std::stop_token stop) {
  mainloop_ = pa_threaded_mainloop_new();
  if (mainloop_ == nullptr) return false;
  // Made before the lock is taken and ended after it is given back: a stop
  // that comes meanwhile waits for the lock, which the waits below give up.
  const std::stop_callback giveUp(stop, [this] {
    const MainloopLock lock(mainloop_);
    stopping_ = true;
    pa_threaded_mainloop_signal(mainloop_, 0);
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
      context_, [](pa_context*, void* self) { OnState(self); }, this);

  const MainloopLock lock(mainloop_);
  if (stopping_ || pa_threaded_mainloop_start(mainloop_) < 0) return false;
  // No server of our own: a desktop without one runs on the device directly.
  if (pa_context_connect(context_, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) return false;
  WaitUntilSettled();
  if (stopping_ || pa_context_get_state(context_) != PA_CONTEXT_READY) return false;

  const pa_sample_spec spec{PA_SAMPLE_S16NE, kRate, kChannels};
  stream_ = pa_stream_new(context_, "Beat", &spec, nullptr);
  if (stream_ == nullptr) return false;
  pa_stream_set_state_callback(
      stream_, [](pa_stream*, void* self) { OnState(self); }, this);
  pa_stream_set_write_callback(stream_, OnWrite, this);
  pa_stream_set_underflow_callback(stream_, OnUnderflow, this);
  pa_buffer_attr buffering{};
  buffering.maxlength = static_cast<std::uint32_t>(-1);
  buffering.tlength = static_cast<std::uint32_t>(kTargetMs * kFramesPerMs * kFrameBytes);
  // Nothing held back: the stream plays from its first frame, and its
  // timeline starts at once.
  buffering.prebuf = 0;
  buffering.minreq = static_cast<std::uint32_t>(kRequestMs * kFramesPerMs * kFrameBytes);
  buffering.fragsize = static_cast<std::uint32_t>(-1);
  // Timing is asked for with each request, so a corked stream asks nothing.
  const auto flags = static_cast<pa_stream_flags_t>(PA_STREAM_NOT_MONOTONIC);
  if (pa_stream_connect_playback(stream_, nullptr, &buffering, flags, nullptr, nullptr) < 0)
    return false;
  WaitUntilSettled();
  if (stopping_ || pa_stream_get_state(stream_) != PA_STREAM_READY) return false;
  // A server that asks less often than that needs more in hand, and the
  // beeps placed as much later.
  const std::int64_t requestMs =
      static_cast<std::int64_t>(pa_stream_get_buffer_attr(stream_)->minreq / kFrameBytes) /
      kFramesPerMs;
  const std::int64_t aheadMs = WriteAhead::For(requestMs, MsOf(kInHand), MsOf(kWriteAhead));
  ahead_ = WriteAhead(aheadMs * kFramesPerMs, kFramesPerMs);
  latency_ = milliseconds(aheadMs) + kLateTick;
  quickLeft_ = kMaxQuick;
  lastHeard_ = Clock::now();
  AskForTiming();
  return true;
}

bool PulseStream::Settled() const {
  const pa_context_state_t context = pa_context_get_state(context_);
  if (context == PA_CONTEXT_READY && stream_ != nullptr) {
    const pa_stream_state_t stream = pa_stream_get_state(stream_);
    return stream == PA_STREAM_READY || !PA_STREAM_IS_GOOD(stream);
  }
  return context == PA_CONTEXT_READY || !PA_CONTEXT_IS_GOOD(context);
}

void PulseStream::WaitUntilSettled() {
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
        pa_threaded_mainloop_signal(t.loop, 0);
      },
      &timeout);
  while (!Settled() && !timeout.over && !stopping_) pa_threaded_mainloop_wait(mainloop_);
  pa_threaded_mainloop_get_api(mainloop_)->time_free(timer);
}

bool PulseStream::Lost() const {
  const MainloopLock lock(mainloop_);
  return pa_context_get_state(context_) != PA_CONTEXT_READY ||
         pa_stream_get_state(stream_) != PA_STREAM_READY ||
         (!corked_ && Clock::now() - lastHeard_ > kSilenceLimit);
}

void PulseStream::OnWrite(pa_stream*, std::size_t bytes, void* user) {
  auto& self = *static_cast<PulseStream*>(user);
  self.lastHeard_ = Clock::now();
  self.WriteRequested(bytes, self.clock_.FrameAt(self.lastHeard_));
}

void PulseStream::OnUnderflow(pa_stream*, void* user) {
  auto& self = *static_cast<PulseStream*>(user);
  // The server stopped taking frames for a while: the timeline moved.
  self.clock_.Reset();
  self.lastReading_.reset();
  self.quickLeft_ = kMaxQuick;
  if (self.trace_.On()) self.trace_.Line("underrun t=%lld", Nanos(Clock::now()));
}

void PulseStream::OnTiming(pa_stream*, int success, void* user) {
  auto& self = *static_cast<PulseStream*>(user);
  self.lastHeard_ = Clock::now();
  self.readingAsked_ = false;
  if (success) self.TakeReading();
}

void PulseStream::AskForTiming() {
  if (readingAsked_ || corked_ || stream_ == nullptr) return;
  readingAsked_ = true;
  Forget(pa_stream_update_timing_info(stream_, OnTiming, this));
}

void PulseStream::AskForTimingSoon() {
  readingAsked_ = true;
  pa_context_rttime_new(
      context_, pa_rtclock_now() + kQuickAfter,
      [](pa_mainloop_api* api, pa_time_event* event, const struct timeval*, void* user) {
        api->time_free(event);
        auto& self = *static_cast<PulseStream*>(user);
        self.readingAsked_ = false;
        self.AskForTiming();
      },
      this);
}

void PulseStream::TakeReading() {
  if (corked_) return;
  const pa_timing_info* timing = pa_stream_get_timing_info(stream_);
  if (timing != nullptr && !timing->read_index_corrupt) {
    // What the server has taken can no longer change.
    mixer_.Commit(timing->read_index / static_cast<std::int64_t>(kFrameBytes));
  }
  pa_usec_t heardAt = 0;
  if (pa_stream_get_time(stream_, &heardAt) != 0) return;
  const Reading reading{Clock::now(), static_cast<double>(heardAt) * kRate / 1e6};
  // A stream that has not started yet, or was just uncorked, answers with a
  // frame that stands still: a reading counts once the frames move on at
  // the stream's rate since the reading before.
  const std::optional<Reading> before = std::exchange(lastReading_, reading);
  const bool moving = before && reading.time - before->time >= kMinApart &&
                      reading.time - before->time < kMaxApart &&
                      std::abs(reading.frame - before->frame -
                               std::chrono::duration<double>(reading.time - before->time).count() *
                                   kRate) < kMovingWithinFrames;
  if (!moving) {
    if (quickLeft_ > 0) {
      --quickLeft_;
      AskForTimingSoon();
    }
    return;
  }
  clock_.Observe(reading.time, reading.frame);
  PlaceWaiting(reading.time);
  if (trace_.On()) {
    trace_.Line("reading t=%lld heard=%.1f mapped=%lld written=%lld", Nanos(reading.time),
                reading.frame, static_cast<long long>(clock_.FrameAt(reading.time).value_or(-1)),
                static_cast<long long>(written_));
  }
}

void PulseStream::WriteRequested(std::size_t bytes, std::optional<std::int64_t> heardNow) {
  // What the server asks for, even just before corking (a corked stream
  // must resume with its target in hand), as far as the write-ahead allows;
  // what is left stays asked for. A beep still waiting for a reading goes
  // where the next frame is written: nothing written now may hold it later.
  PlaceWaiting(Clock::now());
  const std::int64_t frames =
      ahead_.ToWrite(static_cast<std::int64_t>(bytes / kFrameBytes), written_, heardNow);
  if (frames > 0) {
    Write(written_, written_ + frames);
    written_ += frames;
  }
  if (corked_) return;
  if (idle_.ShouldSleep(activity_, written_)) {
    Cork();
    return;
  }
  AskForTiming();
}

void PulseStream::Write(std::int64_t first, std::int64_t end) {
  const std::int64_t chunk = static_cast<std::int64_t>(mixed_.size() / kChannels);
  for (std::int64_t from = first; from < end; from += chunk) {
    const auto frames = static_cast<int>(std::min(chunk, end - from));
    mixer_.Render(mixed_.data(), frames, from);
    std::transform(
        mixed_.begin(), mixed_.begin() + std::ptrdiff_t{frames} * kChannels, samples_.begin(),
        [](float sample) {
          return static_cast<std::int16_t>(std::lrint(std::clamp(sample, -1.0f, 1.0f) * 32767.0f));
        });
    pa_stream_write(stream_, samples_.data(), static_cast<std::size_t>(frames) * kFrameBytes,
                    nullptr, from * static_cast<std::int64_t>(kFrameBytes), PA_SEEK_ABSOLUTE);
  }
}

void PulseStream::Cork() {
  corked_ = true;
  heardAtCork_ = clock_.FrameAt(Clock::now());
  clock_.Reset();
  lastReading_.reset();
  Forget(pa_stream_cork(stream_, 1, nullptr, nullptr));
  if (trace_.On()) trace_.Line("audio sleep t=%lld", Nanos(Clock::now()));
}

void PulseStream::Uncork() {
  corked_ = false;
  lastHeard_ = Clock::now();
  clock_.Reset();
  lastReading_.reset();
  quickLeft_ = kMaxQuick;
  Forget(pa_stream_cork(stream_, 0, nullptr, nullptr));
  if (const std::size_t writable = pa_stream_writable_size(stream_);
      writable != static_cast<std::size_t>(-1)) {
    // Nothing has been heard since the cork.
    WriteRequested(writable, heardAtCork_);
  }
  // The next reading comes from the server's answer to this, after the uncork.
  AskForTiming();
  if (trace_.On()) trace_.Line("audio wake t=%lld", Nanos(Clock::now()));
}

void PulseStream::Wake() {
  const MainloopLock lock(mainloop_);
  ++activity_;
  if (corked_) Uncork();
}

void PulseStream::Play(std::optional<TimePoint> due) {
  const MainloopLock lock(mainloop_);
  ++activity_;
  if (corked_) Uncork();
  const TimePoint now = Clock::now();
  if (due && !atNextWrite_ && !clock_.FrameAt(now)) {
    // Its frame is known with the first reading; a beep waiting already
    // goes first, at once.
    PlaceWaiting(now);
    waiting_ = due;
    return;
  }
  Place(due, now);
}

void PulseStream::PlaceWaiting(TimePoint call) {
  if (const std::optional<TimePoint> due = std::exchange(waiting_, std::nullopt)) Place(due, call);
}

void PulseStream::Place(std::optional<TimePoint> due, TimePoint call) {
  std::optional<std::int64_t> wanted;
  if (due && !atNextWrite_) wanted = clock_.FrameAt(*due + latency_);
  const std::int64_t placed = mixer_.Start(WriteAhead::Place(wanted, written_));
  if (trace_.On()) {
    const std::string dueText = due ? std::to_string(Nanos(*due)) : "none";
    const auto heardAtDue = due ? clock_.FrameAt(*due) : std::nullopt;
    const std::string latencyText = heardAtDue ? std::to_string(placed - *heardAtDue) : "none";
    trace_.Line("beep due=%s call=%lld frame=%lld latency=%s", dueText.c_str(), Nanos(call),
                static_cast<long long>(placed), latencyText.c_str());
  }
}
