#include "platform/backends/sdl/SdlBackend.h"

#include <SDL.h>

#include <cstdio>
#include <cstdlib>

#include "platform/backends/sdl/SdlInput.h"
#include "platform/backends/sdl/SdlText.h"
#include "platform/backends/sdl/SdlWait.h"
#include "platform/base/SysUtils.h"

namespace {

[[noreturn]] void CannotOpenWindow(const char* reason) {
  std::fprintf(stderr, "zarvento: cannot open a window: %s\n", reason);
  std::exit(1);
}

std::unique_ptr<SdlVideo> ConnectVideo() {
  try {
    return std::make_unique<SdlVideo>();
  } catch (const Exception& error) {
    CannotOpenWindow(error.what());
  }
}

}  // namespace

void SdlBackend::CursorDeleter::operator()(SDL_Cursor* cursor) const {
  SDL_FreeCursor(cursor);
}

SdlBackend::SdlBackend()
    : video_(ConnectVideo()),
      arrow_(SDL_CreateSystemCursor(SDL_SYSTEM_CURSOR_ARROW)),
      hand_(SDL_CreateSystemCursor(SDL_SYSTEM_CURSOR_HAND)) {
  // The event loop waits on this thread.
  TightenTimerSlack();
}

SdlBackend::~SdlBackend() = default;

void SdlBackend::OpenWindow(const WindowSpec& spec) {
  try {
    window_ = std::make_unique<SdlWindow>(spec);
  } catch (const Exception& error) {
    CannotOpenWindow(error.what());
  }
}

void SdlBackend::Present(const PixelView& frame, const TRect& dirty,
                         std::optional<TimePoint> /*due*/) {
  if (window_) window_->Present(frame, dirty);
}

void SdlBackend::SetCursor(TCursor cursor) {
  SDL_Cursor* wanted = cursor == crHandPoint ? hand_.get() : arrow_.get();
  // A missing system cursor leaves the one showing.
  if (wanted != nullptr) SDL_SetCursor(wanted);
}

std::optional<InputEvent> SdlBackend::WaitEvent(std::optional<TimePoint> deadline) {
  SDL_Event event;
  while (WaitSdlEvent(event, deadline)) {
    if (auto input = ToInputEvent(event)) return input;
  }
  return std::nullopt;
}

std::optional<InputEvent> SdlBackend::PollEvent() {
  SDL_Event event;
  while (SDL_PollEvent(&event) == 1) {
    if (auto input = ToInputEvent(event)) return input;
  }
  return std::nullopt;
}

void SdlBackend::ShowMessageBox(const AnsiString& title, const AnsiString& text) {
  const std::string utf8Title = Latin1ToUtf8(title);
  const std::string utf8Text = Latin1ToUtf8(text);
  if (SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, utf8Title.c_str(), utf8Text.c_str(),
                               window_ ? window_->Handle() : nullptr) != 0) {
    std::fprintf(stderr, "zarvento: %s: %s (no message box: %s)\n", utf8Title.c_str(),
                 utf8Text.c_str(), SDL_GetError());
  }
}
