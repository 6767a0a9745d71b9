/*
 * Builds small BMP and ICO files in memory, decodes them and compares the result with the colours
 * they were made from. The builders lay out headers, palette, pixels and mask byte by byte, and
 * the drawing rule of each image also gives the expected pixels. For the failing cases a valid
 * file is built first, a function then damages it in place, and the decoder must throw
 * EInvalidGraphic with a text that names the right cause. Those functions write to fixed offsets,
 * so they depend on the layout the builders produce.
 */
#include "platform/graphics/ImageDecoding.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <vector>

#include "platform/graphics/Picture.h"
#include "tests/kit/CaseName.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Little-endian: 0x1234 is stored as 34 12, and higher bits of v are dropped. Neither helper grows
// the buffer, so it must already reach past the last byte written.
void PutU16(Bytes& b, std::size_t at, std::uint32_t v) {
  b[at] = static_cast<std::uint8_t>(v);
  b[at + 1] = static_cast<std::uint8_t>(v >> 8);
}
// Signed values are cast by the callers and land in two's complement: -3 becomes FD FF FF FF.
void PutU32(Bytes& b, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// A distinct colour for every pixel, 0x00RRGGBB.
Pixel Sample(int x, int y) {
  // Pixel (1, 1) is 0x302731, with a different value in each channel, so swapped channels show. A
  // column adds 0x200000, so x may go up to 7; at 8 the sum would spill into the top byte, which
  // 24-bit files cannot store.
  return static_cast<Pixel>(0x102030 + 0x200000 * x + 0x000700 * y + x * y);
}

// --- BMP ------------------------------------------------------------------

// A 24-bit BMP of Sample pixels; negative height stores the rows top-down.
Bytes MakeBmp(int width, int height, std::uint32_t infoSize = 40) {
  const int rows = height < 0 ? -height : height;
  // Rows are padded to a multiple of four bytes: 3 pixels take 9 bytes and are stored as 12, 4
  // pixels take 12 and need no padding.
  const std::size_t rowBytes = (3 * width + 3) / 4 * 4;
  const std::size_t offset = 14 + infoSize;
  // The buffer starts as zeros, so fields not written below, such as the compression at offset 30,
  // read as 0.
  Bytes b(offset + rowBytes * rows);
  b[0] = 'B';
  b[1] = 'M';
  PutU32(b, 2, static_cast<std::uint32_t>(b.size()));
  PutU32(b, 10, static_cast<std::uint32_t>(offset));
  PutU32(b, 14, infoSize);
  PutU32(b, 18, static_cast<std::uint32_t>(width));
  PutU32(b, 22, static_cast<std::uint32_t>(height));
  PutU16(b, 26, 1);
  PutU16(b, 28, 24);
  for (int y = 0; y < rows; ++y) {
    // y counts from the top of the image. Bottom-up files store the last row first, so with two
    // rows y = 0 goes into the second stored row.
    const std::size_t row = offset + rowBytes * (height < 0 ? y : rows - 1 - y);
    for (int x = 0; x < width; ++x) {
      const Pixel p = Sample(x, y);
      // BMP stores a pixel as blue, green, red.
      b[row + 3 * x] = static_cast<std::uint8_t>(BlueOf(p));
      b[row + 3 * x + 1] = static_cast<std::uint8_t>(GreenOf(p));
      b[row + 3 * x + 2] = static_cast<std::uint8_t>(RedOf(p));
    }
  }
  return b;
}

// The size is asserted first, so a bitmap of the wrong size is not read outside its bounds. A
// failed ASSERT leaves this helper but not the test that called it.
void ExpectSamples(const TBitmap& bitmap, int width, int height) {
  ASSERT_EQ(bitmap.Width(), width);
  ASSERT_EQ(bitmap.Height(), height);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) EXPECT_EQ(bitmap.At(x, y), Sample(x, y)) << x << "," << y;
  }
}

