/*
 * Connects to the compositor, collects the interface names it announces into a set, disconnects,
 * and then judges the set. The first thing found lacking becomes the reason returned.
 */
#include "platform/backends/sdl/WaylandSeat.h"

#include <wayland-client.h>

#include <cstdlib>
#include <cstring>
#include <set>

namespace {

void Global(void* data, wl_registry* /*registry*/, uint32_t /*name*/, const char* interface,
            uint32_t /*version*/) {
  // The set keeps its own copy of the name, which outlives this callback.
  static_cast<std::set<std::string>*>(data)->insert(interface);
}

// Does nothing, but libwayland aborts on an event whose listener entry is null.
void GlobalRemove(void* /*data*/, wl_registry* /*registry*/, uint32_t /*name*/) {}

constexpr wl_registry_listener kListener{Global, GlobalRemove};

std::string CompositorName() {
  const char* name = std::getenv("WAYLAND_DISPLAY");
  return std::string("the Wayland compositor at WAYLAND_DISPLAY=") +
         (name != nullptr ? name : "wayland-0");
}

}  // namespace

std::optional<std::string> WaylandUnusable() {
  wl_display* display = wl_display_connect(nullptr);
  if (display == nullptr) return "no connection to " + CompositorName();
  std::set<std::string> globals;
  wl_registry* registry = wl_display_get_registry(display);
  wl_registry_add_listener(registry, &kListener, &globals);
  // The listener must be in place before this: the roundtrip runs Global for each announcement and
  // returns once the compositor has answered, with the set filled.
  const bool answered = wl_display_roundtrip(display) >= 0;
  wl_registry_destroy(registry);
  wl_display_disconnect(display);
  if (!answered) return CompositorName() + " does not answer";
  if (globals.count("wl_compositor") == 0 || globals.count("xdg_wm_base") == 0) {
    return CompositorName() + " offers no desktop windows";
  }
  if (globals.count("wl_seat") == 0) {
    return CompositorName() + " has no seat (no keyboard or pointer)";
  }
  return std::nullopt;
}
