#include "platform/sound/outputs/SystemOutputs.h"

#include <SDL.h>

#include "platform/sound/outputs/PulseStream.h"
#include "platform/sound/outputs/SdlAudioDevice.h"
#include "platform/sound/outputs/SoundServerProbe.h"

namespace {

static_assert(SdlAudioDevice::kRate == PulseStream::kRate);

// A server that accepts and never answers costs the worker this long per try.
constexpr Duration kServerTimeout = milliseconds(2000);

}  // namespace

SystemOutputs::SystemOutputs(const StereoSound& sound, bool atNextCallback)
    : sound_(sound), atNextCallback_(atNextCallback) {}

SystemOutputs::~SystemOutputs() {
  SDL_TLSCleanup();
}

std::vector<std::string> SystemOutputs::SdlDrivers() {
  std::vector<std::string> drivers;
  for (int i = 0; i < SDL_GetNumAudioDrivers(); ++i) drivers.emplace_back(SDL_GetAudioDriver(i));
  return drivers;
}

ServerAnswer SystemOutputs::AskServer(std::stop_token stop) {
  return AskSoundServer(std::move(stop), kServerTimeout);
}

std::unique_ptr<SoundOutput> SystemOutputs::OpenServerStream(std::stop_token stop) {
  return PulseStream::Open(sound_, atNextCallback_, std::move(stop));
}

std::variant<std::unique_ptr<SoundOutput>, std::string> SystemOutputs::OpenDevice(
    const std::string& driver) {
  auto opened = SdlAudioDevice::Open(driver, sound_, atNextCallback_);
  if (auto* device = std::get_if<std::unique_ptr<SdlAudioDevice>>(&opened)) {
    return std::unique_ptr<SoundOutput>(std::move(*device));
  }
  return std::get<std::string>(opened);
}