struct ValidBmp {
  const char* what;
  int width;
  // Negative for a file that stores its rows top-down; the decoded bitmap has the positive height.
  int height;
  std::uint32_t infoSize;
};
void PrintTo(const ValidBmp& c, std::ostream* os) {
  *os << c.what;
}  // names the ctest case

class ValidBmpTest : public ::testing::TestWithParam<ValidBmp> {};

TEST_P(ValidBmpTest, DecodesEveryPixel) {
  const ValidBmp& c = GetParam();
  ExpectSamples(DecodeBmp(MakeBmp(c.width, c.height, c.infoSize)), c.width,
                c.height < 0 ? -c.height : c.height);
}

// The widths cover every possible row padding: none for 4 pixels, one byte for 1 and 5, two for 2,
// three for 3 and 7. The larger info headers move the pixels further back, so a decoder with a
// fixed offset of 54 would fail.
INSTANTIATE_TEST_SUITE_P(Bmp, ValidBmpTest,
                         ::testing::Values(ValidBmp{"bottom-up, padded rows", 3, 2, 40},
                                           ValidBmp{"top-down, padded rows", 5, -3, 40},
                                           ValidBmp{"rows without padding", 4, 3, 40},
                                           ValidBmp{"one pixel", 1, 1, 40},
                                           ValidBmp{"V4 header", 2, 2, 108},
                                           ValidBmp{"V5 header, top-down", 7, -2, 124}),
                         PrintedName());

// Checks the builder as well: if builder and decoder shared the same wrong row order, the
// comparisons above would still pass.
TEST(Bmp, BottomUpStoresTheLowestRowFirst) {
  const Bytes file = MakeBmp(1, 2);
  // The pixels start at 14 + 40 = 54, and red is the third byte of a pixel.
  EXPECT_EQ(file[54 + 2], RedOf(Sample(0, 1)));  // the first stored row is y = 1
  const TBitmap bitmap = DecodeBmp(file);
  EXPECT_EQ(bitmap.At(0, 1), Sample(0, 1));
}

TEST(Bmp, PictureFromBmpHoldsTheDecodedBitmap) {
  const Bytes file = MakeBmp(3, 2);
  const TPicture picture = TPicture::FromBmp(file);
  EXPECT_EQ(picture.Width(), 3);
  EXPECT_EQ(picture.Height(), 2);
  EXPECT_EQ(picture.Bitmap, DecodeBmp(file));
}

// One way to damage a valid file, shared by the BMP and ICO suites. `spoil` changes the bytes in
// place and may shorten them.
struct BadFile {
  const char* what;
  std::function<void(Bytes&)> spoil;
  const char* message;  // part of the error's text
};
void PrintTo(const BadFile& c, std::ostream* os) {
  *os << c.what;
}  // names the ctest case

class BadBmpTest : public ::testing::TestWithParam<BadFile> {};

TEST_P(BadBmpTest, ThrowsInvalidGraphic) {
  // 3 by 2 pixels: 54 bytes of headers and two rows of 12, 78 bytes in all.
  Bytes file = MakeBmp(3, 2);
  GetParam().spoil(file);
  try {
    DecodeBmp(file);
    // Reached when nothing was thrown. An exception of another type is not caught here and fails
    // the test through the framework.
    ADD_FAILURE() << GetParam().what << ": decoded";
  } catch (const EInvalidGraphic& e) {
    EXPECT_THAT(e.what(), ::testing::HasSubstr(GetParam().message)) << GetParam().what;
  }
}

