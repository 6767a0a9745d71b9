#pragma once
// The seam between the core and the outside world: a window showing a frame
// buffer, input, time, waiting, sound and message boxes. A back end knows
// this and the layers below it, never the core; the program's main hands
// the application the SDL back end, the test kit a headless one.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "platform/access/AccessibleTree.h"
#include "platform/base/Clock.h"
#include "platform/base/Types.h"
#include "platform/graphics/Bitmap.h"
#include "platform/seam/Cursor.h"
#include "platform/seam/Key.h"

enum class MouseButton { Left, Right, Middle };

struct PointerDown {
  TPoint at;
  MouseButton button = MouseButton::Left;
};
struct PointerUp {
  TPoint at;
  MouseButton button = MouseButton::Left;
};
struct PointerMove {
  TPoint at;
};
struct KeyPress {
  Key key;
};
// The window's close button.
struct CloseRequest {};
// The window system lost what was shown; everything is painted again.
struct Expose {};

// AccessRequest (platform/access): a screen reader clicks a command or sets
// a value.
using InputEvent = std::variant<PointerDown, PointerUp, PointerMove, KeyPress, CloseRequest, Expose,
                                AccessRequest>;

// What a window is opened with; taken from the form.
struct WindowSpec {
  AnsiString caption;
  TPoint position;
  TSize clientSize;
  bool toolWindow = false;
  // 0x00RRGGBB: what shows around the frame when the window is given
  // more room than the frame's size.
  Pixel colour = 0xFFFFFF;
  // 0xAARRGGBB, rows top to bottom; empty for none.
  int iconWidth = 0;
  int iconHeight = 0;
  std::vector<std::uint32_t> iconArgb;
};

class Backend {
 public:
  virtual ~Backend() = default;

  // Opens the one window. A back end that cannot throws, saying why: the
  // application then reports it and ends the program, as there is nothing
  // to show it in.
  virtual void OpenWindow(const WindowSpec& spec) = 0;
  // Shows the frame; `dirty` is the part that changed since the last one.
  // `due`: the due time of the latest timer tick whose changes the frame
  // shows, so that a back end can show it in step with that tick's sound.
  virtual void Present(const PixelView& frame, const TRect& dirty,
                       std::optional<TimePoint> due) = 0;
  virtual void SetCursor(TCursor cursor) = 0;

  virtual TimePoint Now() = 0;
  // The next input event, waiting for one until `deadline` (no deadline:
  // until one comes). Returns nothing when the deadline passed first.
  virtual std::optional<InputEvent> WaitEvent(std::optional<TimePoint> deadline) = 0;
  // The next input event if one is already waiting.
  virtual std::optional<InputEvent> PollEvent() = 0;

  // Plays the alert sound. `due` is the moment the beat was due when the
  // call comes from a timer tick; the sound is placed relative to it.
  virtual void Beep(std::optional<TimePoint> due) = 0;
  // Shows a message box and returns when the user dismissed it.
  virtual void ShowMessageBox(const AnsiString& title, const AnsiString& text) = 0;

  // Assistive technology. A back end that can tell it about the window says
  // so; it is then given the window's description before every wait, and
  // hands back its requests as input events.
  virtual bool DescribesForAccess() const { return false; }
  virtual void DescribeForAccess(const AccessibleTree&) {}
};
