/*
 * Writes bitmaps with WritePng and takes the files apart with a small decoder of its own, so that
 * a mistake in the writer is not repeated in the check. The bytes go from ReadFile through
 * ReadChunks, which checks the framing, to Unstore, which unwraps the compressed stream into
 * scanlines; these are then compared with the painted pixels. A further case asks ImageMagick for
 * one pixel, and the last one covers the calls that must return false. Paths are built from the
 * name of the running test, so TempFile only works inside one.
 */
#include "platform/graphics/PngWriter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/kit/CaseName.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// The access through at() throws past the end, so a truncated file fails the test instead of being
// read out of bounds. The first byte is widened before the shift because a promoted int would run
// into its sign bit from 0x80 up.
std::uint32_t BigEndian(const Bytes& b, std::size_t at) {
  return static_cast<std::uint32_t>(b.at(at)) << 24 | b.at(at + 1) << 16 | b.at(at + 2) << 8 |
         b.at(at + 3);
}

// Bit by bit, unlike the writer's table.
std::uint32_t SlowCrc32(const std::uint8_t* data, std::size_t size) {
  std::uint32_t crc = 0xFFFFFFFFu;
  for (std::size_t i = 0; i < size; ++i) {
    crc ^= data[i];
    // The term 0u - (crc & 1) is all ones when the low bit is set and zero otherwise, so the
    // polynomial is applied without a branch. It is the reflected form, which is why bits leave at
    // the low end.
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
  }
  return ~crc;
}

struct Chunk {
  std::string type;
  Bytes data;
};

// The chunks of a PNG file, each CRC checked.
std::vector<Chunk> ReadChunks(const Bytes& file) {
  const Bytes signature = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  EXPECT_TRUE(std::equal(signature.begin(), signature.end(), file.begin()));
  std::vector<Chunk> chunks;
  for (std::size_t at = 8; at < file.size();) {
    const std::uint32_t size = BigEndian(file, at);
    const auto begin = file.begin() + static_cast<long>(at);
    // On disk a chunk is four bytes of length, four of type, the data, then four of CRC; the
    // length counts the data alone.
    Chunk chunk{std::string(begin + 4, begin + 8), Bytes(begin + 8, begin + 8 + size)};
    // The CRC covers type and data but not the length field, hence the start at +4 and the size +
    // 4.
    EXPECT_EQ(BigEndian(file, at + 8 + size), SlowCrc32(file.data() + at + 4, size + 4))
        << chunk.type;
    chunks.push_back(std::move(chunk));
    // Twelve bytes are length, type and CRC together, so even a chunk without data moves the loop
    // on.
    at += 12 + size;
  }
  return chunks;
}

// The data of a zlib stream of stored deflate blocks, its Adler-32 checked.
Bytes Unstore(const Bytes& z) {
  EXPECT_EQ(z.at(0), 0x78);
  EXPECT_EQ((z.at(0) * 256 + z.at(1)) % 31, 0);  // the header check bits
  Bytes out;
  std::size_t at = 2;
  for (bool last = false; !last;) {
    last = (z.at(at) & 1) != 0;
    EXPECT_EQ(z.at(at) >> 1, 0) << "not a stored block";
    // Deflate stores its block lengths low byte first, unlike the big-endian numbers of PNG and
    // the Adler-32 below.
    const unsigned len = z.at(at + 1) | z.at(at + 2) << 8;
    const unsigned nlen = z.at(at + 3) | z.at(at + 4) << 8;
    // The second length is the complement of the first, so the two differ in each of their 16
    // bits.
    EXPECT_EQ(len ^ nlen, 0xFFFFu);
    out.insert(out.end(), z.begin() + static_cast<long>(at + 5),
               z.begin() + static_cast<long>(at + 5 + len));
    at += 5 + len;
  }
  std::uint32_t a = 1, b = 0;
  for (std::uint8_t byte : out) {
    // Both sums are reduced at each byte, so neither can overflow 32 bits however long the data
    // is.
    a = (a + byte) % 65521;
    b = (b + a) % 65521;
  }
  EXPECT_EQ(BigEndian(z, at), b << 16 | a);
  // The checksum must be the last four bytes; anything left behind it fails here.
  EXPECT_EQ(at + 4, z.size());
  return out;
}

Bytes ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

// Red follows x, green y and blue their sum, so swapped channels, rows or columns show up. Pixel
// (3, 2) is 0x030205; in the 200 wide bitmap the sum passes 255 and wraps.
TBitmap Gradient(int width, int height) {
  TBitmap bitmap(width, height);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      bitmap.View().At(x, y) =
          static_cast<Pixel>((x & 0xFF) << 16 | (y & 0xFF) << 8 | ((x + y) & 0xFF));
    }
  }
  return bitmap;
}