// Offsets used below: 10 pixel offset, 14 info header size, 18 width, 22 height, 26 planes, 28
// bits per pixel, 30 compression. Most cases change one field, so the message shows which check
// caught it. The height 0x80000000 has no positive counterpart in 32 bits and must be refused as
// too large without relying on its negation.
INSTANTIATE_TEST_SUITE_P(
    Bmp, BadBmpTest,
    ::testing::Values(
        BadFile{"empty", [](Bytes& b) { b.clear(); }, "truncated header"},
        BadFile{"truncated file header", [](Bytes& b) { b.resize(10); }, "truncated header"},
        BadFile{"truncated info header", [](Bytes& b) { b.resize(30); }, "truncated info header"},
        BadFile{"bad magic", [](Bytes& b) { b[1] = 'A'; }, "signature"},
        BadFile{"core header", [](Bytes& b) { PutU32(b, 14, 12); }, "info header size"},
        BadFile{"8-bit", [](Bytes& b) { PutU16(b, 28, 8); }, "8-bit"},
        BadFile{"32-bit", [](Bytes& b) { PutU16(b, 28, 32); }, "32-bit"},
        BadFile{"RLE compressed", [](Bytes& b) { PutU32(b, 30, 1); }, "compressed"},
        BadFile{"bit fields", [](Bytes& b) { PutU32(b, 30, 3); }, "compressed"},
        BadFile{"two planes", [](Bytes& b) { PutU16(b, 26, 2); }, "plane"},
        BadFile{"zero width", [](Bytes& b) { PutU32(b, 18, 0); }, "width"},
        BadFile{"negative width", [](Bytes& b) { PutU32(b, 18, static_cast<std::uint32_t>(-3)); },
                "width"},
        BadFile{"zero height", [](Bytes& b) { PutU32(b, 22, 0); }, "height"},
        BadFile{"huge width", [](Bytes& b) { PutU32(b, 18, kMaxImageSide + 1); }, "larger"},
        BadFile{"huge top-down height",
                [](Bytes& b) { PutU32(b, 22, static_cast<std::uint32_t>(-(kMaxImageSide + 1))); },
                "larger"},
        BadFile{"most negative height", [](Bytes& b) { PutU32(b, 22, 0x80000000u); }, "larger"},
        BadFile{"truncated pixel data", [](Bytes& b) { b.pop_back(); }, "truncated pixel data"},
        BadFile{"more rows than data", [](Bytes& b) { PutU32(b, 22, 3); }, "truncated pixel data"},
        BadFile{"offset beyond the file",
                [](Bytes& b) { PutU32(b, 10, static_cast<std::uint32_t>(b.size() + 10)); },
                "truncated pixel data"},
        BadFile{"offset inside the headers", [](Bytes& b) { PutU32(b, 10, 20); }, "overlaps"},
        // 4096 x 4096 pixels need 48 MiB; with this offset a 32-bit sum wraps
        // around to less than the file.
        BadFile{"size overflow",
                [](Bytes& b) {
                  // A side of 4096 has to pass the size limit, since the error expected is about
                  // missing data and not about a picture that is too large.
                  PutU32(b, 18, 4096);
                  PutU32(b, 22, 4096);
                  // The pixels take 12288 * 4096 = 0x03000000 bytes and the offset is 0xFD00003B.
                  // Their sum, 0x10000003B, is 59 when cut to 32 bits, which would seem to fit the
                  // 78-byte file.
                  PutU32(b, 10, 0xFFFFFFFFu - 12288u * 4096u + 60u);
                },
                "truncated pixel data"}),
    PrintedName());

// --- ICO ------------------------------------------------------------------

struct IconSource {
  int width;
  int height;
  int bits;
  std::vector<Pixel> palette;                     // for 4 and 8 bits
  // Called with y counted from the top; the builder turns the rows over. With a palette, the index
  // must lie inside it.
  std::function<std::uint32_t(int, int)> colour;  // palette index, or 0xAARRGGBB
  std::function<bool(int, int)> transparent;      // the AND mask
};

