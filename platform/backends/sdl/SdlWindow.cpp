#include "platform/backends/sdl/SdlWindow.h"

#include <SDL.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <string>

#include "platform/backends/sdl/ScaleUp.h"
#include "platform/backends/sdl/SdlText.h"
#include "platform/backends/sdl/SdlVideo.h"
#include "platform/backends/sdl/X11Desktop.h"
#include "platform/base/Report.h"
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

SdlWindow::SdlWindow(const WindowSpec& spec, Scale scale, TPoint position)
    : size_(spec.clientSize), scale_(scale), colour_(spec.colour) {
  // Not resizable: SDL then gives the window equal minimum and maximum
  // sizes, which is what a fixed size means to the window manager. High-DPI
  // matters only under Wayland; SDL's X11 driver ignores it.
  const TSize own = scale.Of(size_);
  window_.reset(SDL_CreateWindow(Latin1ToUtf8(spec.caption).c_str(), position.X, position.Y,
                                 own.Width, own.Height,
                                 SDL_WINDOW_HIDDEN | SDL_WINDOW_ALLOW_HIGHDPI));
  if (!window_) Fail("SDL_CreateWindow");
  SetIcon(window_.get(), spec);
  // A tool window that is the program's main window stays reachable (in the
  // taskbar and task switching), so it is a normal window whose frame
  // offers only what a fixed tool window can do.
  if (spec.toolWindow && OnX11()) OfferOnlyMoveMinimiseClose(window_.get());
  if (OnX11()) {
    const SDL_Surface* surface = SDL_GetWindowSurface(window_.get());
    onSurface_ = surface != nullptr && surface->format->format == SDL_PIXELFORMAT_RGB888;
  }
  if (!onSurface_) {
    renderer_.reset(SDL_CreateRenderer(window_.get(), -1, OnX11() ? SDL_RENDERER_SOFTWARE : 0));
    if (!renderer_) Fail("SDL_CreateRenderer");
  }
  Resized();
  // Mapped only once it has everything, so the first expose finds it whole.
  SDL_ShowWindow(window_.get());
}

SdlWindow::~SdlWindow() = default;

void SdlWindow::Resized() {
  TSize units;
  SDL_GetWindowSize(window_.get(), &units.Width, &units.Height);
  TSize pixels;
  if (!renderer_ ||
      SDL_GetRendererOutputSize(renderer_.get(), &pixels.Width, &pixels.Height) != 0) {
    pixels = units;
  }
  const int textureScale = box_.textureScale;
  box_ = FitPicture(size_, scale_, pixels, units);
  copyWhole_ = true;
  if (onSurface_) {
    const size_t side = static_cast<size_t>(box_.textureScale);
    enlarged_.assign(box_.scale.IsWhole() ? 0 : side * side * size_.Width * size_.Height, 0);
    return;
  }
  if (!texture_ || box_.textureScale != textureScale) MakeTexture();
  // Whole blocks are shown as they are; only a fractional scale is
  // filtered, from the whole scale above it.
  if (texture_) {
    SDL_SetTextureScaleMode(texture_.get(),
                            box_.scale.IsWhole() ? SDL_ScaleModeNearest : SDL_ScaleModeLinear);
  }
}

void SdlWindow::MakeTexture() {
  const int s = box_.textureScale;
  texture_.reset(SDL_CreateTexture(renderer_.get(), SDL_PIXELFORMAT_RGB888,
                                   SDL_TEXTUREACCESS_STREAMING, s * size_.Width, s * size_.Height));
  if (!texture_) Report(std::string("cannot make the window's picture: ") + SDL_GetError());
}

void SdlWindow::Report(const std::string& problem) {
  if (problem == problem_) return;
  problem_ = problem;
  ::Report(problem + " (the window is " + std::to_string(box_.pixels.Width) + " x " +
           std::to_string(box_.pixels.Height) + ")");
}

void SdlWindow::Present(const PixelView& frame, const TRect& dirty) {
  if (!onSurface_ && !texture_) return;
  // SDL sizes the window's surface in an int of bytes: past that it asks
  // for a nonsensical allocation. Nothing is drawn into such a window.
  if (static_cast<long long>(box_.pixels.Width) * box_.pixels.Height * 4 > INT_MAX) {
    Report("cannot show the window's picture: too large to draw");
    return;
  }
  const TRect all = frame.Bounds().Intersect({0, 0, size_.Width, size_.Height});
  const TRect part = copyWhole_ ? all : dirty.Intersect(all);
  if (onSurface_) {
    if (PresentOnSurface(frame, part)) {
      copyWhole_ = false;
      problem_.clear();
    }
    return;
  }
  PresentThroughRenderer(frame, part);
}

