#pragma once
// Writes pixels as a PNG file, for a person to look at what a test saw.

#include <string>

#include "platform/graphics/Bitmap.h"

// Returns false when the file cannot be written.
bool WritePng(const std::string& path, const PixelView& pixels);
