/*
 * Walks a table of desktops through two questions: is the server that speaks PulseAudio's protocol
 * really PipeWire, and is it the same PipeWire that is reached directly? The first goes by the
 * server's name; the second also needs its default sink among the nodes of the daemon reached.
 */
#include "platform/sound/PipeWireChoice.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(PipeWireChoiceTest, PipeWiresOwnStreamOnlyWhereTheServerIsThatPipeWire) {
  const std::string pipeWire = "PulseAudio (on PipeWire 0.3.65)";
  struct Case {
    const char* desktop;
    PulseServerName server;
    std::vector<std::string> sinkNodes;  // of the PipeWire daemon reached
    bool service;
    bool same;
  };
  // Neither sign is enough alone: a matching sink under plain PulseAudio gives false, and so does
  // a PipeWire server whose sink is not found. An empty default sink matches nothing, not even a
  // node with an empty name.
  for (const Case& c : {
           Case{"PipeWire",
                {pipeWire, "alsa_output.pci.analog-stereo"},
                {"alsa_output.hdmi", "alsa_output.pci.analog-stereo"},
                true,
                true},
           Case{"PulseAudio, PipeWire for screen sharing beside",
                {"pulseaudio", "alsa_output.pci.analog-stereo"},
                {},
                false,
                false},
           Case{"PulseAudio, a PipeWire with the same sink names",
                {"pulseaudio", "alsa_output.pci.analog-stereo"},
                {"alsa_output.pci.analog-stereo"},
                false,
                false},
           Case{"PULSE_SERVER names another machine's PipeWire",
                {pipeWire, "bluez_output.headset"},
                {},
                true,
                false},
           Case{"another PipeWire, other sinks",
                {pipeWire, "bluez_output.headset"},
                {"alsa_output.pci.analog-stereo"},
                true,
                false},
           Case{"PipeWire with no default sink", {pipeWire, ""}, {""}, true, false},
       }) {
    EXPECT_EQ(IsPipeWireService(c.server), c.service) << c.desktop;
    EXPECT_EQ(SamePipeWire(c.server, c.sinkNodes), c.same) << c.desktop;
  }
}

}  // namespace
