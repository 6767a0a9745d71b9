#pragma once
// The outputs this machine has for the alert sound: our stream on the sound
// server (after asking the server with AskSoundServer: PipeWire's own
// stream, PipeWireStream, where the server is PipeWire, see PipeWireChoice;
// else PulseStream), and SDL's audio drivers (SdlAudioDevice).
// OutputChooser says which to open.
//
// Made, used and ended on the one thread that opens outputs: SDL keeps its
// error text per thread, and frees it only for its own threads, so the end
// frees this thread's.

#include <string>
#include <vector>

#include "platform/sound/OutputChooser.h"
#include "platform/sound/PipeWireChoice.h"
#include "platform/sound/StereoSound.h"

class SystemOutputs : public OutputOpeners {
 public:
  // `sound` at the outputs' rate; `atNextCallback`: start every beep at the
  // next stretch written, the naive way (for the timing benchmark);
  // `pulseProtocol`: the PulseAudio protocol even on PipeWire.
  SystemOutputs(const StereoSound& sound, bool atNextCallback, bool pulseProtocol);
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
  [[maybe_unused]] bool pulseProtocol_;  // only where PipeWire is built in
  PulseServerName server_;               // as the server last answered
};
