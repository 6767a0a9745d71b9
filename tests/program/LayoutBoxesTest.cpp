// Every auto-sized label, given its stored caption, takes the box the stored
// layout gives it: the stand-in fonts measure as the named ones did.

#include "tests/kit/CaseName.h"
#include "tests/program/ProgramFixture.h"

namespace {

struct StoredBox {
  TLabel* TForm1::*label;
  const char* caption;
  TRect box;  // left, top, right, bottom in the parent, as stored
};
// Names the ctest case: the caption and where it stands ("10" is two labels).
void PrintTo(const StoredBox& b, std::ostream* os) {
  *os << '"' << b.caption << "\" at " << b.box.Left << ", " << b.box.Top;
}

class LayoutBoxes : public Zarvento, public testing::WithParamInterface<StoredBox> {};

TEST_P(LayoutBoxes, AutoSizeGivesTheStoredBoxWithinAPixel) {
  // The clock as it shows from the first minute on.
  for (TLabel* clock : {Form1->Label2, Form1->Label3, Form1->Label7, Form1->Label8}) {
    clock->Visible = true;
  }
  TLabel* label = Form1->*GetParam().label;
  label->Caption = GetParam().caption;
  const TRect wanted = GetParam().box;
  const TRect got = label->BoundsRect();
  EXPECT_NEAR(got.Left, wanted.Left, 1) << label->Name;
  EXPECT_NEAR(got.Top, wanted.Top, 1) << label->Name;
  EXPECT_NEAR(got.Right, wanted.Right, 1) << label->Name;
  EXPECT_NEAR(got.Bottom, wanted.Bottom, 1) << label->Name;
  EXPECT_NEAR(got.Width(), wanted.Width(), 1) << label->Name;
  EXPECT_NEAR(got.Height(), wanted.Height(), 1) << label->Name;
}

// Labels aligned to an edge of their parent keep the other dimension: the
// minutes count (right) its height, the beep switch (left) its height, the
// footer (bottom) its width.
INSTANTIATE_TEST_SUITE_P(
    Unit1, LayoutBoxes,
    testing::Values(StoredBox{&TForm1::Label1, "START", TRect::FromBounds(12, 5, 54, 19)},
                    StoredBox{&TForm1::Label4, "STOP", TRect::FromBounds(16, 28, 44, 19)},
                    StoredBox{&TForm1::Label7, "10", TRect::FromBounds(73, 0, 38, 52)},
                    StoredBox{&TForm1::Label2, "10", TRect::FromBounds(111, 30, 12, 17)},
                    StoredBox{&TForm1::Label8, "sec(s)", TRect::FromBounds(125, 32, 28, 13)},
                    StoredBox{&TForm1::Label9, " [Bip] ", TRect::FromBounds(1, 1, 27, 14)},
                    StoredBox{&TForm1::Label5, "Zarvento - keep the beat",
                              TRect::FromBounds(0, 52, 155, 8)}),
    PrintedName());

}  // namespace
