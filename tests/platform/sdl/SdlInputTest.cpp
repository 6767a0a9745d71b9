/*
 * Feeds hand-made SDL events to ToInputEvent and compares what comes out with a line of text, so
 * no window has to be opened. Small builders fill in the part of the event that belongs to its
 * type, AtOwnSize supplies the letterbox that mouse positions are mapped through, and Describe
 * turns the result into words. One table then pairs each event with the text expected of it.
 */
#include "platform/backends/sdl/SdlInput.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// SDL_Event is a union whose members all begin with the type, so the type stays readable after the
// button's fields are written. The position is in window coordinates, not the form's.
SDL_Event Button(Uint32 type, Uint8 button, int x, int y) {
  SDL_Event e{};
  e.type = type;
  e.button.button = button;
  e.button.x = x;
  e.button.y = y;
  return e;
}

SDL_Event Motion(int x, int y) {
  SDL_Event e{};
  e.type = SDL_MOUSEMOTION;
  e.motion.x = x;
  e.motion.y = y;
  return e;
}

// The modifier matters for Tab, which becomes another key when Shift is held.
SDL_Event KeyDown(SDL_Keycode sym, Uint16 mod = KMOD_NONE) {
  SDL_Event e{};
  e.type = SDL_KEYDOWN;
  e.key.keysym.sym = sym;
  e.key.keysym.mod = mod;
  return e;
}

// Works on its own copy of the event. It must be a key event, since the repeat flag lies in that
// member of the union.
SDL_Event Repeated(SDL_Event e) {
  e.key.repeat = 1;
  return e;
}

// Window events share one SDL type; what happened is told by this second code.
SDL_Event Window(Uint8 what) {
  SDL_Event e{};
  e.type = SDL_WINDOWEVENT;
  e.window.event = what;
  return e;
}

// For events that the table tells apart by type alone, with no further field filled in.
SDL_Event Of(Uint32 type) {
  SDL_Event e{};
  e.type = type;
  return e;
}

// What the form gets, written out, so that a table can list it.
std::string Describe(const std::optional<InputEvent>& input) {
  // An event that means nothing to the form comes back as an empty optional, and the table can
  // expect that like any other result.
  if (!input) return "nothing";
  // A visitor with an overload for each kind of input. std::visit needs one that fits every
  // alternative, so a new kind in InputEvent has to be given its line here before this compiles.
  struct {
    std::string At(TPoint p) { return std::to_string(p.X) + "," + std::to_string(p.Y); }
    std::string Name(MouseButton b) {
      // Whatever is neither left nor right reads as middle, so a new button would need a name of
      // its own.
      return b == MouseButton::Left ? "left" : b == MouseButton::Right ? "right" : "middle";
    }
    std::string operator()(const PointerDown& e) {
      return "down " + Name(e.button) + " " + At(e.at);
    }
    std::string operator()(const PointerUp& e) { return "up " + Name(e.button) + " " + At(e.at); }
    std::string operator()(const PointerMove& e) { return "move " + At(e.at); }
    std::string operator()(const KeyPress& e) { return "key " + std::to_string(int(e.key)); }
    std::string operator()(const CloseRequest&) { return "close"; }
    std::string operator()(const Expose&) { return "expose"; }
    // No row of the table expects this one; the overload is there because the visitor must cover
    // it.
    std::string operator()(const AccessRequest& e) { return "access " + e.key; }
  } describe;
  return std::visit(describe, *input);
}

// Must spell a key exactly as Describe does, as the two strings are compared. The number is the
// enum's value, so the table does not depend on the order of the keys.
std::string KeyName(Key key) {
  return "key " + std::to_string(int(key));
}

// A window of `scale` times the form's size, as it opened.
Letterbox AtOwnSize(int scale) {
  // Window and form have the same proportions and pixels equal units, so there is no margin and a
  // position is simply divided by the scale, rounding down: (464, 1019) at scale 3 is (154, 339).
  const TSize form{155, 340};
  const TSize size{scale * form.Width, scale * form.Height};
  return FitPicture(form, Scale::Whole(scale), size, size);
}

struct Case {
  const char* what;
  SDL_Event event;
  int scale;  // of the window
  std::string expected;
};

