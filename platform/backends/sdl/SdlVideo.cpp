#include "platform/backends/sdl/SdlVideo.h"

#include <SDL.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/backends/sdl/WaylandSeat.h"
#include "platform/backends/sdl/X11Desktop.h"
#include "platform/base/ProgramDescription.h"
#include "platform/base/SysUtils.h"

namespace {

const char* Variable(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0' ? value : nullptr;
}

// "x11", "wayland" or "x11,wayland"; empty when neither is there. A
// compositor SDL cannot use is left out, and when it is all there is, the
// reason is thrown.
std::string DriversOffered() {
  std::string drivers;
  if (Variable("DISPLAY") != nullptr) drivers = "x11";
  if (Variable("WAYLAND_DISPLAY") != nullptr) {
    if (const std::optional<std::string> unusable = WaylandUnusable()) {
      if (drivers.empty()) throw Exception(*unusable);
    } else {
      drivers += drivers.empty() ? "wayland" : ",wayland";
    }
  }
  return drivers;
}

// SDL's own message here is about tearing down, not the cause: name what
// we tried.
std::string DisplaysTried() {
  std::string tried;
  if (const char* x = Variable("DISPLAY")) tried = std::string("DISPLAY=") + x;
  if (const char* w = Variable("WAYLAND_DISPLAY")) {
    tried += (tried.empty() ? "WAYLAND_DISPLAY=" : ", WAYLAND_DISPLAY=") + std::string(w);
  }
  return tried;
}

std::optional<std::string> Setting(const char* name) {
  const char* value = Variable(name);
  return value != nullptr ? std::optional<std::string>(value) : std::nullopt;
}

}  // namespace

bool OnX11() {
  const char* driver = SDL_GetCurrentVideoDriver();
  return driver != nullptr && std::strcmp(driver, "x11") == 0;
}

SdlVideo::SdlVideo() {
  // Hints at normal priority: a user's environment variable of the same
  // name still wins. Without this SDL backs the window with OpenGL and
  // re-creates the X window on the first present, changing its id.
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  // A desktop tool, not a game: keep the compositor and the screen saver.
  SDL_SetHint(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, "0");
  SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
  SDL_SetHint(SDL_HINT_APP_NAME, ThisProgram().name);
  // Every click in this window is a command: the one that activates it too.
  SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
  // Through libdecor SDL tells the compositor the window's fixed size before
  // its first frame, so that a tiling compositor (sway) floats it at that
  // size instead of tiling and stretching it. libdecor still leaves the
  // frame to a compositor that draws its own.
  SDL_SetHint(SDL_HINT_VIDEO_WAYLAND_PREFER_LIBDECOR, "1");
  // SDL 2.26 reads these two only from the environment.
  // The X11 WM_CLASS and the Wayland app id, which desktops match against
  // the desktop entry.
  setenv("SDL_VIDEO_X11_WMCLASS", ThisProgram().id, 0);
  setenv("SDL_VIDEO_WAYLAND_WMCLASS", ThisProgram().id, 0);
  // The program takes keys, never text (see below), yet X's input method
  // would parse the locale's whole compose table at start: about 0.4 MB
  // kept for nothing. A compose file the user names stays theirs.
  setenv("XCOMPOSEFILE", "/dev/null", 0);

  if (const char* chosen = Variable("SDL_VIDEODRIVER")) {
    if (std::strcmp(chosen, "wayland") == 0) {
      if (const std::optional<std::string> unusable = WaylandUnusable()) {
        throw Exception(std::string("SDL_VIDEODRIVER=wayland: ") + *unusable);
      }
    }
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
      throw Exception(std::string("SDL_VIDEODRIVER=") + chosen + ": " + SDL_GetError());
    }
  } else {
    const std::string drivers = DriversOffered();
    if (drivers.empty()) {
      throw Exception("no window system (neither DISPLAY nor WAYLAND_DISPLAY is set)");
    }
    SDL_SetHint(SDL_HINT_VIDEODRIVER, drivers.c_str());
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
      throw Exception("no connection to the window system (" + DisplaysTried() + ")");
    }
  }
  if (OnX11()) EndWhenX11ConnectionIsLost();
  // SDL starts text input by default; we take keys, not text.
  SDL_StopTextInput();
}

SdlVideo::~SdlVideo() {
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

ScaleSources SdlVideo::DesktopScale() const {
  ScaleSources sources{.ownScale = Setting(ProgramVariableName("SCALE").c_str()),
                       .gdkScale = Setting("GDK_SCALE"),
                       .qtScaleFactor = Setting("QT_SCALE_FACTOR")};
  if (OnX11()) {
    // GNOME, KDE and xrdb users set Xft.dpi.
    if (const std::optional<std::string> resources = X11Resources()) {
      sources.xftDpi = XftDpi(*resources);
    }
    float diagonal = 0;
    if (SDL_GetDisplayDPI(0, &diagonal, nullptr, nullptr) == 0 && diagonal > 0) {
      sources.displayDpi = diagonal;
    }
  }
  return sources;
}

std::optional<TRect> SdlVideo::WorkArea() const {
  SDL_Rect area{};
  if (SDL_GetDisplayUsableBounds(0, &area) != 0 && SDL_GetDisplayBounds(0, &area) != 0) {
    return std::nullopt;
  }
  if (area.w <= 0 || area.h <= 0) return std::nullopt;
  return TRect{area.x, area.y, area.x + area.w, area.y + area.h};
}

std::string SdlVideo::SoundThemeName() const {
  if (OnX11()) {
    if (std::optional<std::string> theme = X11SoundThemeName()) return *theme;
  }
  return kDefaultSoundTheme;
}
