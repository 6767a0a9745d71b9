#pragma once
// Asks the user's sound server (PulseAudio, or PipeWire's PulseAudio
// service) whether it is there, answers, and has an output device, within a
// bounded time. A server that accepts and then says nothing, or one that is
// stopped, does not hold up the caller for more than `timeout`; a stop
// request ends the wait at once. Blocks the caller: ask off the event loop's
// thread. `about` gets what the server says it is and its default sink.

#include <stop_token>

#include "platform/base/Clock.h"
#include "platform/sound/PipeWireChoice.h"
#include "platform/sound/ServerAnswer.h"

ServerAnswer AskSoundServer(std::stop_token stop, Duration timeout, PulseServerName& about);