// Outside the window the rounding is still downwards: at scale 3, -4 / 3 becomes -2, and at scale
// 2, -1 / 2 becomes -1, so a drag just past the edge is not mistaken for pixel 0.
TEST(SdlInputTest, EventsMeanWhatTheFormExpects) {
  const std::vector<Case> cases{
      {"left press", Button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 39, 294), 1, "down left 39,294"},
      {"right release", Button(SDL_MOUSEBUTTONUP, SDL_BUTTON_RIGHT, 5, 6), 1, "up right 5,6"},
      {"middle press", Button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_MIDDLE, 0, 0), 1, "down middle 0,0"},
      {"side button", Button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_X1, 5, 6), 1, "nothing"},
      {"move", Motion(154, 339), 1, "move 154,339"},
      // A scaled window: both pixels of a block are the form's one pixel.
      {"press at scale 2", Button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 78, 588), 2,
       "down left 39,294"},
      {"press at scale 2, odd pixel", Button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 79, 589), 2,
       "down left 39,294"},
      {"release at scale 3", Button(SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT, 464, 1019), 3,
       "up left 154,339"},
      {"move at scale 2", Motion(309, 679), 2, "move 154,339"},
      // Held and dragged out of the window, left of and above it.
      {"move outside at scale 2", Motion(-1, -4), 2, "move -1,-2"},
      {"move outside at scale 3", Motion(-3, -4), 3, "move -1,-2"},
      {"up", KeyDown(SDLK_UP), 1, KeyName(Key::Up)},
      {"down", KeyDown(SDLK_DOWN), 1, KeyName(Key::Down)},
      {"left", KeyDown(SDLK_LEFT), 1, KeyName(Key::Left)},
      {"right", KeyDown(SDLK_RIGHT), 1, KeyName(Key::Right)},
      {"tab", KeyDown(SDLK_TAB), 1, KeyName(Key::Tab)},
      {"shift tab", KeyDown(SDLK_TAB, KMOD_LSHIFT), 1, KeyName(Key::ShiftTab)},
      {"space", KeyDown(SDLK_SPACE), 1, KeyName(Key::Space)},
      {"return", KeyDown(SDLK_RETURN), 1, KeyName(Key::Enter)},
      {"keypad enter", KeyDown(SDLK_KP_ENTER), 1, KeyName(Key::Enter)},
      {"escape", KeyDown(SDLK_ESCAPE), 1, KeyName(Key::Escape)},
      // Held: the arrows and Tab go on, a command runs once.
      {"held up", Repeated(KeyDown(SDLK_UP)), 1, KeyName(Key::Up)},
      {"held tab", Repeated(KeyDown(SDLK_TAB)), 1, KeyName(Key::Tab)},
      {"held space", Repeated(KeyDown(SDLK_SPACE)), 1, "nothing"},
      {"held return", Repeated(KeyDown(SDLK_RETURN)), 1, "nothing"},
      {"a letter", KeyDown(SDLK_a), 1, "nothing"},
      {"key release", Of(SDL_KEYUP), 1, "nothing"},
      {"text", Of(SDL_TEXTINPUT), 1, "nothing"},
      {"quit", Of(SDL_QUIT), 1, "close"},
      {"close button", Window(SDL_WINDOWEVENT_CLOSE), 1, "close"},
      {"shown", Window(SDL_WINDOWEVENT_SHOWN), 1, "expose"},
      {"exposed", Window(SDL_WINDOWEVENT_EXPOSED), 1, "expose"},
      {"pixel size changed", Window(SDL_WINDOWEVENT_SIZE_CHANGED), 1, "expose"},
      {"focus gained", Window(SDL_WINDOWEVENT_FOCUS_GAINED), 1, "nothing"},
      {"moved", Window(SDL_WINDOWEVENT_MOVED), 1, "nothing"},
      {"audio device", Of(SDL_AUDIODEVICEADDED), 1, "nothing"},
  };
  for (const Case& c : cases) {
    // The row's name is printed on failure, and the loop goes on, so one run reports each row that
    // is wrong.
    EXPECT_EQ(Describe(ToInputEvent(c.event, AtOwnSize(c.scale))), c.expected) << c.what;
  }
}

}  // namespace
