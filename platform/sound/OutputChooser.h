#pragma once
// Which output the alert sound gets, and what the program says about it.
//
// A sound server that answers and has a sink gets our own stream on it,
// and nothing else is tried: SDL's PulseAudio driver is never used (it
// dereferences a missing default sink, and waits without a limit on a
// server that accepts and never answers). A server that is there but does
// not answer, or has no sink, leaves the program silent until it is asked
// again: alsa-lib's PulseAudio plugin would wait on the same server. With no
// server, SDL's device drivers are tried in SDL's order (ALSA first), not
// those that are only for asking by name. SDL_AUDIODRIVER naming PulseAudio
// asks for the sound server alone, naming another of SDL's drivers for that
// driver alone.
//
// One line on standard error per change: the first attempt failing, an
// output lost, one back after either; repeated failures say nothing more.
//
// Serve is the worker's side of the reconnect policy: it opens an output
// whenever the handover asks for one (at start, after a loss, and after a
// failure while beeps keep coming, at most every retry interval: see
// OutputHandover), closes a lost one, and says each change.
//
// Pure logic: the openers are given; each attempt may wait on the server or
// a device, so make them off the event loop's thread.

#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <variant>
#include <vector>

#include "platform/sound/OutputHandover.h"
#include "platform/sound/ServerAnswer.h"
#include "platform/sound/SoundOutput.h"

class OutputOpeners {
 public:
  virtual ~OutputOpeners() = default;
  virtual ServerAnswer AskServer(std::stop_token stop) = 0;
  // Our stream on the server; nothing when it cannot be opened.
  virtual std::unique_ptr<SoundOutput> OpenServerStream(std::stop_token stop) = 0;
  // The default device of SDL's driver `driver`, or why there is none.
  virtual std::variant<std::unique_ptr<SoundOutput>, std::string> OpenDevice(
      const std::string& driver) = 0;
};

class OutputChooser {
 public:
  // `named`: SDL_AUDIODRIVER (empty when unset); `drivers`: SDL's drivers,
  // in SDL's order.
  OutputChooser(std::string named, std::vector<std::string> drivers, OutputOpeners& openers);

  struct Attempt {
    std::unique_ptr<SoundOutput> output;  // none: still silent
    std::optional<std::string> line;      // to say on standard error
  };
  Attempt TryOpen(std::stop_token stop);
  // The output in use went away; the line to say.
  std::optional<std::string> Lost();
  // Opens what `handover` asks for, closes what it hands back, and says
  // each change with `say`, until `stop` is requested.
  void Serve(OutputHandover& handover, const std::function<void(const std::string&)>& say,
             std::stop_token stop);

 private:
  std::optional<std::string> Failed(const std::string& reason);

  bool serverWanted_;
  std::vector<std::string> candidates_;  // SDL's drivers to try
  OutputOpeners& openers_;
  enum class State { kStarting, kSounding, kSilent } state_ = State::kStarting;
};
