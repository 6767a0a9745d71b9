#include "platform/sound/AudioOutput.h"

#include <SDL.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/base/ProgramDescription.h"
#include "platform/base/Report.h"
#include "platform/sound/OutputChooser.h"
#include "platform/sound/SdlAudioDevice.h"
#include "platform/sound/SoundServerProbe.h"

namespace {

static_assert(SdlAudioDevice::kRate == AudioOutput::kRate);

// A server that accepts and never answers costs the worker this long per try.
constexpr Duration kServerTimeout = milliseconds(2000);

class RealOpeners : public OutputOpeners {
 public:
  RealOpeners(const StereoSound& sound, bool atNextCallback)
      : sound_(sound), atNextCallback_(atNextCallback) {}

  ServerAnswer AskServer(std::stop_token stop) override {
    return AskSoundServer(std::move(stop), kServerTimeout);
  }
  std::unique_ptr<SoundOutput> OpenServerStream(std::stop_token stop) override {
    return PulseStream::Open(sound_, atNextCallback_, std::move(stop));
  }
  std::variant<std::unique_ptr<SoundOutput>, std::string> OpenDevice(
      const std::string& driver) override {
    auto opened = SdlAudioDevice::Open(driver, sound_, atNextCallback_);
    if (auto* device = std::get_if<std::unique_ptr<SdlAudioDevice>>(&opened)) {
      return std::unique_ptr<SoundOutput>(std::move(*device));
    }
    return std::get<std::string>(opened);
  }

 private:
  const StereoSound& sound_;
  bool atNextCallback_;
};

std::vector<std::string> SdlDrivers() {
  std::vector<std::string> drivers;
  for (int i = 0; i < SDL_GetNumAudioDrivers(); ++i) drivers.emplace_back(SDL_GetAudioDriver(i));
  return drivers;
}

void Say(const std::optional<std::string>& line) {
  if (line) Report(*line);
}

}  // namespace

AudioOutput::AudioOutput(StereoSound sound)
    : sound_(std::move(sound)),
      driver_([] {
        const char* named = std::getenv("SDL_AUDIODRIVER");
        return named != nullptr ? named : "";
      }()),
      atNextCallback_([] {
        const char* reference = ProgramVariable("BEEP_AT_NEXT_CALLBACK");
        return reference != nullptr && std::strcmp(reference, "1") == 0;
      }()),
      handover_(kRetryInterval, PulseStream::kLatency),
      worker_([this](std::stop_token stop) { Run(std::move(stop)); }) {}

AudioOutput::~AudioOutput() = default;

void AudioOutput::Run(std::stop_token stop) {
  RealOpeners openers(sound_, atNextCallback_);
  OutputChooser chooser(driver_, SdlDrivers(), openers);
  std::unique_ptr<SoundOutput> lost;
  while (handover_.AwaitRequest(stop, lost)) {
    if (lost) {
      Say(chooser.Lost());
      lost.reset();
    }
    OutputChooser::Attempt attempt = chooser.TryOpen(stop);
    Say(attempt.line);
    handover_.Give(std::move(attempt.output));
  }
  // SDL keeps its error text per thread and frees it only for its own.
  SDL_TLSCleanup();
}
