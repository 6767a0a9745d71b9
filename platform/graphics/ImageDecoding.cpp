/*
 * Turns the bytes of a BMP or icon file into pixels in memory, throwing EInvalidGraphic with the
 * format's name when the input is malformed or of an unsupported kind. Both decoders read through
 * Bytes, a bounds-checked view that can be narrowed to a header, a palette or a single row, so an
 * offset taken from the file cannot reach outside its part. Each checks the headers first, then
 * cuts out the pixel data, and allocates the image only once the data is known to be there. Rows
 * are then copied so that row 0 of the result is the top one.
 */
#include "platform/graphics/ImageDecoding.h"

#include <string>

namespace {

// Little-endian fields of a byte range; every read is bounds-checked, with
// offsets in 64 bits so that no sum of file values can wrap.
class Bytes {
 public:
  // Neither the data nor the format name is copied, so both must outlive this object and the parts
  // cut from it.
  Bytes(std::span<const std::uint8_t> data, const char* format) : data_(data), format_(format) {}

  std::uint64_t Size() const { return data_.size(); }
  std::uint8_t U8(std::uint64_t at) const { return data_[Check(at, 1)]; }
  std::uint16_t U16(std::uint64_t at) const {
    const std::size_t i = Check(at, 2);
    return static_cast<std::uint16_t>(data_[i] | data_[i + 1] << 8);
  }
  std::uint32_t U32(std::uint64_t at) const {
    const std::size_t i = Check(at, 4);
    // Each byte is widened before its shift; as a plain int, a top byte of 0x80 or more shifted by
    // 24 would not fit.
    return static_cast<std::uint32_t>(data_[i]) | static_cast<std::uint32_t>(data_[i + 1]) << 8 |
           static_cast<std::uint32_t>(data_[i + 2]) << 16 |
           static_cast<std::uint32_t>(data_[i + 3]) << 24;
  }
  std::int32_t I32(std::uint64_t at) const { return static_cast<std::int32_t>(U32(at)); }
  // The part [at, at + size), which must lie inside.
  Bytes Part(std::uint64_t at, std::uint64_t size, const char* what) const {
    // The offset is compared first, so that Size() - at cannot wrap below zero.
    Require(at <= Size() && size <= Size() - at, what);
    return Bytes(data_.subspan(at, size), format_);
  }

  void Require(bool condition, const std::string& what) const {
    if (!condition) throw EInvalidGraphic(std::string(format_) + ": " + what);
  }

 private:
  std::size_t Check(std::uint64_t at, std::uint64_t size) const {
    Require(at <= Size() && size <= Size() - at, "truncated data");
    return static_cast<std::size_t>(at);
  }

  std::span<const std::uint8_t> data_;
  const char* format_;
};

constexpr std::uint32_t kBiRgb = 0;

// Width and height of a DIB, checked against kMaxImageSide; `height` keeps
// its sign (negative: rows top to bottom).
struct DibSize {
  int width;
  int height;
};

DibSize ReadDibSize(const Bytes& dib) {
  // Held in 64 bits so that negating the lowest 32-bit height does not overflow.
  const std::int64_t width = dib.I32(4);
  const std::int64_t height = dib.I32(8);
  dib.Require(width > 0 && height != 0, "zero or negative width, or zero height");
  dib.Require(width <= kMaxImageSide && (height < 0 ? -height : height) <= kMaxImageSide,
              "image larger than " + std::to_string(kMaxImageSide) + " pixels a side");
  return {static_cast<int>(width), static_cast<int>(height)};
}

// Bytes of one row of `width` pixels of `bits` each, padded to 4 bytes.
std::uint64_t RowBytes(int width, int bits) {
  // For example, 5 pixels of 24 bits are 120 bits: (120 + 31) / 32 = 4 units of 4 bytes, so 16
  // bytes for 15 of data.
  return (static_cast<std::uint64_t>(width) * bits + 31) / 32 * 4;
}

// Also serves for palette entries and 32-bit pixels, whose fourth byte it leaves unread.
Pixel BgrAt(const Bytes& row, std::uint64_t at) {
  return static_cast<Pixel>(row.U8(at + 2)) << 16 | static_cast<Pixel>(row.U8(at + 1)) << 8 |
         row.U8(at);
}

}  // namespace

TBitmap DecodeBmp(std::span<const std::uint8_t> file) {
  const Bytes bmp(file, "BMP");
  constexpr std::uint64_t kFileHeader = 14;
  // 18 bytes reach to the end of the info header's size field, the last one read before that
  // header is cut out.
  bmp.Require(bmp.Size() >= kFileHeader + 4, "truncated header");
  bmp.Require(bmp.U8(0) == 'B' && bmp.U8(1) == 'M', "not a BMP file (no \"BM\" signature)");
  const std::uint32_t pixelOffset = bmp.U32(10);
  const std::uint32_t headerSize = bmp.U32(kFileHeader);
  bmp.Require(headerSize == 40 || headerSize == 108 || headerSize == 124,
              "unsupported info header size " + std::to_string(headerSize));
  const Bytes dib = bmp.Part(kFileHeader, headerSize, "truncated info header");

  const DibSize size = ReadDibSize(dib);
  dib.Require(dib.U16(12) == 1, "plane count is not 1");
  const std::uint16_t bits = dib.U16(14);
  dib.Require(bits == 24, std::to_string(bits) + "-bit pixels (only 24-bit is supported)");
  dib.Require(dib.U32(16) == kBiRgb, "compressed pixels (only uncompressed is supported)");

  const bool topDown = size.height < 0;
  const int height = topDown ? -size.height : size.height;
  const std::uint64_t rowBytes = RowBytes(size.width, 24);
  bmp.Require(pixelOffset >= kFileHeader + headerSize, "pixel data overlaps the headers");
  const Bytes pixels = bmp.Part(pixelOffset, rowBytes * height, "truncated pixel data");

  TBitmap bitmap(size.width, height);
  const PixelView view = bitmap.View();
  for (int y = 0; y < height; ++y) {
    // In a bottom-up file of height 3, y = 0 takes stored row 2 and y = 2 takes stored row 0.
    const Bytes row = pixels.Part(rowBytes * (topDown ? y : height - 1 - y), rowBytes, "row");
    for (int x = 0; x < size.width; ++x) view.At(x, y) = BgrAt(row, 3ull * x);
  }
  return bitmap;
}