bool SdlWindow::PresentOnSurface(const PixelView& frame, const TRect& part) {
  if (part.IsEmpty() && !copyWhole_) return true;
  SDL_Surface* surface = SDL_GetWindowSurface(window_.get());
  if (surface == nullptr) {
    Report(std::string("cannot show the window's picture: ") + SDL_GetError());
    return false;
  }
  const PixelView window{static_cast<Pixel*>(surface->pixels), surface->w, surface->h,
                         surface->pitch / int(sizeof(Pixel))};
  if (copyWhole_) SDL_FillRect(surface, nullptr, colour_);
  const TRect& p = box_.picture;
  TRect changed;
  if (box_.scale.IsWhole()) {
    const int s = box_.scale.halves / 2;
    changed = TRect{p.Left + s * part.Left, p.Top + s * part.Top, p.Left + s * part.Right,
                    p.Top + s * part.Bottom}
                  .Intersect({0, 0, window.width, window.height});
    if (!changed.IsEmpty()) {
      ScaleUp(frame, part, s,
              {window.Row(changed.Top) + changed.Left, changed.Width(), changed.Height(),
               window.stride});
    }
  } else {
    // Filtered as a whole, so that every pixel comes out as a full redraw
    // gives it; only the part's neighbourhood is sent.
    const int s = box_.textureScale;
    const PixelView enlarged{enlarged_.data(), s * size_.Width, s * size_.Height, s * size_.Width};
    ScaleUp(frame, part, s,
            {enlarged.Row(s * part.Top) + s * part.Left, s * part.Width(), s * part.Height(),
             enlarged.stride});
    SDL_Surface* from = SDL_CreateRGBSurfaceWithFormatFrom(
        enlarged_.data(), enlarged.width, enlarged.height, 32, enlarged.stride * int(sizeof(Pixel)),
        SDL_PIXELFORMAT_RGB888);
    // A surface already of a new size whose resize is still to come: the
    // picture is drawn whole once its place is known.
    if (p.Right > surface->w || p.Bottom > surface->h) return false;
    SDL_Rect where{p.Left, p.Top, p.Width(), p.Height()};
    const bool stretched =
        from != nullptr && SDL_SoftStretchLinear(from, nullptr, surface, &where) == 0;
    SDL_FreeSurface(from);
    if (!stretched) {
      Report(std::string("cannot show the window's picture: ") + SDL_GetError());
      return false;
    }
    const int h = box_.scale.halves;
    // A filtered pixel takes from its neighbours: two pixels more each way.
    changed = TRect{p.Left + part.Left * h / 2 - 2, p.Top + part.Top * h / 2 - 2,
                    p.Left + (part.Right * h + 1) / 2 + 2, p.Top + (part.Bottom * h + 1) / 2 + 2}
                  .Intersect(p);
  }
  if (copyWhole_) {
    if (SDL_UpdateWindowSurface(window_.get()) != 0) {
      Report(std::string("cannot show the window's picture: ") + SDL_GetError());
      return false;
    }
    return true;
  }
  if (changed.IsEmpty()) return true;
  const SDL_Rect rect{changed.Left, changed.Top, changed.Width(), changed.Height()};
  if (SDL_UpdateWindowSurfaceRects(window_.get(), &rect, 1) != 0) {
    Report(std::string("cannot show the window's picture: ") + SDL_GetError());
    return false;
  }
  return true;
}

void SdlWindow::PresentThroughRenderer(const PixelView& frame, const TRect& part) {
  if (!part.IsEmpty()) {
    const int s = box_.textureScale;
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
  const TRect& p = box_.picture;
  const SDL_Rect where{p.Left, p.Top, p.Width(), p.Height()};
  SDL_SetRenderDrawColor(renderer_.get(), (colour_ >> 16) & 0xFF, (colour_ >> 8) & 0xFF,
                         colour_ & 0xFF, 0xFF);
  // A renderer's errors come with the drawing it runs at the present.
  if (SDL_RenderClear(renderer_.get()) != 0 ||
      SDL_RenderCopy(renderer_.get(), texture_.get(), nullptr, &where) != 0) {
    Report(std::string("cannot show the window's picture: ") + SDL_GetError());
    return;
  }
  // SDL_RenderPresent returns nothing: a failure shows as the error it
  // leaves behind.
  SDL_ClearError();
  SDL_RenderPresent(renderer_.get());
  const char* error = SDL_GetError();
  if (error != nullptr && *error != '\0') {
    Report(std::string("cannot show the window's picture: ") + error);
    SDL_ClearError();
  } else {
    problem_.clear();
  }
}
