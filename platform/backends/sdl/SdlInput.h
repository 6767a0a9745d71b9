#pragma once
// What an SDL event means to the form: pointer, keys, closing, repainting.
// Everything else (key releases, text, focus, audio devices …) means
// nothing to it. Pointer positions map to the form's pixels through
// `layout`, where the picture is in the window.

#include <optional>

#include <SDL.h>

#include "platform/backends/sdl/Letterbox.h"
#include "platform/seam/Backend.h"

std::optional<InputEvent> ToInputEvent(const SDL_Event& event, const Letterbox& layout);
