#pragma once
// SdlAccess: the SDL back end's side of the screen reader bridge
// (platform/access). It starts the bridge with the first description, gives
// it the window's place on the screen with each one, and turns the bridge's
// wake-ups (an SDL event of its own, pushed from the bridge's thread) into
// the requests they bring.

#include <memory>
#include <optional>

#include <SDL.h>

#include "platform/access/AccessBridge.h"
#include "platform/seam/Backend.h"

class SdlAccess {
 public:
  SdlAccess();
  ~SdlAccess();

  // Whether descriptions are still wanted: until the bridge found no bus.
  bool Wanted() const;
  // `window` is the one shown, with the form's picture at `picture` in it,
  // `halves` half-pixels per pixel of the form. The window is active while it
  // has the keyboard.
  void Describe(const AccessibleTree& tree, SDL_Window* window, TPoint picture, int halves);
  // The request a wake-up brings; nothing for any other event.
  std::optional<InputEvent> Translate(const SDL_Event& event);

 private:
  Uint32 wakeType_;
  bool tried_ = false;
  std::unique_ptr<AccessBridge> bridge_;
};
