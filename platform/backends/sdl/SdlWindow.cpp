#include "platform/backends/sdl/SdlWindow.h"

#include <SDL.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "platform/backends/sdl/ScaleUp.h"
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

bool OnX11() {
  const char* driver = SDL_GetCurrentVideoDriver();
  return driver != nullptr && std::strcmp(driver, "x11") == 0;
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

SdlWindow::SdlWindow(const WindowSpec& spec, int scale) : size_(spec.clientSize) {
  // Not resizable: SDL then gives the window equal minimum and maximum
  // sizes, which is what a fixed size means to the window manager. High-DPI
  // matters only under Wayland; SDL's X11 driver ignores it.
  Uint32 flags = SDL_WINDOW_HIDDEN | SDL_WINDOW_ALLOW_HIGHDPI;
  if (spec.toolWindow) flags |= SDL_WINDOW_UTILITY;
  window_.reset(SDL_CreateWindow(Latin1ToUtf8(spec.caption).c_str(), scale * spec.position.X,
                                 scale * spec.position.Y, scale * size_.Width, scale * size_.Height,
                                 flags));
  if (!window_) Fail("SDL_CreateWindow");
  SetIcon(window_.get(), spec);
  renderer_.reset(SDL_CreateRenderer(window_.get(), -1, OnX11() ? SDL_RENDERER_SOFTWARE : 0));
  if (!renderer_) Fail("SDL_CreateRenderer");
  Resized();
  // Mapped only once it has everything, so the first expose finds it whole.
  SDL_ShowWindow(window_.get());
}

SdlWindow::~SdlWindow() = default;

void SdlWindow::Resized() {
  int windowWidth = 0;
  int windowHeight = 0;
  SDL_GetWindowSize(window_.get(), &windowWidth, &windowHeight);
  int pixelWidth = 0;
  int pixelHeight = 0;
  if (SDL_GetRendererOutputSize(renderer_.get(), &pixelWidth, &pixelHeight) != 0) {
    pixelWidth = windowWidth;
  }
  inputScale_ = std::max(1, windowWidth / std::max(1, size_.Width));
  const int pixelScale = std::max(1, pixelWidth / std::max(1, size_.Width));
  if (texture_ && pixelScale == pixelScale_) return;
  pixelScale_ = pixelScale;
  MakeTexture();
}

void SdlWindow::MakeTexture() {
  texture_.reset(SDL_CreateTexture(renderer_.get(), SDL_PIXELFORMAT_RGB888,
                                   SDL_TEXTUREACCESS_STREAMING, pixelScale_ * size_.Width,
                                   pixelScale_ * size_.Height));
  if (!texture_) Fail("SDL_CreateTexture");
  // The blocks are made exactly by ScaleUp; should the renderer still
  // stretch (a window not a whole multiple), it does not blur either.
  SDL_SetTextureScaleMode(texture_.get(), SDL_ScaleModeNearest);
  copyWhole_ = true;
}

void SdlWindow::Present(const PixelView& frame, const TRect& dirty) {
  const TRect all = frame.Bounds().Intersect({0, 0, size_.Width, size_.Height});
  const TRect part = copyWhole_ ? all : dirty.Intersect(all);
  if (!part.IsEmpty()) {
    const int s = pixelScale_;
    const SDL_Rect rect{s * part.Left, s * part.Top, s * part.Width(), s * part.Height()};
    void* pixels = nullptr;
    int pitch = 0;
    if (SDL_LockTexture(texture_.get(), &rect, &pixels, &pitch) == 0) {
      ScaleUp(frame, part, s,
              {static_cast<Pixel*>(pixels), rect.w, rect.h, pitch / int(sizeof(Pixel))});
      SDL_UnlockTexture(texture_.get());
      copyWhole_ = false;
    }
  }
  SDL_RenderCopy(renderer_.get(), texture_.get(), nullptr, nullptr);
  SDL_RenderPresent(renderer_.get());
}
