#include "platform/backends/sdl/X11Desktop.h"

#include <X11/Xlib.h>
#include <unistd.h>

#include <cstring>

std::optional<std::string> X11Resources() {
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) return std::nullopt;
  const char* text = XResourceManagerString(display);
  std::optional<std::string> resources;
  if (text != nullptr) resources = text;
  XCloseDisplay(display);
  return resources;
}

namespace {

// Only what is safe in any state: write and _exit.
int ConnectionLost(Display* /*display*/) {
  constexpr const char kLine[] = "zarvento: lost the connection to the X server\n";
  [[maybe_unused]] const ssize_t written = write(STDERR_FILENO, kLine, std::strlen(kLine));
  _exit(1);
}

}  // namespace

void EndWhenX11ConnectionIsLost() {
  XSetIOErrorHandler(ConnectionLost);
}
