#include "platform/sound/outputs/PulseStream.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>

#include "platform/base/ClockReading.h"

namespace {

constexpr int kChannels = 2;
constexpr std::int64_t kFramesPerMs = PulseStream::kRate / 1000;
constexpr int kFadeFrames = PulseStream::kRate * 3 / 1000;

std::int64_t MsOf(Duration d) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(d).count();
}

std::int64_t FramesOf(Duration d) {
  return std::chrono::duration_cast<std::chrono::microseconds>(d).count() * PulseStream::kRate /
         1'000'000;
}

// A stream just opened starts to be heard at most one sink block, and a
// little, after its first write.
constexpr Duration kStartLag = PulseStream::kSinkAsked + milliseconds(10);

}  // namespace

std::unique_ptr<PulseStream> PulseStream::Open(StereoSound sound, bool atNextWrite,
                                               std::stop_token stop) {
  std::unique_ptr<PulseStream> stream(new PulseStream(std::move(sound), atNextWrite));
  if (!stream->connection_.Connect(std::move(stop))) return nullptr;
  stream->Settle();
  return stream;
}

PulseStream::PulseStream(StereoSound sound, bool atNextWrite)
    : mixer_(sound, kFadeFrames),
      atNextWrite_(atNextWrite),
      idle_(MsOf(kIdle) * kFramesPerMs),
      ahead_(MsOf(kWriteAhead) * kFramesPerMs, kFramesPerMs),
      woken_(Clock::now()),
      mixed_(static_cast<std::size_t>(MsOf(kRequest) * kFramesPerMs * kChannels)),
      samples_(mixed_.size()),

      connection_({.rate = kRate,
                   .targetFrames = MsOf(kTarget) * kFramesPerMs,
                   .requestFrames = MsOf(kRequest) * kFramesPerMs},
                  *this) {}

PulseStream::~PulseStream() = default;

void PulseStream::Settle() {
  const PulseConnection::Lock lock(connection_);
  // A server that asks less often than that needs more in hand, and the
  // beeps placed as much later.
  const std::int64_t requestMs = connection_.RequestFrames() / kFramesPerMs;
  const std::int64_t aheadMs = WriteAhead::For(requestMs, MsOf(kInHand), MsOf(kWriteAhead));
  latency_ = StreamLatency(milliseconds(aheadMs), kLateTick, kSinkAsked);
  FollowLatency();
  AskForTiming();
}

void PulseStream::FollowLatency() {
  ahead_ = WriteAhead(MsOf(latency_.Ahead()) * kFramesPerMs, kFramesPerMs);
}

Duration PulseStream::Latency() const {
  const PulseConnection::Lock lock(connection_);
  return latency_.Latency();
}

bool PulseStream::Lost() const {
  const PulseConnection::Lock lock(connection_);
  const TimePoint heard = std::max(connection_.LastHeard(), woken_);
  return connection_.Lost() || (!asleep_ && Clock::now() - heard > kSilenceLimit);
}

void PulseStream::Requested(std::int64_t frames) {
  WriteRequested(frames, readings_.FrameAt(Clock::now()));
}

void PulseStream::Underflow() {
  // The server stopped taking frames for a while: the timeline moved.
  readings_.Restart();
  if (trace_.On()) trace_.Line("underrun t=%lld", Nanos(Clock::now()));
}

void PulseStream::Moved() {
  // Another sink: its frames are heard later or sooner, which the readings
  // show (TimingReadings), and its buffering is its own (StreamLatency).
  latency_.Moved();
  AskForTiming();
  if (trace_.On()) trace_.Line("moved t=%lld", Nanos(Clock::now()));
}

void PulseStream::AskForTiming() {
  if (!asleep_) connection_.AskForTiming();
}

void PulseStream::TimingAnswered(bool answered) {
  if (!answered || asleep_) return;
  const std::optional<PulseConnection::Timing> timing = connection_.ReadTiming();
  if (!timing) return;
  // What the server has taken can no longer change.
  if (timing->takenFrames) mixer_.Commit(*timing->takenFrames);
  const TimePoint now = Clock::now();
  const TimingReadings::Verdict verdict = readings_.Take(now, timing->heardFrame);
  if (verdict.askSoon) connection_.AskForTimingAfter(verdict.askAfter);
  if (!verdict.taken) {
    // Which readings a server gives right after a start shows here.
    if (trace_.On()) trace_.Line("refused t=%lld heard=%.1f", Nanos(now), timing->heardFrame);
    return;
  }
  // A stream that is not running yet reports the sink's configured latency.
  latency_.SinkHolds(timing->sinkLatency);
  if (verdict.restarted && latency_.TimelineStarted()) {
    FollowLatency();
    if (trace_.On()) {
      trace_.Line("latency t=%lld latency=%lld", Nanos(now),
                  static_cast<long long>(MsOf(latency_.Latency())));
    }
  }
  PlaceWaiting(now);
  if (trace_.On()) {
    trace_.Line(
        "reading t=%lld heard=%.1f mapped=%lld written=%lld sink=%lld", Nanos(now),
        timing->heardFrame, static_cast<long long>(readings_.FrameAt(now).value_or(-1)),
        static_cast<long long>(written_),
        static_cast<long long>(
            std::chrono::duration_cast<std::chrono::microseconds>(timing->sinkLatency).count()));
  }
}

