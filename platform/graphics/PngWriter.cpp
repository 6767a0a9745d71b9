/*
 * Encodes a pixel view as a complete PNG in memory, then writes it to disk in one go. WritePng has
 * the rows turned into scanlines, wraps those in a zlib stream and puts each piece into a chunk.
 * Two checksums guard different data: the CRC covers a chunk's type and contents, while Adler-32
 * covers the scanlines as they were before wrapping.
 */
#include "platform/graphics/PngWriter.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <fstream>
#include <string_view>
#include <vector>

// 8-bit RGB, no filtering, and the zlib stream made of "stored" (uncompressed)
// deflate blocks: larger files, but no compressor to depend on.

namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr std::array<std::uint32_t, 256> MakeCrcTable() {
  std::array<std::uint32_t, 256> table{};
  for (std::uint32_t n = 0; n < 256; ++n) {
    std::uint32_t c = n;
    // Eight steps, one per bit, lowest bit first, which is why the polynomial is in its reflected
    // form. Entry 1 comes out as 0x77073096.
    for (int k = 0; k < 8; ++k) c = (c & 1) != 0 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    table[n] = c;
  }
  return table;
}
constexpr std::array<std::uint32_t, 256> kCrcTable = MakeCrcTable();

std::uint32_t Crc32(const std::uint8_t* data, std::size_t size) {
  std::uint32_t c = 0xFFFFFFFFu;
  for (std::size_t i = 0; i < size; ++i) c = kCrcTable[(c ^ data[i]) & 0xFF] ^ (c >> 8);
  return c ^ 0xFFFFFFFFu;
}

std::uint32_t Adler32(const Bytes& data) {
  std::uint32_t a = 1;
  std::uint32_t b = 0;
  for (std::uint8_t byte : data) {
    // Reducing at every byte keeps both sums below 65521, so each fits its 16-bit half of the
    // result. The single byte 1 gives a = 2 and b = 2, hence 0x00020002.
    a = (a + byte) % 65521;
    b = (b + a) % 65521;
  }
  return b << 16 | a;
}

void PutU32(Bytes& out, std::uint32_t v) {
  // Highest byte first, as PNG fields and the zlib trailer require: 258 is written as 0, 0, 1, 2.
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(v >> shift));
}

void PutChunk(Bytes& out, std::string_view type, const Bytes& data) {
  PutU32(out, static_cast<std::uint32_t>(data.size()));
  const std::size_t typeAt = out.size();
  out.insert(out.end(), type.begin(), type.end());
  out.insert(out.end(), data.begin(), data.end());
  PutU32(out, Crc32(out.data() + typeAt, out.size() - typeAt));
}

Bytes Scanlines(const PixelView& pixels) {
  Bytes raw;
  raw.reserve(static_cast<std::size_t>(pixels.height) * (1 + 3 * pixels.width));
  for (int y = 0; y < pixels.height; ++y) {
    raw.push_back(0);  // filter type: none
    for (int x = 0; x < pixels.width; ++x) {
      const Pixel p = pixels.At(x, y);
      raw.push_back(static_cast<std::uint8_t>(RedOf(p)));
      raw.push_back(static_cast<std::uint8_t>(GreenOf(p)));
      raw.push_back(static_cast<std::uint8_t>(BlueOf(p)));
    }
  }
  return raw;
}

Bytes StoredZlib(const Bytes& raw) {
  // A stored block's length field has 16 bits. 70000 bytes therefore become a block of 65535 and a
  // final one of 4465.
  constexpr std::size_t kMaxBlock = 65535;
  Bytes out = {0x78, 0x01};  // deflate, 32K window, no dictionary
  std::size_t at = 0;
  // The test comes last so that even empty input produces one block marked final, which a deflate
  // stream cannot do without.
  do {
    const std::size_t size = std::min(kMaxBlock, raw.size() - at);
    const bool last = at + size == raw.size();
    const auto len = static_cast<std::uint16_t>(size);
    const auto nlen = static_cast<std::uint16_t>(~len);
    // Stored blocks end on a byte boundary, so the next header takes a whole byte, with the final
    // flag in bit 0. The length and its complement go low byte first, unlike the numbers PutU32
    // writes.
    out.insert(out.end(), {static_cast<std::uint8_t>(last ? 1 : 0), static_cast<std::uint8_t>(len),
                           static_cast<std::uint8_t>(len >> 8), static_cast<std::uint8_t>(nlen),
                           static_cast<std::uint8_t>(nlen >> 8)});
    out.insert(out.end(), raw.begin() + static_cast<long>(at),
               raw.begin() + static_cast<long>(at + size));
    at += size;
  } while (at < raw.size());
  PutU32(out, Adler32(raw));
  return out;
}

}  // namespace

bool WritePng(const std::string& path, const PixelView& pixels) {
  // PNG does not allow a zero dimension; returning here also leaves an existing file at the path
  // untouched.
  if (pixels.width <= 0 || pixels.height <= 0) return false;
  Bytes png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  Bytes header;
  PutU32(header, static_cast<std::uint32_t>(pixels.width));
  PutU32(header, static_cast<std::uint32_t>(pixels.height));
  header.insert(header.end(), {8, 2, 0, 0, 0});  // 8 bits, RGB, deflate, no filter, no interlace
  PutChunk(png, "IHDR", header);
  PutChunk(png, "IDAT", StoredZlib(Scanlines(pixels)));
  PutChunk(png, "IEND", {});

  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
  // Flushing before the test brings out errors still hidden in the buffer; a failed open shows
  // here too, since the stream stays in its failed state.
  return static_cast<bool>(out.flush());
}
