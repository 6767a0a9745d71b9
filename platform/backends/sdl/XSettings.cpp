/*
 * Walks the settings one after another until a string with the wanted name turns up. Reader keeps
 * the position: each read checks what is left and moves on, and the first one that fails ends the
 * search with nothing. The byte order has to be set before any field of several bytes is read.
 */
#include "platform/backends/sdl/XSettings.h"

#include <cstdint>

namespace {

// The settings as laid out: a byte order byte, then 32-bit fields in that
// order, every name and string padded to four bytes.
class Reader {
 public:
  explicit Reader(std::string_view data) : data_(data) {}

  bool Skip(size_t n) {
    // at_ never passes the end, so the subtraction cannot wrap, whereas at_ + n could for a huge
    // n.
    if (n > data_.size() - at_) return false;
    at_ += n;
    return true;
  }
  std::optional<std::uint32_t> Card(size_t bytes) {
    if (bytes > data_.size() - at_) return std::nullopt;
    std::uint32_t value = 0;
    for (size_t i = 0; i < bytes; ++i) {
      // Takes the most significant byte first: little-endian 05 00 00 00 is read from index 3 down
      // to 0 and gives 5.
      const auto byte = static_cast<std::uint8_t>(data_[at_ + (bigEndian_ ? i : bytes - 1 - i)]);
      value = value << 8 | byte;
    }
    at_ += bytes;
    return value;
  }
  // `length` bytes, then the padding to four.
  std::optional<std::string_view> Text(std::uint32_t length) {
    if (length > data_.size() - at_) return std::nullopt;
    const std::string_view text = data_.substr(at_, length);
    at_ += length;
    // A length of 18 skips 2 bytes; the outer % 4 makes a length of 8 skip none instead of 4.
    if (!Skip((4 - length % 4) % 4)) return std::nullopt;
    return text;
  }
  void SetBigEndian(bool big) { bigEndian_ = big; }

 private:
  std::string_view data_;
  size_t at_ = 0;
  bool bigEndian_ = false;
};

enum Type : std::uint32_t { kInteger = 0, kString = 1, kColour = 2 };

}  // namespace

std::optional<std::string> XSettingsString(std::string_view data, std::string_view name) {
  Reader in(data);
  const auto order = in.Card(1);
  if (!order || *order > 1) return std::nullopt;
  in.SetBigEndian(*order == 1);
  std::optional<std::uint32_t> count;
  if (!in.Skip(3) || !in.Card(4) /* serial */ || !(count = in.Card(4))) return std::nullopt;
  // A count too large for the data ends at the first read past its end.
  for (std::uint32_t i = 0; i < *count; ++i) {
    const auto type = in.Card(1);
    std::optional<std::uint32_t> nameLength;
    if (!type || !in.Skip(1) || !(nameLength = in.Card(2))) return std::nullopt;
    const auto settingName = in.Text(*nameLength);
    if (!settingName || !in.Card(4) /* last change */) return std::nullopt;
    switch (*type) {
      case kInteger:
        if (!in.Skip(4)) return std::nullopt;
        break;
      case kString: {
        const auto length = in.Card(4);
        if (!length) return std::nullopt;
        const auto value = in.Text(*length);
        if (!value) return std::nullopt;
        // Copied, as the view points into the caller's buffer, which X11SoundThemeName frees.
        if (*settingName == name) return std::string(*value);
        break;
      }
      case kColour:
        if (!in.Skip(8)) return std::nullopt;
        break;
      default:
        return std::nullopt;  // the size of an unknown type is unknown
    }
  }
  return std::nullopt;
}