void PulseStream::WriteRequested(std::int64_t frames, std::optional<std::int64_t> heardNow) {
  // What the server asks for, as far as the write-ahead allows; what is
  // left stays asked for.
  const TimePoint now = Clock::now();
  std::int64_t toWrite = ahead_.ToWrite(frames, written_, heardNow);
  if (opening_ && !heardNow && !waiting_.Empty()) {
    // A play opened the stream: its beep is placed by the first reading,
    // or when that leaves too little to write, as if the stream's first
    // frame were heard now (later, never sooner).
    const std::optional<std::int64_t> firstWrite =
        ahead_.BeforeFirstReading(FramesOf(*waiting_.Earliest() + latency_.Latency() - now),
                                  FramesOf(kStartLag), FramesOf(kInHand));
    if (firstWrite) {
      toWrite = std::min(toWrite, *firstWrite);
    } else {
      PlaceWaitingFrom(written_, now);
    }
  } else {
    // A beep still waiting for a reading goes where the next frame is
    // written: nothing written now may hold it later.
    PlaceWaiting(now);
  }
  opening_ = false;
  if (toWrite > 0) {
    Write(written_, written_ + toWrite);
    written_ += toWrite;
  }
  if (idle_.ShouldSleep(activity_, written_)) {
    Sleep();
    return;
  }
  if (readings_.WorthAsking(now)) AskForTiming();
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
    connection_.Write(samples_.data(), frames, from);
  }
  // Written once, never again: a beep starts no sooner than the stream's end.
  mixer_.Commit(end);
}

void PulseStream::Sleep() {
  // The server holds nothing of ours: its sink may sleep, and nothing of
  // the program or the server wakes for the stream.
  asleep_ = true;
  latency_.Stopped();
  FollowLatency();
  readings_.Restart();
  connection_.Close();
  if (trace_.On()) trace_.Line("audio sleep t=%lld", Nanos(Clock::now()));
}

void PulseStream::WakeUp() {
  asleep_ = false;
  opening_ = true;
  woken_ = Clock::now();
  readings_.Restart();
  // The stream goes on from where the last one ended; its first request,
  // once the server has it ready, is written from there, and its first
  // readings start the clock.
  connection_.Reopen(written_);
  if (trace_.On()) trace_.Line("audio wake t=%lld", Nanos(Clock::now()));
}

void PulseStream::Wake() {
  const PulseConnection::Lock lock(connection_);
  ++activity_;
  if (asleep_) WakeUp();
}

void PulseStream::Play(std::optional<TimePoint> due) {
  const PulseConnection::Lock lock(connection_);
  ++activity_;
  if (asleep_) WakeUp();
  const TimePoint now = Clock::now();
  if (due && !atNextWrite_ && !readings_.FrameAt(now)) {
    // Its frame is known with the first reading.
    waiting_.Add(*due);
    return;
  }
  Place(due, now);
}

void PulseStream::PlaceWaiting(TimePoint call) {
  if (waiting_.Empty()) return;
  waiting_.PlaceAll([&](TimePoint due) { return readings_.FrameAt(due + latency_.Latency()); },
                    written_,
                    [&](std::int64_t frame, TimePoint due) { return Start(frame, due, call); });
}

void PulseStream::PlaceWaitingFrom(std::int64_t heardNow, TimePoint call) {
  waiting_.PlaceAll(
      [&](TimePoint due) { return heardNow + FramesOf(due + latency_.Latency() - call); }, written_,
      [&](std::int64_t frame, TimePoint due) { return Start(frame, due, call); });
}

void PulseStream::Place(std::optional<TimePoint> due, TimePoint call) {
  std::optional<std::int64_t> wanted;
  if (due && !atNextWrite_) wanted = readings_.FrameAt(*due + latency_.Latency());
  Start(WriteAhead::Place(wanted, written_), due, call);
}

std::int64_t PulseStream::Start(std::int64_t frame, std::optional<TimePoint> due, TimePoint call) {
  const std::int64_t placed = mixer_.Start(std::max(frame, written_));
  if (trace_.On()) {
    const std::string dueText = due ? std::to_string(Nanos(*due)) : "none";
    const auto heardAtDue = due ? readings_.FrameAt(*due) : std::nullopt;
    const std::string latencyText = heardAtDue ? std::to_string(placed - *heardAtDue) : "none";
    trace_.Line("beep due=%s call=%lld frame=%lld latency=%s", dueText.c_str(), Nanos(call),
                static_cast<long long>(placed), latencyText.c_str());
  }
  return placed;
}
