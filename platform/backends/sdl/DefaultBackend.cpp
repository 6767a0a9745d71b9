/*
 * Makes the SDL back end the one the application gets by default.
 */
#include "platform/app/Application.h"
#include "platform/backends/sdl/SdlBackend.h"

std::unique_ptr<Backend> CreateDefaultBackend() {
  return std::make_unique<SdlBackend>();
}
