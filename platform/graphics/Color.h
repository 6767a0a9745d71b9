#pragma once
// Colours as the program writes them: 00BBGGRR values or named colours.

#include <cstdint>

enum TColor : std::uint32_t {
  clBlack = 0x000000,
  clMaroon = 0x000080,
  clGreen = 0x008000,
  clNavy = 0x800000,
  clGray = 0x808080,
  clSilver = 0xC0C0C0,
  clRed = 0x0000FF,
  clBlue = 0xFF0000,
  clWhite = 0xFFFFFF,
  clMedGray = 0xA4A0A0,
  // System colours, with the fixed values of a light desktop theme.
  clWindowText = 0x000000,
  clBtnFace = 0xF0F0F0,
  clBtnHighlight = 0xFFFFFF,
  clBtnShadow = 0xA0A0A0,
  clBtnText = 0x000000,
  cl3DDkShadow = 0x696969,
  cl3DLight = 0xE3E3E3,
};

// A frame-buffer pixel: 0x00RRGGBB, the layout of SDL's XRGB8888.
using Pixel = std::uint32_t;

// The one conversion between the two layouts.
constexpr Pixel ToPixel(TColor color) {
  const std::uint32_t c = color;
  return ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF);
}
constexpr TColor ToColor(Pixel pixel) {
  return static_cast<TColor>(ToPixel(static_cast<TColor>(pixel)));
}

constexpr int RedOf(Pixel p) {
  return (p >> 16) & 0xFF;
}
constexpr int GreenOf(Pixel p) {
  return (p >> 8) & 0xFF;
}
constexpr int BlueOf(Pixel p) {
  return p & 0xFF;
}
