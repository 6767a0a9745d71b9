#pragma once
// Asks the user's sound server (PulseAudio, or PipeWire's PulseAudio
// service) whether it is there, answers, and has an output device, within a
// bounded time. A server that accepts and then says nothing, or one that is
// stopped, does not hold up the caller for more than `timeout`; a stop
// request ends the wait at once. Blocks the caller: ask off the event loop's
// thread.

#include <stop_token>

#include "platform/base/Clock.h"

enum class ServerAnswer {
  kAbsent,    // no server, or it refused us at once
  kSilent,    // it did not answer in time
  kNoOutput,  // it answers and has no sink to play on
  kReady,     // it answers and has a sink
};

ServerAnswer AskSoundServer(std::stop_token stop, Duration timeout);
