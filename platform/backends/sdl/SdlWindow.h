#pragma once
// SdlWindow: the one window, and the frame buffer shown in it 1:1 through a
// streaming texture on SDL's software renderer (no vsync, nothing waits on
// the display).

#include <memory>

#include "platform/backends/Backend.h"

struct SDL_Window;
struct SDL_Renderer;
struct SDL_Texture;

class SdlWindow {
 public:
  // A fixed-size window with exactly the given client area, at its
  // position. Throws Exception with SDL's reason when it cannot.
  explicit SdlWindow(const WindowSpec& spec);
  ~SdlWindow();
  SdlWindow(const SdlWindow&) = delete;
  SdlWindow& operator=(const SdlWindow&) = delete;

  // Copies the dirty part of `frame` (0x00RRGGBB pixels) and shows the
  // whole client area.
  void Present(const PixelView& frame, const TRect& dirty);

  SDL_Window* Handle() const { return window_.get(); }

 private:
  struct Deleter {
    void operator()(SDL_Window* w) const;
    void operator()(SDL_Renderer* r) const;
    void operator()(SDL_Texture* t) const;
  };

  TSize size_;
  // Declared in creation order: destroyed texture first, window last.
  std::unique_ptr<SDL_Window, Deleter> window_;
  std::unique_ptr<SDL_Renderer, Deleter> renderer_;
  std::unique_ptr<SDL_Texture, Deleter> texture_;
};
