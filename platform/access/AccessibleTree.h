#pragma once
// What assistive technology (a screen reader, a magnifier) is told about
// the window: one node per control a person can read or use, in the order
// they are met, and the requests it makes back. Plain values, so that the
// description can be handed to another thread and compared with the last.

#include <vector>

#include "platform/base/Types.h"

enum class AccessRole { Frame, PushButton, ToggleButton, SpinButton, Label, Image };

struct AccessibleNode {
  // The control's name: the same node from one description to the next.
  AnsiString key;
  AccessRole role = AccessRole::Label;
  AnsiString name;  // Latin-1, as the captions are
  // In the window's client coordinates, before any scaling of the window.
  TRect bounds;
  bool showing = true;
  bool focusable = false;
  bool focused = false;
  bool checked = false;  // a toggle button that is pressed
  // A spin button's position and range.
  int value = 0;
  int minimum = 0;
  int maximum = 0;
  int step = 1;

  bool operator==(const AccessibleNode&) const = default;
};

struct AccessibleTree {
  // The frame; its name is the window's caption, and it is `focused` while
  // the window system gives it the keyboard.
  AccessibleNode window;
  std::vector<AccessibleNode> children;

  bool operator==(const AccessibleTree&) const = default;
};

// From assistive technology, to be carried out on the program's thread as
// the matching mouse or keyboard input would be.
struct AccessRequest {
  enum class Kind { Click, SetValue };
  AnsiString key;  // the node's
  Kind kind = Kind::Click;
  int value = 0;  // for SetValue
};
