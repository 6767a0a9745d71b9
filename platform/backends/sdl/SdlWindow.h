#pragma once
// SdlWindow: the one window, and the frame buffer shown in it through a
// streaming texture (no vsync, nothing waits on the display).
//
// At a scale above 1 the window is that many times the form's size; the
// texture holds the frame enlarged into blocks (ScaleUp), and wherever the
// window manager puts or sizes the window, Letterbox says where the
// picture goes and how pointer positions map back. Under Wayland a
// compositor with a scale of its own gets buffers of its pixel size (SDL's
// high-DPI mode), so that it shows them without blurring them.
//
// On X11 the software renderer draws straight into the window (exact pixels,
// and SDL keeps the window id, see SdlVideo); under Wayland, which has no
// such path, SDL's default renderer.
//
// A texture or a frame that cannot be made or shown (no memory for an
// enormous window) is reported on standard error, once until it works
// again, and the window goes on without it.

#include <memory>
#include <string>

#include "platform/backends/sdl/Letterbox.h"
#include "platform/seam/Backend.h"

struct SDL_Window;
struct SDL_Renderer;
struct SDL_Texture;

class SdlWindow {
 public:
  // A fixed-size window of `scale` times the given client area, at
  // `position` on the screen. Throws Exception with SDL's reason when it
  // cannot.
  SdlWindow(const WindowSpec& spec, Scale scale, TPoint position);
  ~SdlWindow();
  SdlWindow(const SdlWindow&) = delete;
  SdlWindow& operator=(const SdlWindow&) = delete;

  // Copies the dirty part of `frame` (0x00RRGGBB pixels, the client size)
  // and shows the whole window.
  void Present(const PixelView& frame, const TRect& dirty);
  // After the window's size changed: takes the new size, and the next frame
  // is copied whole.
  void Resized();

  const Letterbox& Layout() const { return box_; }
  SDL_Window* Handle() const { return window_.get(); }

 private:
  struct Deleter {
    void operator()(SDL_Window* w) const;
    void operator()(SDL_Renderer* r) const;
    void operator()(SDL_Texture* t) const;
  };
  void MakeTexture();
  // One line for a new problem; nothing while the same one goes on.
  void Report(const std::string& problem);

  TSize size_;
  Scale scale_;
  Pixel colour_;
  Letterbox box_{};
  bool copyWhole_ = true;
  std::string problem_;
  // Declared in creation order: destroyed texture first, window last.
  std::unique_ptr<SDL_Window, Deleter> window_;
  std::unique_ptr<SDL_Renderer, Deleter> renderer_;
  std::unique_ptr<SDL_Texture, Deleter> texture_;
};
