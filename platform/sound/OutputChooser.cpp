#include "platform/sound/OutputChooser.h"

#include <strings.h>

#include <algorithm>

namespace {

// SDL matches a driver by the start of its name, in any case.
bool Names(const std::string& named, const char* driver) {
  return !named.empty() && strncasecmp(named.c_str(), driver, named.size()) == 0;
}

bool IsPulseDriver(const std::string& named) {
  return Names(named, "pulseaudio");
}

// SDL's ALSA driver opens alsa-lib's default device, which goes to the sound
// server through alsa-lib's PulseAudio plugin when there is one.
bool MayReachServer(const std::string& driver) {
  return strcasecmp(driver.c_str(), "alsa") == 0;
}

// Drivers tried only when they are asked for by name: SDL's own "disk" and
// "dummy" (SDL does the same); SDL's PipeWire driver, which waits for the
// daemon's first answer without a limit and prints libpipewire's lines when
// there is none (a PipeWire desktop runs its PulseAudio service, which our
// own stream plays on); and sndio, which on Linux goes to ALSA, tried first,
// and prints a line of its own when that fails.
bool OnlyByName(const std::string& driver) {
  return driver == "disk" || driver == "dummy" || driver == "pipewire" || driver == "sndio";
}

}  // namespace

OutputChooser::OutputChooser(std::string named, std::vector<std::string> drivers,
                             OutputOpeners& openers)
    : serverWanted_(named.empty() || IsPulseDriver(named)), openers_(openers) {
  // Naming PulseAudio asks for the sound server alone.
  if (IsPulseDriver(named)) return;
  if (serverWanted_) {
    for (std::string& driver : drivers) {
      if (!IsPulseDriver(driver) && !OnlyByName(driver)) candidates_.push_back(std::move(driver));
    }
  } else {
    candidates_.push_back(std::move(named));
  }
}

OutputChooser::Attempt OutputChooser::TryOpen(std::stop_token stop) {
  const bool ask =
      serverWanted_ || std::any_of(candidates_.begin(), candidates_.end(), MayReachServer);
  const ServerAnswer answer = ask ? openers_.AskServer(stop) : ServerAnswer::kAbsent;
  if (answer == ServerAnswer::kSilent) return {nullptr, Failed("the sound server does not answer")};
  if (answer == ServerAnswer::kNoOutput) {
    return {nullptr, Failed("the sound server has no output device")};
  }
  std::unique_ptr<SoundOutput> output;
  std::string reason = candidates_.empty() ? "no sound server" : "no audio driver";
  if (serverWanted_ && answer == ServerAnswer::kReady) {
    output = openers_.OpenServerStream(stop);
    reason = "the sound server did not open a stream";
  } else {
    for (auto candidate = candidates_.begin(); candidate != candidates_.end() && !output;
         ++candidate) {
      auto opened = openers_.OpenDevice(*candidate);
      if (auto* device = std::get_if<std::unique_ptr<SoundOutput>>(&opened)) {
        output = std::move(*device);
      } else if (candidate == candidates_.begin()) {
        reason = std::get<std::string>(opened);  // the first choice's reason says most
      }
    }
  }
  if (!output) return {nullptr, Failed(reason)};
  const bool wasSilent = state_ == State::kSilent;
  state_ = State::kSounding;
  if (wasSilent) return {std::move(output), "audio device back"};
  return {std::move(output), std::nullopt};
}

std::optional<std::string> OutputChooser::Failed(const std::string& reason) {
  if (state_ != State::kStarting) return std::nullopt;
  state_ = State::kSilent;
  return "no audio device: " + reason + "; running silently";
}

std::optional<std::string> OutputChooser::Lost() {
  if (state_ != State::kSounding) return std::nullopt;
  state_ = State::kSilent;
  return "audio device lost; running silently until it is back";
}

void OutputChooser::Serve(OutputHandover& handover,
                          const std::function<void(const std::string&)>& say,
                          std::stop_token stop) {
  const auto sayIf = [&](const std::optional<std::string>& line) {
    if (line) say(*line);
  };
  std::unique_ptr<SoundOutput> lost;
  while (handover.AwaitRequest(stop, lost)) {
    if (lost) {
      sayIf(Lost());
      lost.reset();
    }
    Attempt attempt = TryOpen(stop);
    sayIf(attempt.line);
    handover.Give(std::move(attempt.output));
  }
}
