#pragma once
// How many screen pixels the window gives each pixel of the form: a whole
// number, so that pixels stay crisp. The first of these that is set and
// makes sense wins:
//   ZARVENTO_SCALE    our own, a whole number from 1 to kMaxScale;
//   GDK_SCALE         GTK's window scale;
//   QT_SCALE_FACTOR   Qt's, rounded down (1.5 gives 1);
//   the display       X11's Xft.dpi resource, else the DPI the display
//                     reports, over 96 and rounded down (192 gives 2).
// A source that is set but no positive number is passed over; one below 1
// gives 1, one above kMaxScale gives kMaxScale. Pure: the caller reads the
// sources.

#include <optional>
#include <string>
#include <string_view>

struct ScaleSources {
  std::optional<std::string> zarventoScale;
  std::optional<std::string> gdkScale;
  std::optional<std::string> qtScaleFactor;
  std::optional<double> xftDpi;
  std::optional<double> displayDpi;
};

struct ScaleChoice {
  int scale = 1;
  // Set when ZARVENTO_SCALE was given but is no whole number from 1 to
  // kMaxScale: it is passed over, and the user should hear why.
  std::optional<std::string> complaint;
};

inline constexpr int kMaxScale = 8;

ScaleChoice ChooseScale(const ScaleSources& sources);

// Xft.dpi from the text of X11's RESOURCE_MANAGER property ("name:\tvalue"
// lines); nothing when it is missing or no positive number.
std::optional<double> XftDpi(std::string_view resources);
