#pragma once
// How many screen pixels the window gives each pixel of the form, in steps
// of a half (1, 1.5, 2 …), and where the window goes on the screen. The
// first of these that is set and makes sense wins:
//   <prefix>SCALE     our own, a whole number from 1 to kMaxScale;
//   GDK_SCALE         GTK's window scale, a whole number (rounded down);
//   QT_SCALE_FACTOR   Qt's, to the nearest half (1.5 stays 1.5);
//   the display       X11's Xft.dpi resource, else the DPI the display
//                     reports, over 96 and to the nearest half (144 gives
//                     1.5, 192 gives 2).
// "The nearest half" rounds a tie down (1.25 gives 1): a slightly small
// window is better than a blurred one. A source that is set but no positive
// number is passed over; one below 1 gives 1, one above kMaxScale gives
// kMaxScale. Whatever the source, the window with its frame fits the
// screen's work area (ScreenFit). Pure: the caller reads the sources.

#include <optional>
#include <string>
#include <string_view>

#include "platform/base/Types.h"

// A scale in halves: 2 is 1 ×, 3 is 1.5 ×.
struct Scale {
  int halves = 2;

  bool IsWhole() const { return halves % 2 == 0; }
  // The next whole scale up (2 for 1.5).
  int WholeAbove() const { return (halves + 1) / 2; }
  // Pixels for a length of the form, rounded to the nearest (232.5 → 233).
  int Of(int length) const { return (length * halves + 1) / 2; }
  TSize Of(TSize size) const { return {Of(size.Width), Of(size.Height)}; }
  static Scale Whole(int times) { return {2 * times}; }
  friend bool operator==(Scale a, Scale b) { return a.halves == b.halves; }
};

struct ScaleSources {
  std::optional<std::string> ownScale;
  std::optional<std::string> gdkScale;
  std::optional<std::string> qtScaleFactor;
  std::optional<double> xftDpi;
  std::optional<double> displayDpi;
};

struct ScaleChoice {
  Scale scale;
  // Set when <prefix>SCALE was given but is no whole number from 1 to
  // kMaxScale: it is passed over, and the user should hear why.
  std::optional<std::string> complaint;
};

inline constexpr int kMaxScale = 8;

ScaleChoice ChooseScale(const ScaleSources& sources);

// Xft.dpi from the text of X11's RESOURCE_MANAGER property ("name:\tvalue"
// lines); nothing when it is missing or no positive number.
std::optional<double> XftDpi(std::string_view resources);

// Room the window manager's frame takes around the client area (borders and
// a caption); not known before the window is mapped, so a generous guess.
inline constexpr TSize kFrameRoom{16, 48};

// The largest scale up to `wanted`, in halves, at which `client` and the
// frame fit into `workArea`; 1 when even that does not fit.
Scale ScreenFit(Scale wanted, TSize client, TSize workArea);

// Where a window of `windowSize` pixels opens: the form's `position` times
// the scale, moved as little as needed to lie inside `workArea` with its
// frame (top-left first, should it be larger).
TPoint PlaceOnScreen(TPoint position, Scale scale, TSize windowSize, const TRect& workArea);
