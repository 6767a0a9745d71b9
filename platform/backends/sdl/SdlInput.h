#pragma once
// What an SDL event means to the form: pointer, keys, closing, repainting.
// Everything else (key releases, text, focus, audio devices …) means
// nothing to it. Pointer positions are divided by `scale`, the window's
// pixels per pixel of the form.

#include <optional>

#include <SDL.h>

#include "platform/backends/Backend.h"

std::optional<InputEvent> ToInputEvent(const SDL_Event& event, int scale);
