/*
 * Asks the X server and window manager for what SDL leaves out. The two lookups each open a
 * connection, copy out what they need and close it again, so they need no SDL window. The frame
 * hints instead go over SDL's own connection to a window that already exists.
 */
#include "platform/backends/sdl/X11Desktop.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <unistd.h>

#include <cstring>
#include <string_view>

#include "platform/backends/sdl/XSettings.h"
#include "platform/base/Report.h"

std::optional<std::string> X11Resources() {
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) return std::nullopt;
  const char* text = XResourceManagerString(display);
  std::optional<std::string> resources;
  // The text belongs to the display and goes with XCloseDisplay, so it is copied first.
  if (text != nullptr) resources = text;
  XCloseDisplay(display);
  return resources;
}

std::optional<std::string> X11SoundThemeName() {
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) return std::nullopt;
  const std::string selection = "_XSETTINGS_S" + std::to_string(DefaultScreen(display));
  std::optional<std::string> theme;
  const Window owner = XGetSelectionOwner(display, XInternAtom(display, selection.c_str(), False));
  if (owner != 0) {
    const Atom settings = XInternAtom(display, "_XSETTINGS_SETTINGS", False);
    Atom type = 0;
    int format = 0;
    unsigned long count = 0;
    unsigned long left = 0;
    unsigned char* data = nullptr;
    // Settings are a few kilobytes; 64 K of 32-bit units is plenty.
    if (XGetWindowProperty(display, owner, settings, 0, 65536, False, settings, &type, &format,
                           &count, &left, &data) == Success &&
        data != nullptr) {
      // Format 8 means that count is in bytes, which the view below relies on.
      if (type == settings && format == 8) {
        theme = XSettingsString({reinterpret_cast<const char*>(data), count}, "Net/SoundThemeName");
      }
      XFree(data);
    }
  }
  XCloseDisplay(display);
  if (!theme || theme->empty()) return std::nullopt;
  return theme;
}

void OfferOnlyMoveMinimiseClose(SDL_Window* window) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  // The x11 member of the union is only meaningful under this subsystem; on Wayland, for one,
  // nothing is done.
  if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return;
  Display* display = info.info.x11.display;
  // flags, functions, decorations, input mode, status.
  constexpr long kFunctions = 1 << 0;
  constexpr long kDecorations = 1 << 1;
  constexpr long kMove = 1 << 2;
  constexpr long kMinimise = 1 << 3;
  constexpr long kClose = 1 << 5;
  constexpr long kBorder = 1 << 1;
  constexpr long kTitle = 1 << 3;
  constexpr long kMenu = 1 << 4;
  // The first field says which others count: 1 | 2 = 3, functions and decorations. Format 32 makes
  // Xlib read an array of long, even where long has 64 bits.
  const long hints[5] = {kFunctions | kDecorations, kMove | kMinimise | kClose,
                         kBorder | kTitle | kMenu, 0, 0};
  const Atom motif = XInternAtom(display, "_MOTIF_WM_HINTS", False);
  XChangeProperty(display, info.info.x11.window, motif, motif, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(hints), 5);
  // Without this the request could wait in Xlib's output buffer.
  XFlush(display);
}

namespace {

// Only what is safe in any state: Report (which allocates nothing and never
// waits) and _exit.
int ConnectionLost(Display* /*display*/) {
  Report("lost the connection to the X server");
  _exit(1);
}

}  // namespace

void EndWhenX11ConnectionIsLost() {
  // The handler is process-wide, so it covers SDL's connection and the short-lived ones above.
  XSetIOErrorHandler(ConnectionLost);
}
