#pragma once

// What the user's sound server answers when asked whether it can play.
enum class ServerAnswer {
  kAbsent,    // no server, or it refused us at once
  kSilent,    // it did not answer in time
  kNoOutput,  // it answers and has no sink to play on
  kReady,     // it answers and has a sink
};
