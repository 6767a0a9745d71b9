/*
 * Ties the screen reader bridge to SDL's event queue. The first description starts the bridge and
 * later ones are published to it; each wake-up event it pushes is traded for one queued request.
 */
#include "platform/backends/sdl/SdlAccess.h"

SdlAccess::SdlAccess() : wakeType_(SDL_RegisterEvents(1)) {}

SdlAccess::~SdlAccess() = default;

bool SdlAccess::Wanted() const {
  // SDL_RegisterEvents gives this value when no event type is left; without a type of its own the
  // bridge could not wake the loop.
  if (wakeType_ == static_cast<Uint32>(-1)) return false;
  return !tried_ || (bridge_ && bridge_->Running());
}

void SdlAccess::Describe(const AccessibleTree& described, SDL_Window* window, TPoint picture,
                         int halves) {
  TPoint origin = picture;
  AccessibleTree tree = described;
  if (window != nullptr) {
    TPoint place;
    SDL_GetWindowPosition(window, &place.X, &place.Y);
    origin = {origin.X + place.X, origin.Y + place.Y};
    tree.window.focused = (SDL_GetWindowFlags(window) & SDL_WINDOW_INPUT_FOCUS) != 0;
  }
  if (tried_) {
    if (bridge_) bridge_->Publish(tree, origin, halves);
    return;
  }
  // Set before the start, whatever comes of it: a bridge that did not start is not tried again.
  tried_ = true;
  // SDL_PushEvent may be called from any thread, and wakes the loop's wait.
  const Uint32 type = wakeType_;
  bridge_ = AccessBridge::Start(
      [type] {
        SDL_Event wake{};
        wake.type = type;
        SDL_PushEvent(&wake);
      },
      tree, origin, halves);
}

std::optional<InputEvent> SdlAccess::Translate(const SDL_Event& event) {
  if (event.type != wakeType_ || !bridge_) return std::nullopt;
  // One wake-up for each request queued.
  if (std::optional<AccessRequest> request = bridge_->TakeRequest()) return *request;
  return std::nullopt;
}
