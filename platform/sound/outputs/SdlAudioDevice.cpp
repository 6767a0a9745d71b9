#include "platform/sound/outputs/SdlAudioDevice.h"

#include <SDL.h>
#include <alsa/asoundlib.h>

#include <string>

#include "platform/base/ClockReading.h"

namespace {

// Small callbacks keep the safety delay short; 512 frames is SDL's default.
constexpr Uint16 kBufferFrames = 512;
// One callback's worth and a few milliseconds, so the frame is still ahead of
// the callback that renders it when a timer tick comes a little late.
constexpr Duration kSafety = milliseconds(16);
// From the earliest callbacks, which the mapping follows, to the moment their
// first frame is heard: about two buffers.
constexpr Duration kBuffering = std::chrono::duration_cast<Duration>(
    std::chrono::duration<double>(2.0 * kBufferFrames / SdlAudioDevice::kRate));
constexpr int kFadeFrames = SdlAudioDevice::kRate * 3 / 1000;

// alsa-lib writes its own lines to standard error for every device it fails
// to open (eight when there is none, on every try); the program says in one
// line of its own that it runs silently.
void IgnoreAlsaError(const char*, int, const char*, int, const char*, ...) {}

}  // namespace

std::variant<std::unique_ptr<SdlAudioDevice>, std::string> SdlAudioDevice::Open(
    const std::string& driver, StereoSound sound, bool atNextCallback) {
  snd_lib_error_set_handler(IgnoreAlsaError);
  if (SDL_AudioInit(driver.c_str()) != 0) return std::string(SDL_GetError());
  std::unique_ptr<SdlAudioDevice> device(new SdlAudioDevice(std::move(sound), atNextCallback));
  SDL_AudioSpec wanted{};
  wanted.freq = kRate;
  wanted.format = AUDIO_F32SYS;
  wanted.channels = 2;
  wanted.samples = kBufferFrames;
  wanted.callback = Callback;
  wanted.userdata = device.get();
  // No changes allowed: SDL converts to whatever the device plays, and the
  // callback always sees this format.
  device->device_ = SDL_OpenAudioDevice(nullptr, 0, &wanted, nullptr, 0);
  if (device->device_ == 0) {
    std::string reason = SDL_GetError();
    return reason.empty() ? "unknown reason" : reason;  // the device ends SDL's audio
  }
  // The device starts paused: no callback runs yet, no lock needed.
  SDL_PauseAudioDevice(device->device_, 0);
  return device;
}

SdlAudioDevice::SdlAudioDevice(StereoSound sound, bool atNextCallback)
    : mixer_(std::move(sound), kFadeFrames),
      placement_(kRate, kSafety),
      atNextCallback_(atNextCallback),
      idle_(std::chrono::duration_cast<std::chrono::milliseconds>(kIdle).count() * kRate / 1000) {}

SdlAudioDevice::~SdlAudioDevice() {
  if (device_ != 0) {
    // A sleeping callback must return before SDL can end its thread.
    {
      const std::lock_guard lock(idleMutex_);
      closing_ = true;
    }
    idleWake_.notify_one();
    SDL_CloseAudioDevice(device_);
  }
  SDL_AudioQuit();
}

void SdlAudioDevice::Callback(void* user, std::uint8_t* stream, int bytes) {
  auto& self = *static_cast<SdlAudioDevice*>(user);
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

void SdlAudioDevice::SleepWhileIdle() {
  std::unique_lock lock(idleMutex_);
  if (closing_ || !idle_.ShouldSleep(activity_, framesRendered_)) return;
  if (trace_.On()) trace_.Line("audio sleep t=%lld", Nanos(Clock::now()));
  idleWake_.wait(lock, [&] { return closing_ || !idle_.ShouldSleep(activity_, framesRendered_); });
  // The device ran on without us: what the callbacks said no longer holds.
  placement_.Resumed();
  if (trace_.On()) trace_.Line("audio wake t=%lld", Nanos(Clock::now()));
}

void SdlAudioDevice::Wake() {
  {
    const std::lock_guard lock(idleMutex_);
    ++activity_;
  }
  idleWake_.notify_one();
}

bool SdlAudioDevice::Lost() const {
  return SDL_GetAudioDeviceStatus(device_) == SDL_AUDIO_STOPPED;
}

Duration SdlAudioDevice::Latency() const {
  return kSafety + kBuffering;
}

void SdlAudioDevice::Play(std::optional<TimePoint> due) {
  const TimePoint now = Clock::now();
  Wake();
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
