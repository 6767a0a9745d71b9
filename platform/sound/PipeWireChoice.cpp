/*
 * Decides by text alone: a case-sensitive search in the server's name, then an exact match of its
 * default sink among the nodes.
 */
#include "platform/sound/PipeWireChoice.h"

#include <algorithm>

bool IsPipeWireService(const PulseServerName& server) {
  return server.name.find("PipeWire") != std::string::npos;
}

bool SamePipeWire(const PulseServerName& server, const std::vector<std::string>& sinkNodes) {
  return IsPipeWireService(server) && !server.defaultSink.empty() &&
         std::find(sinkNodes.begin(), sinkNodes.end(), server.defaultSink) != sinkNodes.end();
}
