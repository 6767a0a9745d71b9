#pragma once
// What SDL needs of a Wayland compositor before it is asked to use it.
// SDL 2.26 crashes in its video initialisation on a compositor without a
// seat (weston's headless back end, say), so the compositor's globals are
// looked at first, on a connection of our own that is closed again.

#include <optional>
#include <string>

// Why SDL cannot use the compositor that WAYLAND_DISPLAY names (no
// connection, no compositor or shell, no seat); nothing when it can.
std::optional<std::string> WaylandUnusable();
