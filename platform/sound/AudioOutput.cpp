#include "platform/sound/AudioOutput.h"

#include <SDL.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// SDL 2.26's PulseAudio back end asks the server for a buffer of one
// callback, and at its default 512 frames that under-runs under load. A
// 32 ms server target keeps about 21 ms in hand when the callback comes (as
// 1024-frame callbacks at 40 ms did) and is heard 48 ms after a beat's due
// time, where 1024 frames at 40 ms took 70. Small callbacks keep the safety
// delay short; 512 frames against the server's 8 ms requests repeat their
// pattern every 32 ms, which the frame placement's window sees many times.
constexpr Uint16 kBufferFrames = 512;
constexpr const char* kPulseLatencyMs = "32";
// One callback's worth and a few milliseconds, so the frame is still ahead of
// the callback that renders it when a timer tick comes a little late.
constexpr Duration kSafety = milliseconds(16);
constexpr int kFadeFrames = AudioOutput::kRate * 3 / 1000;
constexpr Duration kRetryInterval = milliseconds(2000);

long long Nanos(TimePoint t) {
  return static_cast<long long>(t.time_since_epoch().count());
}

// From the earliest callbacks, which the mapping follows, to the moment
// their first frame is heard. PulseAudio holds its whole latency target
// then (measured with a null sink: 40.0 ms at a 40 ms target, 36.1 at 36,
// 32.1 at 32); other drivers about two buffers.
Duration DeviceBuffering(const char* driver) {
  const char* target = std::getenv("PULSE_LATENCY_MSEC");
  if (driver != nullptr && std::strcmp(driver, "pulseaudio") == 0 && target != nullptr) {
    return milliseconds(std::max(0, std::atoi(target)));
  }
  return std::chrono::duration_cast<Duration>(
      std::chrono::duration<double>(2.0 * kBufferFrames / AudioOutput::kRate));
}

// SDL_AUDIODRIVER naming one of SDL's other drivers asks for that driver.
bool SoundServerWanted() {
  const char* driver = std::getenv("SDL_AUDIODRIVER");
  return driver == nullptr || *driver == '\0' || std::strcmp(driver, "pulseaudio") == 0 ||
         std::strcmp(driver, "pulse") == 0;
}

}  // namespace

AudioOutput::AudioOutput(StereoSound sound)
    : sound_(sound),
      mixer_(std::move(sound), kFadeFrames),
      placement_(kRate, kSafety),
      latency_(kSafety),
      idle_(std::chrono::duration_cast<std::chrono::milliseconds>(kIdle).count() * kRate / 1000) {
  const char* reference = std::getenv("ZARVENTO_BEEP_AT_NEXT_CALLBACK");
  atNextCallback_ = reference != nullptr && std::strcmp(reference, "1") == 0;
  lastAttempt_ = Clock::now();
  TryOpen();
}

AudioOutput::~AudioOutput() {
  Close();
}

void AudioOutput::Callback(void* user, std::uint8_t* stream, int bytes) {
  auto& self = *static_cast<AudioOutput*>(user);
  const int frames = bytes / static_cast<int>(2 * sizeof(float));
  self.SleepWhileIdle();
  const TimePoint now = Clock::now();
  self.placement_.Observe(now, self.framesRendered_);
  if (self.trace_.On()) {
    self.trace_.Line("callback t=%lld frame=%lld frames=%d", Nanos(now),
                     static_cast<long long>(self.framesRendered_), frames);
  }
  self.mixer_.Render(reinterpret_cast<float*>(stream), frames, self.framesRendered_);
  self.framesRendered_ += frames;
  self.mixer_.Commit(self.framesRendered_);
}

void AudioOutput::SleepWhileIdle() {
  std::unique_lock lock(idleMutex_);
  if (closing_ || !idle_.ShouldSleep(activity_, framesRendered_)) return;
  if (trace_.On()) trace_.Line("audio sleep t=%lld", Nanos(Clock::now()));
  idleWake_.wait(lock, [&] { return closing_ || !idle_.ShouldSleep(activity_, framesRendered_); });
  // The device ran on without us: what the callbacks said no longer holds.
  placement_.Resumed();
  if (trace_.On()) trace_.Line("audio wake t=%lld", Nanos(Clock::now()));
}

void AudioOutput::Wake() {
  if (pulse_) {
    pulse_->Wake();
    return;
  }
  {
    const std::lock_guard lock(idleMutex_);
    ++activity_;
  }
  idleWake_.notify_one();
}

