/*
 * Turns one SDL event into at most one input event and keeps nothing between calls. ToInputEvent
 * branches on the event's type and hands window events, buttons and keys to a helper each. A
 * helper that finds no meaning returns nothing, and so does the whole call.
 */
#include "platform/backends/sdl/SdlInput.h"

namespace {

std::optional<MouseButton> ToButton(Uint8 button) {
  switch (button) {
    case SDL_BUTTON_LEFT:
      return MouseButton::Left;
    case SDL_BUTTON_RIGHT:
      return MouseButton::Right;
    case SDL_BUTTON_MIDDLE:
      return MouseButton::Middle;
    default:
      return std::nullopt;
  }
}

std::optional<Key> ToKey(const SDL_Keysym& key) {
  // The keycode follows the user's keyboard layout, unlike a scancode, which names a place on the
  // keyboard.
  switch (key.sym) {
    case SDLK_UP:
      return Key::Up;
    case SDLK_DOWN:
      return Key::Down;
    case SDLK_LEFT:
      return Key::Left;
    case SDLK_RIGHT:
      return Key::Right;
    case SDLK_TAB:
      // Shift comes from the modifiers stored in the event, so a Tab handled late still goes the
      // way it was pressed.
      return (key.mod & KMOD_SHIFT) != 0 ? Key::ShiftTab : Key::Tab;
    case SDLK_SPACE:
      return Key::Space;
    case SDLK_RETURN:
    case SDLK_KP_ENTER:
      return Key::Enter;
    case SDLK_ESCAPE:
      return Key::Escape;
    default:
      return std::nullopt;
  }
}

std::optional<InputEvent> FromWindowEvent(const SDL_WindowEvent& window) {
  switch (window.event) {
    // The window system keeps nothing of what we showed; or its pixels
    // changed size (a Wayland output's scale).
    case SDL_WINDOWEVENT_SHOWN:
    case SDL_WINDOWEVENT_EXPOSED:
    // SDL sends RESIZED as well when the change came from outside; that one falls to the default,
    // so a resize asks for one repaint.
    case SDL_WINDOWEVENT_SIZE_CHANGED:
      return Expose{};
    case SDL_WINDOWEVENT_CLOSE:
      return CloseRequest{};
    default:
      return std::nullopt;
  }
}

}  // namespace

std::optional<InputEvent> ToInputEvent(const SDL_Event& event, const Letterbox& layout) {
  switch (event.type) {
    // SDL follows the closing of its last window with SDL_QUIT, so one click can give two close
    // requests.
    case SDL_QUIT:
      return CloseRequest{};
    case SDL_WINDOWEVENT:
      return FromWindowEvent(event.window);
    case SDL_MOUSEMOTION:
      return PointerMove{FormPoint(layout, event.motion.x, event.motion.y)};
    case SDL_MOUSEBUTTONDOWN:
      // A button outside the three, such as a side button, gives no event at all.
      if (const auto button = ToButton(event.button.button)) {
        return PointerDown{FormPoint(layout, event.button.x, event.button.y), *button};
      }
      return std::nullopt;
    case SDL_MOUSEBUTTONUP:
      if (const auto button = ToButton(event.button.button)) {
        return PointerUp{FormPoint(layout, event.button.x, event.button.y), *button};
      }
      return std::nullopt;
    case SDL_KEYDOWN:
      // Auto-repeat included: a held arrow key keeps stepping. But a held
      // Space or Enter runs its command once, as a button pressed once.
      if (const auto key = ToKey(event.key.keysym)) {
        const bool command = *key == Key::Space || *key == Key::Enter;
        if (command && event.key.repeat != 0) return std::nullopt;
        return KeyPress{*key};
      }
      return std::nullopt;
    default:
      return std::nullopt;
  }
}
