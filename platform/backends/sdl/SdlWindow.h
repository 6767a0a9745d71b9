#pragma once
// SdlWindow: the one window, and the frame buffer shown in it through a
// streaming texture (no vsync, nothing waits on the display).
//
// At a scale above 1 the window is that many times the form's size, and
// each pixel of the frame a block of pixels (see ScaleUp). Under Wayland a
// compositor with a scale of its own gets buffers of its pixel size (SDL's
// high-DPI mode), so that it shows them without blurring them: the window's
// pixels per pixel of the frame (PixelScale) and its coordinates per pixel
// of the frame (InputScale) then differ.
//
// On X11 the software renderer draws straight into the window (exact pixels,
// and SDL keeps the window id, see SdlVideo); under Wayland, which has no
// such path, SDL's default renderer.

#include <memory>

#include "platform/backends/Backend.h"

struct SDL_Window;
struct SDL_Renderer;
struct SDL_Texture;

class SdlWindow {
 public:
  // A fixed-size window with `scale` times the given client area, at
  // `scale` times its position. Throws Exception with SDL's reason when it
  // cannot.
  SdlWindow(const WindowSpec& spec, int scale);
  ~SdlWindow();
  SdlWindow(const SdlWindow&) = delete;
  SdlWindow& operator=(const SdlWindow&) = delete;

  // Copies the dirty part of `frame` (0x00RRGGBB pixels, the client size)
  // and shows the whole client area.
  void Present(const PixelView& frame, const TRect& dirty);
  // After the window's pixel size changed: takes the new size, and the next
  // frame is copied whole.
  void Resized();

  int PixelScale() const { return pixelScale_; }
  int InputScale() const { return inputScale_; }
  SDL_Window* Handle() const { return window_.get(); }

 private:
  struct Deleter {
    void operator()(SDL_Window* w) const;
    void operator()(SDL_Renderer* r) const;
    void operator()(SDL_Texture* t) const;
  };
  void MakeTexture();

  TSize size_;
  int pixelScale_ = 1;
  int inputScale_ = 1;
  bool copyWhole_ = true;
  // Declared in creation order: destroyed texture first, window last.
  std::unique_ptr<SDL_Window, Deleter> window_;
  std::unique_ptr<SDL_Renderer, Deleter> renderer_;
  std::unique_ptr<SDL_Texture, Deleter> texture_;
};