// An ICO file with one bottom-up DIB entry.
Bytes MakeIco(const IconSource& s) {
  // Both row sizes round up to 32 bits: 32 pixels of 4 bits take 16 bytes, and 5 pixels of 8 bits
  // take 8. The mask has one bit per pixel, so 32 pixels take 4 bytes.
  const std::size_t xorRow = (s.width * s.bits + 31) / 32 * 4;
  const std::size_t andRow = (s.width + 31) / 32 * 4;
  // The file header takes 6 bytes and the single directory entry 16.
  const std::size_t dibAt = 6 + 16;
  const std::size_t paletteAt = dibAt + 40;
  const std::size_t xorAt = paletteAt + 4 * s.palette.size();
  const std::size_t andAt = xorAt + xorRow * s.height;
  // For the 32 by 32 icon the palette starts at 62, the colours at 126 and the mask at 638, and
  // the file ends at 766.
  Bytes b(andAt + andRow * s.height);
  PutU16(b, 2, 1);  // type: icon
  PutU16(b, 4, 1);  // one image
  b[6] = static_cast<std::uint8_t>(s.width);
  b[7] = static_cast<std::uint8_t>(s.height);
  PutU16(b, 6 + 4, 1);
  PutU16(b, 6 + 6, static_cast<std::uint32_t>(s.bits));
  PutU32(b, 6 + 8, static_cast<std::uint32_t>(b.size() - dibAt));
  PutU32(b, 6 + 12, static_cast<std::uint32_t>(dibAt));
  PutU32(b, dibAt, 40);
  PutU32(b, dibAt + 4, static_cast<std::uint32_t>(s.width));
  // An icon's DIB counts the colour rows and the mask rows together, so 32 rows are stored as 64.
  PutU32(b, dibAt + 8, static_cast<std::uint32_t>(2 * s.height));
  PutU16(b, dibAt + 12, 1);
  PutU16(b, dibAt + 14, static_cast<std::uint32_t>(s.bits));
  // Zero for 24 and 32 bits, where the palette is empty and the colours follow the header
  // directly.
  PutU32(b, dibAt + 32, static_cast<std::uint32_t>(s.palette.size()));
  for (std::size_t i = 0; i < s.palette.size(); ++i) PutU32(b, paletteAt + 4 * i, s.palette[i]);
  for (int y = 0; y < s.height; ++y) {
    const std::size_t row = xorAt + xorRow * (s.height - 1 - y);
    const std::size_t mask = andAt + andRow * (s.height - 1 - y);
    for (int x = 0; x < s.width; ++x) {
      const std::uint32_t c = s.colour(x, y);
      if (s.bits == 4) {
        // Two pixels share a byte, the left one in the high half: indices 3 and 4 give 0x34. The
        // OR relies on the zeroed buffer and on indices below 16.
        b[row + x / 2] |= static_cast<std::uint8_t>(x % 2 == 0 ? c << 4 : c);
      } else if (s.bits == 8) {
        b[row + x] = static_cast<std::uint8_t>(c);
      } else {
        // Lowest byte first, so blue, green, red and, at 32 bits, alpha. At 24 bits the top byte
        // of the colour is not stored.
        for (int i = 0; i < s.bits / 8; ++i) {
          b[row + x * (s.bits / 8) + i] = static_cast<std::uint8_t>(c >> (8 * i));
        }
      }
      // The leftmost pixel is the highest bit of its byte: x = 10 sets 0x20 in byte 1.
      if (s.transparent(x, y)) b[mask + x / 8] |= static_cast<std::uint8_t>(0x80 >> (x % 8));
    }
  }
  return b;
}

// Values are 0x00RRGGBB; PutU32 stores them as blue, green, red, zero, the order of a DIB palette.
const std::vector<Pixel> kSixteen = {0x000000, 0x800000, 0x008000, 0x808000, 0x000080, 0x800080,
                                     0x008080, 0xC0C0C0, 0x808080, 0xFF0000, 0x00FF00, 0xFFFF00,
                                     0x0000FF, 0xFF00FF, 0x00FFFF, 0xFFFFFF};

