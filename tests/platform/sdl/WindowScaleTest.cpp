#include "platform/backends/sdl/WindowScale.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

struct Case {
  const char* what;
  ScaleSources sources;
  int scale;
};

TEST(WindowScaleTest, FirstSettingThatMakesSenseWins) {
  const std::vector<Case> cases{
      {"nothing set", {}, 1},
      {"our own", {.zarventoScale = "2"}, 2},
      {"our own, over everything", {"1", "2", "2", 192, 192}, 1},
      {"our own, largest", {.zarventoScale = "8"}, 8},
      {"GDK", {.gdkScale = "2"}, 2},
      {"GDK over Qt and the display", {.gdkScale = "3", .qtScaleFactor = "2", .xftDpi = 96}, 3},
      {"Qt, rounded down", {.qtScaleFactor = "2.75"}, 2},
      {"Qt below 2", {.qtScaleFactor = "1.5", .xftDpi = 192}, 1},
      {"Qt below 1", {.qtScaleFactor = "0.8"}, 1},
      {"Xft.dpi", {.xftDpi = 192}, 2},
      {"Xft.dpi as some desktops write 192", {.xftDpi = 191.6}, 2},
      {"Xft.dpi just short of 2", {.xftDpi = 190}, 1},
      {"Xft.dpi 1.5 times", {.xftDpi = 144}, 1},
      {"Xft.dpi 3 times", {.xftDpi = 288}, 3},
      {"Xft.dpi over the display's", {.xftDpi = 96, .displayDpi = 200}, 1},
      {"Xft.dpi below 96", {.xftDpi = 72, .displayDpi = 200}, 1},
      {"the display's", {.displayDpi = 220.5}, 2},
      {"huge", {.gdkScale = "40"}, kMaxScale},
      // Set but meaningless: the next source speaks.
      {"GDK not a number", {.gdkScale = "two", .qtScaleFactor = "2"}, 2},
      {"GDK zero", {.gdkScale = "0", .xftDpi = 192}, 2},
      {"GDK negative", {.gdkScale = "-2"}, 1},
      {"GDK empty", {.gdkScale = "", .qtScaleFactor = "3"}, 3},
      {"Qt trailing text", {.qtScaleFactor = "2x", .xftDpi = 288}, 3},
      {"Qt infinite", {.qtScaleFactor = "inf"}, 1},
      {"GDK with spaces", {.gdkScale = " 2 "}, 2},
  };
  for (const Case& c : cases) {
    const ScaleChoice choice = ChooseScale(c.sources);
    EXPECT_EQ(choice.scale, c.scale) << c.what;
    EXPECT_FALSE(choice.complaint) << c.what;
  }
}

TEST(WindowScaleTest, OurOwnSettingMustBeAWholeNumberInRange) {
  for (const char* bad : {"0", "1.5", "9", "-1", "big", ""}) {
    const ScaleChoice choice = ChooseScale({.zarventoScale = bad, .gdkScale = "2"});
    EXPECT_EQ(choice.scale, 2) << bad;  // passed over
    ASSERT_TRUE(choice.complaint) << bad;
    EXPECT_EQ(*choice.complaint,
              "ZARVENTO_SCALE=" + std::string(bad) + " is not a whole number from 1 to 8; ignored");
  }
}

TEST(WindowScaleTest, XftDpiIsReadFromTheResources) {
  const struct {
    const char* resources;
    std::optional<double> dpi;
  } cases[] = {
      {"Xft.dpi:\t192\n", 192},
      {"Xcursor.size:\t24\nXft.antialias:\t1\nXft.dpi:\t144\nXft.hinting:\t1\n", 144},
      {"Xft.dpi: 96", 96},  // no newline at the end
      {"Xft.dpi:\t120.5\r\n", 120.5},
      {"", std::nullopt},
      {"Xft.antialias:\t1\n", std::nullopt},
      {"Xft.dpi:\n", std::nullopt},
      {"Xft.dpi:\tlots\n", std::nullopt},
      {"Xft.dpi:\t0\n", std::nullopt},
      {"xterm*Xft.dpi:\t192\n", std::nullopt},  // another program's
      {"Xft.dpix:\t192\n", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(XftDpi(c.resources), c.dpi) << c.resources;
}

}  // namespace
