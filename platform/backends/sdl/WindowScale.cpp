/*
 * Works out the window's scale and place from settings, DPI values and the work area. A Scale
 * counts halves, so 3 halves mean 1.5. ChooseScale takes the first usable source, ScreenFit lowers
 * a scale until window and frame fit, and PlaceOnScreen scales a position and keeps it inside the
 * area. XftDpi draws a DPI value out of the X resources text.
 */
#include "platform/backends/sdl/WindowScale.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "platform/base/ProgramDescription.h"

namespace {

constexpr double kBaseDpi = 96.0;

std::string_view Trimmed(std::string_view text) {
  const auto first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(" \t\r");
  return text.substr(first, last - first + 1);
}

// The whole text as a number; nothing for anything else ("2x", "", "nan").
std::optional<double> Number(std::string_view text) {
  text = Trimmed(text);
  double value = 0;
  // from_chars ignores the locale and skips no leading blanks, hence the trimming; "1,5" stops at
  // the comma and is refused by the check on the end.
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(value)) {
    return std::nullopt;
  }
  return value;
}

// A factor to the nearest half, a tie rounded down, from 1 to kMaxScale;
// nothing when it is no positive number.
std::optional<Scale> NearestHalf(std::optional<double> factor) {
  if (!factor || *factor <= 0) return std::nullopt;
  const double clamped = std::clamp(*factor, 1.0, double(kMaxScale));
  // 1.25 gives ceil(2.0), 2 halves or scale 1; 1.3 gives ceil(2.1), 3 halves or 1.5.
  return Scale{static_cast<int>(std::ceil(clamped * 2 - 0.5))};
}

// A whole factor, rounded down, from 1 to kMaxScale.
std::optional<Scale> WholeBelow(std::optional<double> factor) {
  if (!factor || *factor <= 0) return std::nullopt;
  return Scale::Whole(static_cast<int>(std::floor(std::clamp(*factor, 1.0, double(kMaxScale)))));
}

std::optional<Scale> FromDpi(std::optional<double> dpi) {
  // Round the DPI itself first: 191.9 is how some desktops write 192.
  if (!dpi) return std::nullopt;
  // It matters at a tie: 120.1 becomes 120, a factor of 1.25 that goes down to 1, where unrounded
  // it would go up to 1.5.
  return NearestHalf(std::round(*dpi) / kBaseDpi);
}

}  // namespace

ScaleChoice ChooseScale(const ScaleSources& sources) {
  ScaleChoice choice;
  if (sources.ownScale) {
    const std::optional<double> value = Number(*sources.ownScale);
    if (value && *value >= 1 && *value <= kMaxScale && *value == std::floor(*value)) {
      choice.scale = Scale::Whole(static_cast<int>(*value));
      return choice;
    }
    // A refused value doesn't end the search: the complaint travels with whatever scale the
    // sources below give.
    choice.complaint = ProgramVariableName("SCALE") + "=" + *sources.ownScale +
                       " is not a whole number from 1 to " + std::to_string(kMaxScale) +
                       "; ignored";
  }
  // The order is the precedence. A setting that is present but unreadable counts as absent, and
  // the next source is tried.
  for (const std::optional<Scale> scale :
       {sources.gdkScale ? WholeBelow(Number(*sources.gdkScale)) : std::nullopt,
        sources.qtScaleFactor ? NearestHalf(Number(*sources.qtScaleFactor)) : std::nullopt,
        FromDpi(sources.xftDpi), FromDpi(sources.displayDpi)}) {
    if (scale) {
      choice.scale = *scale;
      return choice;
    }
  }
  return choice;
}

Scale ScreenFit(Scale wanted, TSize client, TSize workArea) {
  // Goes down by halves, from 2 to 1.5 say, and stops short of 1, which is returned untested even
  // when the window doesn't fit.
  for (Scale s = wanted; s.halves > 2; --s.halves) {
    const TSize size = s.Of(client);
    if (size.Width + kFrameRoom.Width <= workArea.Width &&
        size.Height + kFrameRoom.Height <= workArea.Height) {
      return s;
    }
  }
  return Scale::Whole(1);
}

TPoint PlaceOnScreen(TPoint position, Scale scale, TSize windowSize, const TRect& workArea) {
  // The low edge wins when the window is larger than the area and high falls below low, so its top
  // left corner stays in view; std::clamp is undefined for such bounds.
  const auto within = [](int at, int low, int high) { return std::max(low, std::min(at, high)); };
  return {within(scale.Of(position.X), workArea.Left,
                 workArea.Right - windowSize.Width - kFrameRoom.Width),
          within(scale.Of(position.Y), workArea.Top,
                 workArea.Bottom - windowSize.Height - kFrameRoom.Height)};
}

std::optional<double> XftDpi(std::string_view resources) {
  constexpr std::string_view kName = "Xft.dpi:";
  while (!resources.empty()) {
    const auto end = resources.find('\n');
    const std::string_view line = resources.substr(0, end);
    // Moves past this line before it is examined, so that the continue below can't loop on it.
    resources = end == std::string_view::npos ? std::string_view{} : resources.substr(end + 1);
    if (line.substr(0, kName.size()) != kName) continue;
    const std::optional<double> dpi = Number(line.substr(kName.size()));
    // The first Xft.dpi line decides: a bad value there gives nothing, even if a later line has a
    // good one.
    return dpi && *dpi > 0 ? dpi : std::nullopt;
  }
  return std::nullopt;
}
