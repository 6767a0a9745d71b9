// With no font at all (fontconfig finds none): the labels keep their stored
// boxes, their text reads in the built-in face, and every command reacts.

#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>

#include "platform/graphics/BuiltInFace.h"
#include "tests/kit/ScopedEnv.h"
#include "tests/program/ProgramFixture.h"

namespace {

// One file a process: ctest runs these cases side by side.
std::string EmptyFontConfig() {
  const std::filesystem::path path = std::filesystem::path(testing::TempDir()) /
                                     ("zarvento-no-fonts-" + std::to_string(getpid()) + ".conf");
  std::ofstream(path) << "<?xml version=\"1.0\"?>\n<fontconfig></fontconfig>\n";
  return path.string();
}

class WithoutFonts : public Zarvento {
 protected:
  void SetUp() override {
    testing::internal::CaptureStderr();
    Zarvento::SetUp();
    said = testing::internal::GetCapturedStderr();
  }

  // Pixels of exactly `color` inside a rectangle of the window.
  int PixelsOf(const TRect& r, TColor color) const {
    int n = 0;
    for (int y = r.Top; y < r.Bottom; ++y) {
      for (int x = r.Left; x < r.Right; ++x) n += session.ColorAt(x, y) == color ? 1 : 0;
    }
    return n;
  }

  // Where a label's caption goes in the window: its cell, placed as the label
  // places it, inside the label.
  static TRect CaptionCell(const TLabel* label) {
    const TSize extent = BuiltInTextExtent(label->Font->Spec(), label->Caption.Get());
    const TRect box = label->FormRect();
    const TPoint at =
        PlaceText({box.Width(), box.Height()}, extent, label->Alignment, label->Layout);
    return TRect::FromBounds(box.Left + at.X, box.Top + at.Y, extent.Width, extent.Height)
        .Intersect(box);
  }

  // The pixels a label's caption takes drawn alone, with nothing cut off.
  static int InkAlone(const TLabel* label) {
    const FontSpec font = label->Font->Spec();
    const TSize extent = BuiltInTextExtent(font, label->Caption.Get());
    TBitmap alone(extent.Width + 2, extent.Height + 2);
    BuiltInTextOut(alone.View(), alone.View().Bounds(), 1, 1, font, label->Caption.Get());
    int n = 0;
    for (int y = 0; y < alone.Height(); ++y) {
      for (int x = 0; x < alone.Width(); ++x) n += alone.At(x, y) == ToPixel(font.Color) ? 1 : 0;
    }
    return n;
  }

  ScopedEnv noFonts{"FONTCONFIG_FILE", EmptyFontConfig()};
  std::string said;  // on standard error at start-up
};

TEST_F(WithoutFonts, LabelsKeepTheirStoredBoxes) {
  EXPECT_EQ(Form1->Label1->BoundsRect(), TRect::FromBounds(12, 5, 54, 19));
  EXPECT_EQ(Form1->Label4->BoundsRect(), TRect::FromBounds(16, 28, 44, 19));
  EXPECT_EQ(Form1->Label9->BoundsRect(), TRect::FromBounds(1, 1, 27, 14));
  EXPECT_EQ(Form1->Label5->BoundsRect(), TRect::FromBounds(0, 52, 155, 8));
  Start();
  session.Advance(milliseconds(59000));
  EXPECT_EQ(Form1->Label2->BoundsRect(), TRect::FromBounds(111, 30, 12, 17));
  EXPECT_EQ(Form1->Label8->BoundsRect(), TRect::FromBounds(125, 32, 28, 13));
  EXPECT_EQ(Form1->Label7->BoundsRect(), TRect::FromBounds(73, 0, 38, 52));
  // One line for each family the window names, none for each caption.
  EXPECT_NE(said.find("\"Arial\""), std::string::npos) << said;
  EXPECT_LE(std::ranges::count(said, '\n'), 4) << said;
}

TEST_F(WithoutFonts, StartStillStartsTheBeatAndEveryCommandReacts) {
  Start();
  session.Advance(milliseconds(600));
  EXPECT_TRUE(ArmRight());
  EXPECT_EQ(session.BeepCount(), 1u);
  session.Advance(milliseconds(1400));
  EXPECT_EQ(Form1->Label2->Caption, "2");

  ToggleBeep();
  EXPECT_EQ(Form1->Label9->Font->Style, TFontStyles{fsStrikeOut});
  const size_t beeps = session.BeepCount();
  session.Advance(milliseconds(1200));
  EXPECT_EQ(session.BeepCount(), beeps);

  TempoUp();
  EXPECT_EQ(Form1->Panel2->Caption, "101");

  Stop();
  EXPECT_FALSE(Form1->Label2->Showing());
  EXPECT_FALSE(Form1->Timer1->Enabled);
}

TEST_F(WithoutFonts, EveryCaptionReadsWhole) {
  Start();
  session.Advance(milliseconds(59000));
  session.SavePng("no-fonts");
  // As many pixels of its colour in its box as the caption takes alone: none
  // cut off by its box or the window's edge, none covered.
  for (const TLabel* label :
       {Form1->Label1, Form1->Label4, Form1->Label9, Form1->Label6, Form1->Label5, Form1->Label7,
        Form1->Label3, Form1->Label2, Form1->Label8}) {
    EXPECT_GT(InkAlone(label), 0) << label->Name;
    EXPECT_EQ(PixelsOf(CaptionCell(label), label->Font->Color), InkAlone(label)) << label->Name;
  }
  EXPECT_GT(PixelsOf(Form1->Panel2->FormRect(), clWindowText), 10);
}

}  // namespace
