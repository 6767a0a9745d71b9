/*
 * Fills width times height pixels, multiplied as size_t to avoid int overflow.
 */
#include "platform/graphics/Bitmap.h"

TBitmap::TBitmap(int width, int height, Pixel fill)
    : width_(width), height_(height), pixels_(static_cast<size_t>(width) * height, fill) {}
