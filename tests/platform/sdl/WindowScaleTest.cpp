/*
 * Checks how the window's scale is chosen and how the window is then sized and placed. ChooseScale
 * goes through several settings by rank, XftDpi picks one of these out of the X resource text,
 * ScreenFit lowers a scale until the window fits, and PlaceOnScreen finds its corner. They are
 * called with plain values, so the tables need neither a display nor environment variables.
 */
#include "platform/backends/sdl/WindowScale.h"

#include <gtest/gtest.h>

#include <vector>

#include "src/Zarvento.h"

namespace {

struct Case {
  const char* what;
  // The row that fills this by position relies on the order of the members: own, GDK, Qt, Xft,
  // display. The designated initialisers have to keep to the same order.
  ScaleSources sources;
  // A multiple of 0.5, so that doubling it gives the exact count of halves.
  double scale;
};

// Resolutions are divided by 96 and then rounded to the nearest half, ties going down. So 220.5 is
// 2.297, or 4.59 halves, which becomes 5 and means 2.5; 120 is 1.25, or 2.5 halves, which becomes
// 2 and means 1.
TEST(WindowScaleTest, FirstSettingThatMakesSenseWins) {
  const std::vector<Case> cases{
      {"nothing set", {}, 1},
      {"our own", {.ownScale = "2"}, 2},
      {"our own, over everything", {"1", "2", "2", 192, 192}, 1},
      {"our own, largest", {.ownScale = "8"}, 8},
      {"GDK", {.gdkScale = "2"}, 2},
      {"GDK is whole, rounded down", {.gdkScale = "2.9"}, 2},
      {"GDK over Qt and the display", {.gdkScale = "3", .qtScaleFactor = "2", .xftDpi = 96}, 3},
      {"Qt to the nearest half", {.qtScaleFactor = "2.6"}, 2.5},
      {"Qt, a tie rounded down", {.qtScaleFactor = "2.75"}, 2.5},
      {"Qt 1.5", {.qtScaleFactor = "1.5", .xftDpi = 192}, 1.5},
      {"Qt 1.25 rounds down", {.qtScaleFactor = "1.25"}, 1},
      {"Qt 1.3 rounds up", {.qtScaleFactor = "1.3"}, 1.5},
      {"Qt below 1", {.qtScaleFactor = "0.8"}, 1},
      {"Xft.dpi", {.xftDpi = 192}, 2},
      {"Xft.dpi as some desktops write 192", {.xftDpi = 191.6}, 2},
      {"Xft.dpi just short of 2", {.xftDpi = 190}, 2},
      {"Xft.dpi 1.5 times", {.xftDpi = 144}, 1.5},
      {"Xft.dpi 1.25 times", {.xftDpi = 120}, 1},
      {"Xft.dpi a little above 96", {.xftDpi = 110}, 1},
      {"Xft.dpi 3 times", {.xftDpi = 288}, 3},
      {"Xft.dpi over the display's", {.xftDpi = 96, .displayDpi = 200}, 1},
      {"Xft.dpi below 96", {.xftDpi = 72, .displayDpi = 200}, 1},
      {"the display's", {.displayDpi = 220.5}, 2.5},
      {"the display's, nearer 2", {.displayDpi = 210}, 2},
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
    EXPECT_EQ(choice.scale.halves, int(2 * c.scale)) << c.what;
    // Senseless values from the other sources are passed over in silence; a complaint is kept for
    // the program's own setting.
    EXPECT_FALSE(choice.complaint) << c.what;
  }
}

TEST(WindowScaleTest, OurOwnSettingMustBeAWholeNumberInRange) {
  // The complaint expected below begins with the program's name, so the program is described
  // before a scale is chosen.
  DescribeProgram(kZarvento);
  for (const char* bad : {"0", "1.5", "9", "-1", "big", ""}) {
    // The GDK value differs from the default of 1, so getting 2 proves that the search went on to
    // the next source.
    const ScaleChoice choice = ChooseScale({.ownScale = bad, .gdkScale = "2"});
    EXPECT_EQ(choice.scale, Scale::Whole(2)) << bad;  // passed over
    // Stops the test here if there is no complaint, as the next line dereferences it.
    ASSERT_TRUE(choice.complaint) << bad;
    EXPECT_EQ(*choice.complaint,
              "ZARVENTO_SCALE=" + std::string(bad) + " is not a whole number from 1 to 8; ignored");
  }
}

// The name has to start its line and be followed at once by the colon, which rules out both longer
// names in the table. A value that is no number, or is zero, counts as not set.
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

// The frame is reckoned as 16 pixels across and 48 down. With 1040 rows, scale 3 needs 1020 + 48 =
// 1068 and fails, while 2.5 needs 850 + 48 = 898 and fits. The result does not go below 1, even
// where that is too large.
TEST(WindowScaleTest, ScaleFitsTheWorkAreaWithTheFrame) {
  const TSize form{155, 340};
  const struct {
    const char* what;
    double wanted;
    TSize area;
    double fitted;
  } cases[] = {
      {"room enough", 2, {1920, 1080}, 2},
      // 3 × 340 + 48 = 1068 fits a 1080 high screen; 3.5 × 340 does not.
      {"Xft.dpi 960 on a full HD screen", kMaxScale, {1920, 1080}, 3},
      {"a panel takes 40 pixels", kMaxScale, {1920, 1040}, 2.5},
      {"1.5 does not fit, 1 does", 1.5, {400, 500}, 1},
      {"exactly fits", 2, {310 + 16, 680 + 48}, 2},
      {"one pixel short", 2, {310 + 16, 680 + 47}, 1.5},
      {"a screen too small for scale 1", 2, {100, 100}, 1},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ScreenFit(Scale{int(2 * c.wanted)}, form, c.area).halves, int(2 * c.fitted))
        << c.what;
  }
}

// The form's position is multiplied by the scale, then pulled back so that window and frame end
// inside the area: 768 - 680 - 48 = 40. The area's left and top edges win over that, so a window
// too large for the screen still shows its top-left corner.
TEST(WindowScaleTest, WindowIsPlacedOnTheScreen) {
  const TPoint form{241, 234};
  const struct {
    const char* what;
    int scale;
    TSize window;
    TRect area;
    TPoint at;
  } cases[] = {
      {"where the form says", 1, {155, 340}, {0, 0, 1024, 768}, {241, 234}},
      {"scaled", 2, {310, 680}, {0, 0, 1600, 1200}, {482, 468}},
      // Twice as far down would put most of it below a 1024 × 768 screen.
      {"scaled, pulled up onto the screen", 2, {310, 680}, {0, 0, 1024, 768}, {482, 40}},
      {"scale 3 on full HD", 3, {465, 1020}, {0, 0, 1920, 1080}, {723, 12}},
      {"a panel on the left", 1, {155, 340}, {300, 0, 1280, 1024}, {300, 234}},
      {"a second screen's work area", 1, {155, 340}, {1920, 0, 3840, 1080}, {1920, 234}},
      {"larger than the screen: its top-left shows", 1, {155, 340}, {0, 0, 100, 100}, {0, 0}},
  };
  for (const auto& c : cases) {
    const TPoint at = PlaceOnScreen(form, Scale::Whole(c.scale), c.window, c.area);
    EXPECT_EQ(at.X, c.at.X) << c.what;
    EXPECT_EQ(at.Y, c.at.Y) << c.what;
  }
}

}  // namespace