// The application icon's shape: 32 x 32, 16 colours, a transparent corner.
IconSource SixteenColourIcon() {
  // Neighbours differ by 1 across and by 3 down, so swapped halves of a byte or misplaced rows
  // change the picture. The transparent corner is in one place only, so a mask that is turned over
  // shows too.
  return {32,
          32,
          4,
          kSixteen,
          [](int x, int y) { return static_cast<std::uint32_t>((x + 3 * y) % 16); },
          [](int x, int y) { return x + y < 12; }};
}

TEST(Ico, DecodesA16ColourIconWithItsMask) {
  const IconSource source = SixteenColourIcon();
  const IconImage icon = DecodeIco(MakeIco(source));
  ASSERT_EQ(icon.width, 32);
  ASSERT_EQ(icon.height, 32);
  ASSERT_EQ(icon.argb.size(), 32u * 32u);
  for (int y = 0; y < 32; ++y) {
    for (int x = 0; x < 32; ++x) {
      const std::uint32_t alpha = source.transparent(x, y) ? 0 : 0xFF000000u;
      // Transparent pixels keep their palette colour and lose only the alpha.
      EXPECT_EQ(icon.argb[y * 32 + x], alpha | kSixteen[source.colour(x, y)]) << x << "," << y;
    }
  }
  EXPECT_EQ(icon.argb[0] >> 24, 0u);  // top-left corner: transparent
  // (0 + 93) % 16 is 13, the palette's 0xFF00FF. With the corner check above, this fixes which way
  // up the image is.
  EXPECT_EQ(icon.argb[31 * 32 + 0], 0xFF000000u | kSixteen[(0 + 3 * 31) % 16]);  // bottom-left
}

TEST(Ico, DecodesOtherDepths) {
  const std::vector<Pixel> grey = {0x000000, 0x404040, 0x808080, 0xFFFFFF};
  // Four colours at 8 bits: the palette may be shorter than 256 entries, and its length comes from
  // the header.
  const IconSource eight{5,
                         3,
                         8,
                         grey,
                         [](int x, int y) { return static_cast<std::uint32_t>((x + y) % 4); },
                         [](int x, int) { return x == 4; }};
  const IconImage a = DecodeIco(MakeIco(eight));
  // Pixel (2, 1) has index 3, white.
  EXPECT_EQ(a.argb[1 * 5 + 2], 0xFF000000u | grey[3]);
  EXPECT_EQ(a.argb[2 * 5 + 4] >> 24, 0u);

  const IconSource rgb{
      3, 2, 24, {}, [](int x, int y) { return Sample(x, y); }, [](int, int) { return false; }};
  const IconImage b = DecodeIco(MakeIco(rgb));
  // The file holds no alpha at 24 bits, so an unmasked pixel comes out fully opaque. Three pixels
  // take 9 bytes, so the second row is found only if the padding is skipped.
  EXPECT_EQ(b.argb[1 * 3 + 2], 0xFF000000u | Sample(2, 1));

  // 32 bits carry their own alpha; the mask still hides a pixel.
  const IconSource argb{2,
                        2,
                        32,
                        {},
                        [](int x, int y) { return 0x40000000u * (x + 1) | Sample(x, y); },
                        [](int x, int y) { return x == 1 && y == 1; }};
  const IconImage c = DecodeIco(MakeIco(argb));
  // Alpha comes from the file: 0x40 in column 0 and 0x80 in column 1, neither raised to 0xFF.
  EXPECT_EQ(c.argb[0], 0x40000000u | Sample(0, 0));
  EXPECT_EQ(c.argb[1], 0x80000000u | Sample(1, 0));
  // Pixel (1, 1) has alpha 0x80 in its data, but the mask sets it to 0.
  EXPECT_EQ(c.argb[3] >> 24, 0u);
}

class BadIcoTest : public ::testing::TestWithParam<BadFile> {};