// A file of the test's own: ctest runs the cases side by side.
std::filesystem::path TempFile(const std::string& suffix) {
  // A parameterised test has slashes in its name, which would otherwise be taken for folders.
  std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
  std::ranges::replace(name, '/', '-');
  return std::filesystem::path(::testing::TempDir()) / ("png-writer-" + name + suffix);
}

struct PngSize {
  const char* what;
  int width;
  int height;
};
void PrintTo(const PngSize& c, std::ostream* os) {
  *os << c.what;
}  // names the ctest case

class PngWriterTest : public ::testing::TestWithParam<PngSize> {
 protected:
  const std::filesystem::path path = TempFile(".png");
};

// Small, and large enough to need several stored blocks.
INSTANTIATE_TEST_SUITE_P(PngWriter, PngWriterTest,
                         ::testing::Values(PngSize{"3x2", 3, 2}, PngSize{"1x1", 1, 1},
                                           PngSize{"200x150, several blocks", 200, 150}),
                         PrintedName());

TEST_P(PngWriterTest, WritesRgbScanlinesThatReadBack) {
  const TSize size{GetParam().width, GetParam().height};
  TBitmap bitmap = Gradient(size.Width, size.Height);
  ASSERT_TRUE(WritePng(path.string(), bitmap.View()));

  const std::vector<Chunk> chunks = ReadChunks(ReadFile(path));
  ASSERT_EQ(chunks.size(), 3u);
  EXPECT_EQ(chunks[0].type, "IHDR");
  EXPECT_EQ(chunks[1].type, "IDAT");
  EXPECT_EQ(chunks[2].type, "IEND");
  const Bytes& header = chunks[0].data;
  ASSERT_EQ(header.size(), 13u);
  EXPECT_EQ(BigEndian(header, 0), static_cast<std::uint32_t>(size.Width));
  EXPECT_EQ(BigEndian(header, 4), static_cast<std::uint32_t>(size.Height));
  // Eight bits per channel, colour type 2 for RGB, and zero for compression, filter and interlace.
  EXPECT_EQ(Bytes(header.begin() + 8, header.end()), (Bytes{8, 2, 0, 0, 0}));

  const Bytes raw = Unstore(chunks[1].data);
  // Each row is a filter byte and three bytes per pixel: 3 × 2 gives 2 × 10 = 20. The 200 × 150
  // case gives 90150, more than the 65535 a single stored block can hold.
  ASSERT_EQ(raw.size(), static_cast<std::size_t>(size.Height) * (1 + 3 * size.Width));
  for (int y = 0; y < size.Height; ++y) {
    const std::size_t row = static_cast<std::size_t>(y) * (1 + 3 * size.Width);
    ASSERT_EQ(raw[row], 0) << "filter of row " << y;
    for (int x = 0; x < size.Width; ++x) {
      const Pixel p = bitmap.At(x, y);
      const std::size_t at = row + 1 + 3 * x;
      ASSERT_EQ(raw[at], RedOf(p));
      ASSERT_EQ(raw[at + 1], GreenOf(p));
      ASSERT_EQ(raw[at + 2], BlueOf(p));
    }
  }
}

// ImageMagick, where the machine has it, reads the same pixels.
TEST_F(PngWriterTest, ImageMagickReadsThePixels) {
  if (std::system("command -v convert >/dev/null 2>&1") != 0) GTEST_SKIP() << "no convert";
  TBitmap bitmap = Gradient(5, 4);
  ASSERT_TRUE(WritePng(path.string(), bitmap.View()));
  const std::string command = "convert '" + path.string() + "' -format '%[hex:p{3,2}]' info:";
  FILE* pipe = popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  char text[64] = {};
  const std::size_t read = std::fread(text, 1, sizeof text - 1, pipe);
  ASSERT_EQ(pclose(pipe), 0);
  char expected[16];
  // Six hex digits in the order red, green, blue, the form in which convert prints the pixel:
  // 030205 here.
  std::snprintf(expected, sizeof expected, "%06X", bitmap.At(3, 2));
  EXPECT_EQ(std::string(text, read), expected);
}

TEST(PngWriter, RefusesEmptyPixelsAndUnwritablePaths) {
  TBitmap bitmap(2, 2);
  EXPECT_FALSE(WritePng(TempFile(".png").string(), TBitmap().View()));
  const std::filesystem::path notAFolder = TempFile(".file");
  // An ordinary file stands where the path needs a folder, so opening fails whatever rights the
  // user has. The temporary stream is closed at the end of the statement, before WritePng runs.
  std::ofstream(notAFolder) << "x";
  EXPECT_FALSE(WritePng((notAFolder / "x.png").string(), bitmap.View()));
}

}  // namespace
