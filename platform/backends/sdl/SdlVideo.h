#pragma once
// SdlVideo: the connection to the window system, held for the back end's
// life.
//
// Left to itself, SDL falls back to an invisible off-screen driver when no
// window system answers, so a user would see nothing and no error. Unless
// the user chose a driver (SDL_VIDEODRIVER), we offer SDL only the drivers
// the environment points at: x11 for DISPLAY, wayland for WAYLAND_DISPLAY,
// and wayland only when the compositor has what SDL needs (WaylandSeat);
// else X11 where it is there too.

#include <optional>
#include <string>

#include "platform/backends/sdl/WindowScale.h"
#include "platform/base/Types.h"

inline constexpr const char* kDefaultSoundTheme = "freedesktop";

// Whether SDL drives an X server (the window system SdlVideo connected to).
bool OnX11();

class SdlVideo {
 public:
  // Throws Exception with the reason when there is no window system.
  SdlVideo();
  ~SdlVideo();
  SdlVideo(const SdlVideo&) = delete;
  SdlVideo& operator=(const SdlVideo&) = delete;

  // What the environment and the display say about the desktop's scale.
  // Under Wayland the display's part is the compositor's, which the window
  // meets with buffers of its own pixel size (see SdlWindow): only the
  // environment's settings are read, and they multiply it.
  ScaleSources DesktopScale() const;
  // The part of the first screen left to windows (without panels and
  // docks); nothing when the display says nothing of its size.
  std::optional<TRect> WorkArea() const;
  // The sound theme the desktop names, else "freedesktop".
  std::string SoundThemeName() const;
};