IconImage DecodeIco(std::span<const std::uint8_t> file) {
  const Bytes ico(file, "ICO");
  ico.Require(ico.Size() >= 6, "truncated header");
  ico.Require(ico.U16(0) == 0 && ico.U16(2) == 1, "not an icon file");
  const std::uint16_t count = ico.U16(4);
  ico.Require(count > 0, "no images");
  ico.Require(ico.Size() >= 6 + 16ull * count, "truncated directory");
  // Only the first directory entry is used, whatever the count: its data size is at byte 14 of the
  // file and its offset at byte 18.
  const Bytes image = ico.Part(ico.U32(6 + 12), ico.U32(6 + 8), "image outside the file");

  // Tested before the header size, which would otherwise reject a PNG with a less helpful message.
  ico.Require(!(image.Size() >= 4 && image.U32(0) == 0x474E5089),
              "PNG-compressed images are not supported");
  const std::uint32_t headerSize = image.U32(0);
  ico.Require(headerSize == 40, "unsupported DIB header size " + std::to_string(headerSize));
  const Bytes dib = image.Part(0, headerSize, "truncated DIB header");
  const DibSize size = ReadDibSize(dib);
  // The height covers the colour image and the AND mask below it.
  ico.Require(size.height > 0 && size.height % 2 == 0, "DIB height is not twice the icon's");
  const int width = size.width;
  const int height = size.height / 2;
  ico.Require(dib.U16(12) == 1, "plane count is not 1");
  const std::uint16_t bits = dib.U16(14);
  ico.Require(bits == 4 || bits == 8 || bits == 24 || bits == 32,
              "unsupported colour depth " + std::to_string(bits));
  ico.Require(dib.U32(16) == kBiRgb, "compressed pixels");

  std::uint32_t paletteSize = 0;
  if (bits <= 8) {
    const std::uint32_t used = dib.U32(32);
    // Zero stands for a full palette: 16 entries at 4 bits, 256 at 8.
    paletteSize = used == 0 ? 1u << bits : used;
    ico.Require(paletteSize <= 1u << bits, "palette larger than the colour depth allows");
  }
  // At 24 and 32 bits this part is empty and the colour data starts right after the header.
  const Bytes palette = image.Part(headerSize, 4ull * paletteSize, "truncated palette");
  const std::uint64_t xorRow = RowBytes(width, bits);
  const std::uint64_t andRow = RowBytes(width, 1);
  const std::uint64_t xorAt = headerSize + 4ull * paletteSize;
  const Bytes xorMask = image.Part(xorAt, xorRow * height, "truncated colour data");
  // The mask is required at every depth, 32-bit images with their own alpha included.
  const Bytes andMask = image.Part(xorAt + xorRow * height, andRow * height, "truncated mask");

  IconImage icon{width, height, std::vector<std::uint32_t>(static_cast<size_t>(width) * height)};
  for (int y = 0; y < height; ++y) {
    const std::uint64_t fromBottom = height - 1 - y;
    const Bytes row = xorMask.Part(xorRow * fromBottom, xorRow, "row");
    const Bytes mask = andMask.Part(andRow * fromBottom, andRow, "mask row");
    for (int x = 0; x < width; ++x) {
      std::uint32_t rgb = 0;
      std::uint32_t alpha = 0xFF;
      if (bits <= 8) {
        // At 4 bits two pixels share a byte, the left one in the high half: x = 4 and x = 5 both
        // read byte 2.
        const std::uint8_t byte = row.U8(static_cast<std::uint64_t>(x) * bits / 8);
        const std::uint32_t index = bits == 8 ? byte : (x % 2 == 0 ? byte >> 4 : byte & 0x0F);
        // A palette may be shorter than the depth allows, so with 10 entries a 4-bit index of 12
        // is refused here.
        ico.Require(index < paletteSize, "colour index outside the palette");
        rgb = BgrAt(palette, 4ull * index);
      } else {
        const std::uint64_t at = static_cast<std::uint64_t>(x) * (bits / 8);
        rgb = BgrAt(row, at);
        if (bits == 32) alpha = row.U8(at + 3);
      }
      // The leftmost pixel is the highest bit: x = 10 reads byte 1 shifted right by 5. A set bit
      // makes the pixel transparent.
      const bool transparent = (mask.U8(x / 8) >> (7 - x % 8) & 1) != 0;
      // The mask overrides any stored alpha, while the colour bits are kept even under a
      // transparent pixel.
      icon.argb[static_cast<size_t>(y) * width + x] = (transparent ? 0 : alpha) << 24 | rgb;
    }
  }
  return icon;
}