TEST_P(BadIcoTest, ThrowsInvalidGraphic) {
  // The valid file is 766 bytes long, 744 of them the DIB.
  Bytes file = MakeIco(SixteenColourIcon());
  GetParam().spoil(file);
  try {
    DecodeIco(file);
    ADD_FAILURE() << GetParam().what << ": decoded";
  } catch (const EInvalidGraphic& e) {
    EXPECT_THAT(e.what(), ::testing::HasSubstr(GetParam().message)) << GetParam().what;
  }
}

constexpr std::size_t kDib = 22;  // where MakeIco puts the DIB

// In the directory entry, 6 + 8 is the image's size and 6 + 12 its offset; the kDib offsets are
// fields of the DIB header. An offset of 0xFFFFFFF0 plus 744 bytes is 728 when cut to 32 bits, so
// that range check must not wrap. Cutting the file by a byte makes the 744-byte entry reach
// outside it, while shortening the entry to 743 leaves the file whole and gets as far as the mask
// check. The size 40 + 64 + 100 covers header and palette but only 100 of the 512 colour bytes.
INSTANTIATE_TEST_SUITE_P(
    Ico, BadIcoTest,
    ::testing::Values(
        BadFile{"empty", [](Bytes& b) { b.clear(); }, "truncated header"},
        BadFile{"a cursor", [](Bytes& b) { PutU16(b, 2, 2); }, "not an icon"},
        BadFile{"no images", [](Bytes& b) { PutU16(b, 4, 0); }, "no images"},
        BadFile{"truncated directory", [](Bytes& b) { PutU16(b, 4, 500); }, "truncated directory"},
        BadFile{"image beyond the file", [](Bytes& b) { PutU32(b, 6 + 12, 0xFFFFFFF0u); },
                "outside the file"},
        BadFile{"image size beyond the file", [](Bytes& b) { PutU32(b, 6 + 8, 0x7FFFFFFFu); },
                "outside the file"},
        BadFile{"PNG entry",
                [](Bytes& b) {
                  // The eight-byte PNG signature replaces the start of the DIB header. The
                  // directory stays valid, so the decoder gets as far as the image data and must
                  // name the format instead of reporting a strange header size.
                  const std::uint8_t png[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
                  std::copy(std::begin(png), std::end(png), b.begin() + kDib);
                },
                "PNG"},
        BadFile{"core DIB header", [](Bytes& b) { PutU32(b, kDib, 12); }, "header size"},
        BadFile{"height not doubled", [](Bytes& b) { PutU32(b, kDib + 8, 33); }, "twice"},
        BadFile{"top-down DIB",
                [](Bytes& b) { PutU32(b, kDib + 8, static_cast<std::uint32_t>(-64)); }, "twice"},
        BadFile{"zero width", [](Bytes& b) { PutU32(b, kDib + 4, 0); }, "width"},
        BadFile{"huge width", [](Bytes& b) { PutU32(b, kDib + 4, 100000); }, "larger"},
        BadFile{"1-bit", [](Bytes& b) { PutU16(b, kDib + 14, 1); }, "colour depth"},
        BadFile{"16-bit", [](Bytes& b) { PutU16(b, kDib + 14, 16); }, "colour depth"},
        BadFile{"compressed", [](Bytes& b) { PutU32(b, kDib + 16, 2); }, "compressed"},
        BadFile{"palette too large", [](Bytes& b) { PutU32(b, kDib + 32, 17); }, "palette"},
        BadFile{"index outside the palette", [](Bytes& b) { PutU32(b, kDib + 32, 2); },
                "outside the palette"},
        BadFile{"truncated mask", [](Bytes& b) { b.resize(b.size() - 1); }, "outside the file"},
        BadFile{"entry shorter than its data",
                [](Bytes& b) { PutU32(b, 6 + 8, static_cast<std::uint32_t>(b.size() - kDib - 1)); },
                "truncated mask"},
        BadFile{"colour data cut short", [](Bytes& b) { PutU32(b, 6 + 8, 40 + 64 + 100); },
                "truncated colour data"}),
    PrintedName());

}  // namespace
