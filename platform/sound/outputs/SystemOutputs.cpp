/*
 * Opens the alert sound's outputs for whoever decides between them. AskServer probes the sound
 * server and keeps its identity in server_; OpenServerStream reads that identity to pick a
 * PipeWire or a PulseAudio stream, so the question has to come first. OpenDevice goes through a
 * named SDL driver and needs no server.
 */
#include "platform/sound/outputs/SystemOutputs.h"

#include <SDL.h>

#ifdef ZARVENTO_PIPEWIRE
#include "platform/sound/outputs/PipeWireStream.h"
#endif
#include "platform/sound/outputs/PulseStream.h"
#include "platform/sound/outputs/SdlAudioDevice.h"
#include "platform/sound/outputs/SoundServerProbe.h"

namespace {

// One StereoSound at one rate is handed to whichever output opens, so differing rates must not
// compile.
static_assert(SdlAudioDevice::kRate == PulseStream::kRate);
#ifdef ZARVENTO_PIPEWIRE
static_assert(PipeWireStream::kRate == PulseStream::kRate);
#endif

// A server that accepts and never answers costs the worker this long per try.
constexpr Duration kServerTimeout = milliseconds(2000);

}  // namespace

SystemOutputs::SystemOutputs(const StereoSound& sound, bool atNextCallback, bool pulseProtocol)
    : sound_(sound), atNextCallback_(atNextCallback), pulseProtocol_(pulseProtocol) {}

SystemOutputs::~SystemOutputs() {
  SDL_TLSCleanup();
}

std::vector<std::string> SystemOutputs::SdlDrivers() {
  std::vector<std::string> drivers;
  for (int i = 0; i < SDL_GetNumAudioDrivers(); ++i) drivers.emplace_back(SDL_GetAudioDriver(i));
  return drivers;
}

ServerAnswer SystemOutputs::AskServer(std::stop_token stop) {
  // Cleared first because AskSoundServer writes only after a full answer; a failed try would
  // otherwise leave the previous server's name here.
  server_ = {};
  return AskSoundServer(std::move(stop), kServerTimeout, server_);
}

std::unique_ptr<SoundOutput> SystemOutputs::OpenServerStream(std::stop_token stop) {
#ifdef ZARVENTO_PIPEWIRE
  if (!pulseProtocol_ && IsPipeWireService(server_)) {
    // A null stream falls through to the PulseAudio one, which is why the token is copied here and
    // moved only below.
    if (auto stream = PipeWireStream::Open(sound_, atNextCallback_, server_, stop)) return stream;
  }
#endif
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
