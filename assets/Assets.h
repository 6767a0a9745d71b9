#pragma once
// The files built into the program.

#include <cstdint>
#include <span>

namespace assets {
// The metronome picture: 154 x 277, 24-bit uncompressed BMP.
std::span<const std::uint8_t> MetronomeBmp();
// The application icon: 32 x 32, 16 colours, ICO.
std::span<const std::uint8_t> IconIco();
}  // namespace assets
