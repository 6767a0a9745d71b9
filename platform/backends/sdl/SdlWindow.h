#pragma once
// SdlWindow: the one window, and the frame buffer shown in it (no vsync,
// nothing waits on the display).
//
// At a scale above 1 the window is that many times the form's size, the
// frame enlarged into blocks (ScaleUp), and wherever the window manager
// puts or sizes the window, Letterbox says where the picture goes and how
// pointer positions map back. Under Wayland a compositor with a scale of
// its own gets buffers of its pixel size (SDL's high-DPI mode), so that it
// shows them without blurring them.
//
// On X11 the frame goes straight into the window's surface, and only the
// part that changed is sent to the X server (a beat changes the arm, not
// the window): exact pixels, and SDL keeps the window id (see SdlVideo).
// Only at a fractional scale is the picture enlarged past the whole scale
// above and filtered down, as a whole. A surface of another pixel layout
// than 0x00RRGGBB (a 16-bit display), and Wayland, which has no window
// surface of this kind, go through a streaming texture and a renderer (the
// software one on X11, SDL's default under Wayland), which shows the whole
// window each time.
//
// A texture or a frame that cannot be made or shown (no memory for an
// enormous window) is reported on standard error, once until it works
// again, and the window goes on without it.

#include <memory>
#include <string>
#include <vector>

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
  // and shows it.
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
  // `part` of the form, of `frame`, into the window surface and to the
  // screen; false when there is no surface to draw into.
  bool PresentOnSurface(const PixelView& frame, const TRect& part);
  void PresentThroughRenderer(const PixelView& frame, const TRect& part);
  // One line for a new problem; nothing while the same one goes on.
  void Report(const std::string& problem);

  TSize size_;
  Scale scale_;
  Pixel colour_;
  Letterbox box_{};
  bool copyWhole_ = true;
  // Drawing into the window surface, not through a renderer.
  bool onSurface_ = false;
  // At a fractional scale on the surface: the picture at the whole scale
  // above, filtered down into the window.
  std::vector<Pixel> enlarged_;
  std::string problem_;
  // Declared in creation order: destroyed texture first, window last.
  std::unique_ptr<SDL_Window, Deleter> window_;
  std::unique_ptr<SDL_Renderer, Deleter> renderer_;
  std::unique_ptr<SDL_Texture, Deleter> texture_;
};
