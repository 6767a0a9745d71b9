#pragma once
// The outputs this machine has for the alert sound: our stream on the sound
// server (PulseStream, after asking the server with AskSoundServer), and
// SDL's audio drivers (SdlAudioDevice). OutputChooser says which to open.
//
// Made, used and ended on the one thread that opens outputs: SDL keeps its
// error text per thread, and frees it only for its own threads, so the end
// frees this thread's.

#include <string>
#include <vector>

#include "platform/sound/OutputChooser.h"
#include "platform/sound/StereoSound.h"

class SystemOutputs : public OutputOpeners {
 public:
  // `sound` at the outputs' rate; `atNextCallback`: start every beep at the
  // next stretch written, the naive way (for the timing benchmark).
  SystemOutputs(const StereoSound& sound, bool atNextCallback);
  ~SystemOutputs() override;
  SystemOutputs(const SystemOutputs&) = delete;
  SystemOutputs& operator=(const SystemOutputs&) = delete;

  // SDL's audio drivers, in SDL's order.
  static std::vector<std::string> SdlDrivers();

  ServerAnswer AskServer(std::stop_token stop) override;
  std::unique_ptr<SoundOutput> OpenServerStream(std::stop_token stop) override;
  std::variant<std::unique_ptr<SoundOutput>, std::string> OpenDevice(
      const std::string& driver) override;

 private:
  const StereoSound& sound_;
  bool atNextCallback_;
};
