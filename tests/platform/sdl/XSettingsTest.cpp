/*
 * Builds the binary block in which desktop settings are published and checks that XSettingsString
 * finds one string in it. Settings appends entries to a buffer and counts them, and its Bytes puts
 * the header in front. The tests look a name up among entries of other types and in both byte
 * orders, then damage the data in several ways and expect nothing back.
 */
#include "platform/backends/sdl/XSettings.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

// Builds the bytes a settings manager publishes, in either byte order.
class Settings {
 public:
  explicit Settings(bool bigEndian = false) : big_(bigEndian) {}

  Settings& String(const std::string& name, const std::string& value) {
    Head(1, name);
    Card(static_cast<std::uint32_t>(value.size()), 4);
    Padded(value);
    return *this;
  }
  Settings& Integer(const std::string& name, std::uint32_t value) {
    Head(0, name);
    Card(value, 4);
    return *this;
  }
  // Four 16-bit channels and no length field. A reader has to know this size to step over the
  // entry and reach those after it.
  Settings& Colour(const std::string& name) {
    Head(2, name);
    Card(0xFFFF, 2), Card(0, 2), Card(0, 2), Card(0xFFFF, 2);
    return *this;
  }
  // A negative count means the true one; any other value lets a test claim more entries than it
  // wrote. The header is built in a second object of the same byte order, so the entries stay
  // untouched.
  std::string Bytes(int claimedCount = -1) const {
    Settings head(big_);
    head.out_.push_back(big_ ? '\1' : '\0');
    head.out_.append(3, '\0');
    head.Card(7, 4);  // serial
    head.Card(static_cast<std::uint32_t>(claimedCount < 0 ? count_ : claimedCount), 4);
    return head.out_ + out_;
  }

 private:
  // Type, a filler byte, the name's length and the padded name, then a serial number: the part
  // that each entry begins with, whatever its type.
  void Head(std::uint8_t type, const std::string& name) {
    ++count_;
    out_.push_back(static_cast<char>(type));
    out_.push_back('\0');
    Card(static_cast<std::uint32_t>(name.size()), 2);
    Padded(name);
    Card(3, 4);  // last change
  }
  void Card(std::uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) {
      // The value 400 is 0x190: as four bytes it is 90 01 00 00 in little-endian order and 00 00
      // 01 90 in big-endian.
      const int shift = 8 * (big_ ? bytes - 1 - i : i);
      out_.push_back(static_cast<char>((value >> shift) & 0xFF));
    }
  }
  void Padded(const std::string& text) {
    out_ += text;
    // The outer remainder keeps a length that is already a multiple of four from gaining four more
    // bytes: 5 adds 3, 4 adds none. The length field holds the size without padding.
    out_.append((4 - text.size() % 4) % 4, '\0');
  }

  bool big_;
  int count_ = 0;
  std::string out_;
};

constexpr const char* kName = "Net/SoundThemeName";

TEST(XSettingsTest, FindsTheSoundThemeAmongOtherSettings) {
  const std::string desktop = Settings()
                                  .Integer("Net/DoubleClickTime", 400)
                                  .Colour("Gtk/Color")
                                  .String("Net/ThemeName", "Adwaita")
                                  .String(kName, "ocean")
                                  .String("Net/IconThemeName", "hicolor")
                                  .Bytes();
  EXPECT_EQ(XSettingsString(desktop, kName), "ocean");
  EXPECT_EQ(
      XSettingsString(
          Settings(true).String("Gtk/FontName", "Sans 10").String(kName, "Yaru").Bytes(), kName),
      "Yaru");
  // Lengths that are and are not a multiple of four.
  for (const std::string theme : {"a", "abcd", "abcde", "freedesktop"}) {
    EXPECT_EQ(XSettingsString(Settings().String(kName, theme).Bytes(), kName), theme);
  }
}

TEST(XSettingsTest, NothingWhenMissingOrMalformed) {
  // Ends with the five letters of the value and three filler bytes, so the cut by three below
  // removes just the padding, and even that must count as malformed.
  const std::string whole = Settings().Integer("Net/Other", 1).String(kName, "ocean").Bytes();
  const struct {
    const char* what;
    std::string data;
  } cases[] = {
      {"empty", ""},
      {"no such setting", Settings().String("Net/ThemeName", "Adwaita").Bytes()},
      {"an integer of that name", Settings().Integer(kName, 5).Bytes()},
      {"a longer name", Settings().String("Net/SoundThemeNameX", "ocean").Bytes()},
      {"unknown byte order", std::string(1, '\x02').append(whole, 1)},
      {"cut in the value", whole.substr(0, whole.size() - 3)},
      {"cut in the header", whole.substr(0, 6)},
      {"more settings claimed than there are", Settings().Integer("Net/Other", 1).Bytes(2)},
      {"a string longer than the data",
       [] {
         std::string data = Settings().String(kName, "ocean").Bytes();
         // Past the 12 byte header lie 4 bytes of type and name length, the 18 letters of the name
         // padded to 20, and a 4 byte serial. The byte hit is the length's lowest, so 5 becomes
         // 127. A name of another length would move it.
         data[12 + 4 + 20 + 4] = '\x7f';  // the value's length
         return data;
       }()},
  };
  for (const auto& c : cases) EXPECT_EQ(XSettingsString(c.data, kName), std::nullopt) << c.what;
}

}  // namespace
