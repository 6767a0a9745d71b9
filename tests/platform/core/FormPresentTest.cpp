// What the form hands the back end after a repaint: the part that came out
// different, not all that was repainted (a beat repaints the pendulum's whole
// picture and changes the arm), and the whole window after an expose.

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "platform/Platform.h"
#include "tests/kit/HeadlessSession.h"

namespace {

// A 100 x 80 white form built by hand.
class TTestForm : public TForm {};
void LoadStoredLayout(TTestForm& form) {
  form.SetClientSize(100, 80);
  form.Color = clWhite;
}

// Notes the part of each frame it is given.
class RecordingBackend : public HeadlessBackend {
 public:
  void Present(const PixelView& frame, const TRect& dirty, std::optional<TimePoint> due) override {
    given.push_back(dirty);
    HeadlessBackend::Present(frame, dirty, due);
  }
  std::vector<TRect> given;
};

class FormPresent : public testing::Test {
 protected:
  void SetUp() override {
    session.Start(form);
    // A picture the size of the window, as the pendulum's is.
    image = NewComponent<TImage>(form);
    image->Picture = TPicture(TBitmap(100, 80, ToPixel(clWhite)));
    image->Parent = form;
    image->Align = alClient;
    image->Canvas->Brush->Color = clBlack;
    form->PaintAndPresent();
    recorded.given.clear();
  }

  // The picture drawn afresh with a black `part` (none: plain), as the
  // program replaces its image each beat.
  void Redraw(std::optional<TRect> part) {
    image->Picture = TPicture(TBitmap(100, 80, ToPixel(clWhite)));
    if (part) image->Canvas->FillRect(*part);
    form->PaintAndPresent();
  }

  std::unique_ptr<RecordingBackend> owned = std::make_unique<RecordingBackend>();
  RecordingBackend& recorded = *owned;
  HeadlessSession session{std::move(owned)};
  TTestForm* form = nullptr;
  TImage* image = nullptr;
};

TEST_F(FormPresent, ARepaintPresentsOnlyWhatCameOutDifferent) {
  const TRect mark{40, 30, 47, 33};
  Redraw(mark);
  Redraw(TRect{60, 10, 61, 70});
  Redraw(std::nullopt);
  Redraw(std::nullopt);
  const std::vector<TRect> expected{
      mark,
      mark.Union({60, 10, 61, 70}),  // the old mark goes, the new one comes
      {60, 10, 61, 70},
      {},  // all repainted, nothing changed
  };
  EXPECT_EQ(recorded.given, expected);
  EXPECT_EQ(session.ColorAt(40, 30), clWhite);
  EXPECT_EQ(session.ColorAt(60, 69), clWhite);
}

TEST_F(FormPresent, AnExposePresentsTheWholeWindow) {
  Redraw(TRect{40, 30, 47, 33});
  session.Backend().Push(Expose{});
  session.Settle();
  ASSERT_EQ(recorded.given.size(), 2u);
  EXPECT_EQ(recorded.given[1], (TRect{0, 0, 100, 80}));
  EXPECT_EQ(session.ColorAt(40, 30), clBlack);
}

}  // namespace
