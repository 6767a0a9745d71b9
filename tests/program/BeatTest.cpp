// The beat: the arm's side, the beep and its switch, one arm picture.

#include "tests/program/ProgramFixture.h"

namespace {

// Steps the session's clock and looks at the window's arm pixels and the back end's recorded
// sounds to pin down what one beat does. Launch resets the side flag, so in each test the first
// beat leans right, and at the starting tempo of 100 the beats fall every 600 ms after the click
// on START.
TEST_F(Zarvento, FirstBeatLeansRightThenTheSidesAlternate) {
  Start();
  session.Advance(milliseconds(599));
  EXPECT_FALSE(ArmRight() || ArmLeft());
  session.Advance(milliseconds(1));
  EXPECT_TRUE(ArmRight());
  EXPECT_FALSE(ArmLeft());
  session.Advance(milliseconds(600));
  EXPECT_TRUE(ArmLeft());
  EXPECT_FALSE(ArmRight());
  session.Advance(milliseconds(600));
  EXPECT_TRUE(ArmRight());
  // The picture under the arm is the clean metronome picture.
  EXPECT_EQ(session.PixelAt(74, 200), Form1->Img->Picture->Bitmap.At(74, 200));
}

TEST_F(Zarvento, AfterAnOddNumberOfBeatsStopStartContinuesOnTheOtherSide) {
  Start();
  session.Advance(milliseconds(3 * 600));  // right, left, right
  Stop();
  EXPECT_TRUE(ArmRight());
  Start();
  session.Advance(milliseconds(600));
  // STOP leaves the side as it was: after right, left, right the next beat is left. Going back to
  // the start-up side would show right again.
  EXPECT_TRUE(ArmLeft());
}

TEST_F(Zarvento, OneBeepPerBeatOnTheBeatsSchedule) {
  Start();
  const TimePoint start = session.Backend().Now();
  session.Advance(milliseconds(3000));
  const auto& sounds = session.Backend().Sounds();
  // 3000 / 600 = 5, so the beat due at exactly 3000 ms is counted too.
  ASSERT_EQ(sounds.size(), 5u);
  for (size_t k = 0; k < sounds.size(); ++k) {
    ASSERT_TRUE(sounds[k].due.has_value());
    EXPECT_EQ(*sounds[k].due - start, milliseconds(600 * (k + 1)));
  }
}

TEST_F(Zarvento, BipSwitchMutesFromTheNextBeatAndTheArmGoesOn) {
  Start();
  session.Advance(milliseconds(600));
  ToggleBeep();
  EXPECT_EQ(Form1->Label9->Font->Style, TFontStyles{fsStrikeOut});
  session.Advance(milliseconds(600));
  EXPECT_TRUE(ArmLeft());
  session.Advance(milliseconds(600));
  EXPECT_TRUE(ArmRight());
  // Beats fell at 600, 1200 and 1800 ms, and only the first came before the switch.
  EXPECT_EQ(session.BeepCount(), 1u);
  ToggleBeep();
  EXPECT_EQ(Form1->Label9->Font->Style, TFontStyles{});
  session.Advance(milliseconds(600));
  EXPECT_EQ(session.BeepCount(), 2u);
}

TEST_F(Zarvento, BipSwitchWhileStoppedOnlyChangesItsLook) {
  session.Settle();
  const TRect r = Form1->Label9->FormRect();
  auto inkRows = [&] {
    // Rows of the label where its maroon ink reaches across most of it: the
    // strike-out line.
    int rows = 0;
    for (int y = r.Top; y < r.Bottom; ++y) {
      int ink = 0;
      for (int x = r.Left; x < r.Right; ++x) ink += session.ColorAt(x, y) == clMaroon;
      // For a label 27 pixels wide the limit is 18, so a row needs at least 19 maroon pixels.
      rows += ink > r.Width() * 2 / 3;
    }
    return rows;
  };
  EXPECT_EQ(inkRows(), 0);
  ToggleBeep();
  EXPECT_GE(inkRows(), 1);  // drawn struck through
  session.Advance(milliseconds(5000));
  EXPECT_EQ(session.BeepCount(), 0u);
  ToggleBeep();
  EXPECT_EQ(inkRows(), 0);
}

TEST_F(Zarvento, AtTheFastestTempoTheWindowHoldsOneArmPicture) {
  SetTempo(999);
  Start();
  for (int beat = 0; beat < 500; ++beat) {
    session.Advance(milliseconds(60));
    // Counts every image but the metronome picture, so an arm left over from an earlier beat would
    // make it 2.
    ASSERT_EQ(ArmPictures(), 1) << "beat " << beat;
  }
  EXPECT_EQ(session.BeepCount(), 500u);
  EXPECT_EQ(PendulumImage->Parent, Form1);
}

}  // namespace
