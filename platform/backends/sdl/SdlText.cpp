/*
 * Writes each Latin-1 byte as UTF-8, one byte below 0x80, else two: 0xE9 becomes 0xC3 0xA9.
 */
#include "platform/backends/sdl/SdlText.h"

std::string Latin1ToUtf8(const AnsiString& text) {
  std::string utf8;
  utf8.reserve(text.size());
  for (const char c : text) {
    // A signed char from 0x80 up would be negative and pass for ASCII.
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x80) {
      utf8 += c;
    } else {
      utf8 += static_cast<char>(0xC0 | (byte >> 6));
      utf8 += static_cast<char>(0x80 | (byte & 0x3F));
    }
  }
  return utf8;
}
