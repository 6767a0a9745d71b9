/*
 * Wraps the bytes between each pair of start and end symbols in a read-only span, so callers get
 * the built-in files uncopied.
 */
#include "assets/Assets.h"

extern "C" const std::uint8_t zarvento_metronome_bmp[], zarvento_metronome_bmp_end[];
extern "C" const std::uint8_t zarvento_icon_ico[], zarvento_icon_ico_end[];

namespace assets {
std::span<const std::uint8_t> MetronomeBmp() {
  return {zarvento_metronome_bmp, zarvento_metronome_bmp_end};
}
std::span<const std::uint8_t> IconIco() {
  return {zarvento_icon_ico, zarvento_icon_ico_end};
}
}  // namespace assets