bool AudioOutput::TryOpenSoundServer() {
  if (!SoundServerWanted()) return false;
  pulse_ = PulseStream::Open(sound_, atNextCallback_);
  return pulse_ != nullptr;
}

void AudioOutput::TryOpen() {
  if (TryOpenSoundServer()) {
    if (silent_) std::fprintf(stderr, "zarvento: audio device back\n");
    silent_ = false;
    return;
  }
  // A fresh start of the subsystem also picks the driver again, so a sound
  // server that comes up later is found.
  if (!audioInitialized_) {
    // SDL's PulseAudio driver: libpulse reads it when the stream connects;
    // a user's own value wins. Set only here, so our own stream keeps its
    // buffering.
    setenv("PULSE_LATENCY_MSEC", kPulseLatencyMs, 0);
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) == 0) audioInitialized_ = true;
  }
  if (audioInitialized_) {
    SDL_AudioSpec wanted{};
    wanted.freq = kRate;
    wanted.format = AUDIO_F32SYS;
    wanted.channels = 2;
    wanted.samples = kBufferFrames;
    wanted.callback = Callback;
    wanted.userdata = this;
    // No changes allowed: SDL converts to whatever the device plays, and the
    // callback always sees this format.
    device_ = SDL_OpenAudioDevice(nullptr, 0, &wanted, nullptr, 0);
  }
  if (device_ == 0) {
    if (!silent_) {
      const char* reason = SDL_GetError();
      std::fprintf(stderr, "zarvento: no audio device: %s; running silently\n",
                   reason && *reason ? reason : "unknown reason");
      silent_ = true;
    }
    Close();
    return;
  }
  if (silent_) std::fprintf(stderr, "zarvento: audio device back\n");
  silent_ = false;
  latency_ = kSafety + DeviceBuffering(SDL_GetCurrentAudioDriver());
  // The device starts paused: no callback runs yet, no lock needed.
  placement_.Reset();
  SDL_PauseAudioDevice(device_, 0);
}

void AudioOutput::Close() {
  if (device_ != 0) {
    // A sleeping callback must return before SDL can end its thread.
    {
      const std::lock_guard lock(idleMutex_);
      closing_ = true;
    }
    idleWake_.notify_one();
    SDL_CloseAudioDevice(device_);
    const std::lock_guard lock(idleMutex_);
    closing_ = false;
  }
  device_ = 0;
  if (audioInitialized_) SDL_QuitSubSystem(SDL_INIT_AUDIO);
  audioInitialized_ = false;
}

void AudioOutput::Play(std::optional<TimePoint> due) {
  const TimePoint now = Clock::now();
  if (pulse_ && pulse_->Lost()) {
    std::fprintf(stderr, "zarvento: audio device lost; running silently until it is back\n");
    pulse_.reset();
    silent_ = true;
    lastAttempt_ = now;
  }
  if (pulse_) {
    pulse_->Play(due);
    return;
  }
  Wake();
  if (device_ != 0 && SDL_GetAudioDeviceStatus(device_) == SDL_AUDIO_STOPPED) {
    std::fprintf(stderr, "zarvento: audio device lost; running silently until it is back\n");
    Close();
    silent_ = true;
    lastAttempt_ = now;
  }
  if (device_ == 0 && !pulse_ && now - lastAttempt_ >= kRetryInterval) {
    lastAttempt_ = now;
    TryOpen();
    if (pulse_) {
      pulse_->Play(due);
      return;
    }
  }
  if (device_ == 0) return;
  SDL_LockAudioDevice(device_);
  // A frame already rendered, or 0, means the next frame the stream renders.
  const std::int64_t wanted = due && !atNextCallback_ ? placement_.FrameFor(*due).value_or(0) : 0;
  const std::int64_t placed = mixer_.Start(wanted);
  const std::optional<std::int64_t> heard = placement_.StreamFrameAt(due.value_or(now));
  SDL_UnlockAudioDevice(device_);
  if (trace_.On()) {
    const std::string dueText = due ? std::to_string(Nanos(*due)) : "none";
    const std::string latencyText = heard ? std::to_string(placed - *heard) : "none";
    trace_.Line("beep due=%s call=%lld frame=%lld latency=%s", dueText.c_str(), Nanos(now),
                static_cast<long long>(placed), latencyText.c_str());
  }
}
