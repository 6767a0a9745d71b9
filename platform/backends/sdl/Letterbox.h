#pragma once
// Where the picture goes in a window of any size. A window manager may give
// the window another size than it asked for (tiled, maximised, fullscreen,
// or an outside resize): the picture is then never stretched unevenly. It
// is drawn at the largest whole scale that fits, or at the window's own
// scale when that is larger and fits, centred, the rest of the window in the
// form's colour; a window too small for the picture shows its top-left part.
// Pointer positions map back through the same numbers.
//
// Where the frame goes through a texture (see SdlWindow), that texture is of
// at most the window's own scale, made of exact blocks (ScaleUp), whatever
// size the window is given: the renderer enlarges it the rest of the way,
// by a whole number, so memory stays bounded. Only the window's own
// fractional scale (1.5 ×) is not a whole number of the texture's pixels:
// the picture is then made at the whole scale above and filtered down, so
// that edges stay sharp and strokes even.
//
// Pure: sizes in, numbers out.

#include "platform/backends/sdl/WindowScale.h"
#include "platform/base/Types.h"

struct Letterbox {
  Scale scale;       // of the picture on the screen
  TRect picture;     // where it is, in the window's pixels
  int textureScale;  // whole: the texture is the form times this
  // The window's coordinates (those of pointer events) against its pixels:
  // they differ when a Wayland compositor scales the window.
  TSize units;
  TSize pixels;
};

// For a form of `form` pixels whose window is `ownScale` times as large,
// shown in a window of `pixels` pixels whose coordinates run over `units`.
Letterbox FitPicture(TSize form, Scale ownScale, TSize pixels, TSize units);

// The form's pixel under the window coordinates (x, y); outside the form
// (negative, or past its size) when the pointer is on the margin.
TPoint FormPoint(const Letterbox& box, int x, int y);
