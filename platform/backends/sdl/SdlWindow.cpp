#include "platform/backends/sdl/SdlWindow.h"

#include <SDL.h>

#include <string>

#include "platform/backends/sdl/SdlText.h"
#include "platform/base/SysUtils.h"

namespace {

[[noreturn]] void Fail(const char* what) {
  throw Exception(std::string(what) + ": " + SDL_GetError());
}

void SetIcon(SDL_Window* window, const WindowSpec& spec) {
  if (spec.iconArgb.empty() || spec.iconWidth <= 0 || spec.iconHeight <= 0) return;
  // SDL copies the pixels when it sets the icon; this surface only lends them.
  std::vector<std::uint32_t> argb = spec.iconArgb;
  SDL_Surface* icon =
      SDL_CreateRGBSurfaceWithFormatFrom(argb.data(), spec.iconWidth, spec.iconHeight, 32,
                                         spec.iconWidth * 4, SDL_PIXELFORMAT_ARGB8888);
  if (icon == nullptr) return;  // a window without an icon still works
  SDL_SetWindowIcon(window, icon);
  SDL_FreeSurface(icon);
}

}  // namespace

void SdlWindow::Deleter::operator()(SDL_Window* w) const {
  SDL_DestroyWindow(w);
}
void SdlWindow::Deleter::operator()(SDL_Renderer* r) const {
  SDL_DestroyRenderer(r);
}
void SdlWindow::Deleter::operator()(SDL_Texture* t) const {
  SDL_DestroyTexture(t);
}

SdlWindow::SdlWindow(const WindowSpec& spec) : size_(spec.clientSize) {
  // Not resizable: SDL then gives the window equal minimum and maximum
  // sizes, which is what a fixed size means to the window manager.
  Uint32 flags = SDL_WINDOW_HIDDEN;
  if (spec.toolWindow) flags |= SDL_WINDOW_UTILITY;
  window_.reset(SDL_CreateWindow(Latin1ToUtf8(spec.caption).c_str(), spec.position.X,
                                 spec.position.Y, size_.Width, size_.Height, flags));
  if (!window_) Fail("SDL_CreateWindow");
  SetIcon(window_.get(), spec);
  renderer_.reset(SDL_CreateRenderer(window_.get(), -1, SDL_RENDERER_SOFTWARE));
  if (!renderer_) Fail("SDL_CreateRenderer");
  texture_.reset(SDL_CreateTexture(renderer_.get(), SDL_PIXELFORMAT_RGB888,
                                   SDL_TEXTUREACCESS_STREAMING, size_.Width, size_.Height));
  if (!texture_) Fail("SDL_CreateTexture");
  // Mapped only once it has everything, so the first expose finds it whole.
  SDL_ShowWindow(window_.get());
}

SdlWindow::~SdlWindow() = default;

void SdlWindow::Present(const PixelView& frame, const TRect& dirty) {
  const TRect part = dirty.Intersect(frame.Bounds()).Intersect({0, 0, size_.Width, size_.Height});
  if (!part.IsEmpty()) {
    const SDL_Rect rect{part.Left, part.Top, part.Width(), part.Height()};
    SDL_UpdateTexture(texture_.get(), &rect, &frame.At(part.Left, part.Top),
                      frame.stride * static_cast<int>(sizeof(Pixel)));
  }
  SDL_RenderCopy(renderer_.get(), texture_.get(), nullptr, nullptr);
  SDL_RenderPresent(renderer_.get());
}
