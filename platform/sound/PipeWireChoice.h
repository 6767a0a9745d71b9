#pragma once
// Whether the alert sound plays on PipeWire's own stream API rather than
// through the PulseAudio protocol.
//
// Only when the user's sound server is PipeWire itself. A desktop running
// PulseAudio may run a PipeWire daemon too (for screen sharing) with no
// sound device in it, and PULSE_SERVER may name another machine's server.
// So the PulseAudio server the program would play on must say that it is
// PipeWire's PulseAudio service (its server name names PipeWire), and the
// PipeWire daemon this program reaches must have an audio sink node of the
// very name that service gives as its default sink: then both are the same
// PipeWire, and its own stream plays where the PulseAudio one would.
// Anything else, or <prefix>PULSE_PROTOCOL=1 (see ProgramDescription),
// plays through the PulseAudio protocol as before.
//
// Pure.

#include <string>
#include <string_view>
#include <vector>

// What the PulseAudio server answered about itself.
struct PulseServerName {
  std::string name;         // e.g. "pulseaudio", "PulseAudio (on PipeWire 0.3.65)"
  std::string defaultSink;  // the sink it plays on by default
};

// The server says it is PipeWire's PulseAudio service.
bool IsPipeWireService(const PulseServerName& server);
// And the PipeWire daemon reached, with audio sinks `sinkNodes` (their node
// names), is the one behind it.
bool SamePipeWire(const PulseServerName& server, const std::vector<std::string>& sinkNodes);
