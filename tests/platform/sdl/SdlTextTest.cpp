#include "platform/backends/sdl/SdlText.h"

#include <gtest/gtest.h>

namespace {

TEST(SdlTextTest, Latin1BecomesUtf8) {
  const struct {
    AnsiString latin1;
    std::string utf8;
  } cases[] = {
      {"", ""},
      {"Zarvento 1.0", "Zarvento 1.0"},
      {"\x7F", "\x7F"},                                    // the last single byte
      {"\x80", "\xC2\x80"},                                // the first of two
      {"Tempo \xE9l\xE8ve", "Tempo \xC3\xA9l\xC3\xA8ve"},  // é, è
      {"\xFF", "\xC3\xBF"},                                // ÿ, the last
      {std::string("a\0b", 3), std::string("a\0b", 3)},
  };
  for (const auto& c : cases) EXPECT_EQ(Latin1ToUtf8(c.latin1), c.utf8) << c.latin1;
}

}  // namespace
