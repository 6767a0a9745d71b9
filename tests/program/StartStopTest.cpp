// Start-up, START and STOP, as a person sees them.

#include "tests/program/ProgramFixture.h"

namespace {

// Follows the window from start-up through START and STOP by clicking on it, moving the clock and
// comparing what shows, what sounds and what the labels read. Tests that expect nothing to happen
// let several beat periods pass first, since a beat started by mistake would show only after 600
// ms.
TEST_F(Zarvento, StartsWithThePictureTheCommandsTheTempoRowAndTheFooterOnly) {
  const WindowSpec& window = session.Backend().Window();
  EXPECT_EQ(window.caption, "Zarvento");
  EXPECT_EQ(window.clientSize, (TSize{155, 340}));
  EXPECT_EQ(window.position, (TPoint{241, 234}));
  EXPECT_TRUE(window.toolWindow);
  EXPECT_EQ(window.iconWidth, 32);

  for (const TControl* shown : std::initializer_list<const TControl*>{
           Form1->Img, Form1->Label1, Form1->Label4, Form1->Panel2, Form1->Label9, Form1->Panel3,
           Form1->Label6, Form1->UpDown1, Form1->Label5}) {
    EXPECT_TRUE(shown->Showing()) << shown->Name;
  }
  for (const TControl* hidden : {Form1->Label2, Form1->Label3, Form1->Label7, Form1->Label8}) {
    EXPECT_FALSE(hidden->Showing()) << hidden->Name;
  }
  EXPECT_EQ(Form1->Panel2->Caption, "100");
  EXPECT_EQ(Form1->Timer1->Interval, 600u);
  EXPECT_FALSE(ArmLeft() || ArmRight());

  // Eight beats would fit in 5000 ms at the starting interval, so a timer already running could
  // not go unnoticed.
  session.Advance(milliseconds(5000));
  EXPECT_EQ(session.BeepCount(), 0u);  // nothing moves, nothing sounds
  EXPECT_FALSE(ArmLeft() || ArmRight());
  session.SavePng("startup");
}

TEST_F(Zarvento, StartBeatsAndShowsTheSecondsStopHaltsAndHides) {
  Start();
  EXPECT_TRUE(Form1->Label2->Showing());
  EXPECT_TRUE(Form1->Label8->Showing());
  EXPECT_EQ(Form1->Label2->Caption, "0");
  session.Advance(milliseconds(600));
  EXPECT_TRUE(ArmRight());
  EXPECT_EQ(session.BeepCount(), 1u);
  // Brings the time to 2000 ms: two whole seconds, with beats at 600, 1200 and 1800.
  session.Advance(milliseconds(1400));
  EXPECT_EQ(Form1->Label2->Caption, "2");
  session.SavePng("running");

  Stop();
  EXPECT_FALSE(Form1->Label2->Showing());
  EXPECT_FALSE(Form1->Label8->Showing());
  const size_t beeps = session.BeepCount();
  // Taken after STOP, so the comparisons below show that the arm stays put during the 10 seconds
  // that follow.
  const bool right = ArmRight(), left = ArmLeft();
  session.Advance(milliseconds(10000));
  EXPECT_EQ(session.BeepCount(), beeps);
  EXPECT_EQ(ArmRight(), right);  // the last arm stays
  EXPECT_EQ(ArmLeft(), left);
  // Exactly one arm must show. Without this, the two checks above would also pass with no arm at
  // all.
  EXPECT_TRUE(right != left);
}

TEST_F(Zarvento, StartWhileRunningRestartsNothing) {
  Start();
  session.Advance(milliseconds(900));
  Start();
  // Had the second click restarted the timers, the next beat would fall at 1500 and the first
  // second at 1900, giving 1 beep and "0" here.
  session.Advance(milliseconds(300));  // 1200: the second beat, on the first schedule
  EXPECT_EQ(session.BeepCount(), 2u);
  EXPECT_EQ(Form1->Label2->Caption, "1");
}

TEST_F(Zarvento, StopBeforeStartChangesNothingVisible) {
  session.Settle();
  const TBitmap before = session.Backend().Screen();
  Stop();
  EXPECT_EQ(session.Backend().Screen(), before);
}

TEST_F(Zarvento, StartStopStartCountsFromZeroAgain) {
  Start();
  session.Advance(milliseconds(3000));
  Stop();
  Start();
  EXPECT_EQ(Form1->Label2->Caption, "0");
  session.Advance(milliseconds(1000));
  EXPECT_EQ(Form1->Label2->Caption, "1");
}

TEST_F(Zarvento, ClicksOnThePictureTheReadoutAndTheUnitDoNothing) {
  session.Settle();
  const TBitmap before = session.Backend().Screen();
  for (TPoint p : {TPoint{74, 100}, TPoint{60, 232}, TPoint{86, 232}, TPoint{150, 300}}) {
    session.Click(p.X, p.Y);
  }
  // Long enough for three beats and two seconds, so a click that had started the beat would change
  // the screen and the beep count.
  session.Advance(milliseconds(2000));
  EXPECT_EQ(session.Backend().Screen(), before);
  EXPECT_EQ(session.BeepCount(), 0u);
  EXPECT_EQ(session.MessageBoxCount(), 0u);
}

TEST_F(Zarvento, CommandsShowAHandOverThem) {
  for (const TLabel* link : {Form1->Label1, Form1->Label4, Form1->Label9}) {
    const TRect r = link->FormRect();
    session.Move((r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2);
    EXPECT_EQ(session.Backend().Cursor(), crHandPoint) << link->Name;
    // Back over the picture between labels, so that each hand seen comes from its own label and
    // not from the one before.
    session.Move(74, 100);
    EXPECT_EQ(session.Backend().Cursor(), crDefault);
  }
}

}  // namespace
