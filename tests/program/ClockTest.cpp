// The elapsed-time clock: seconds, 59-second minutes, their units, STOP.

#include "tests/program/ProgramFixture.h"

namespace {

TEST_F(Zarvento, SecondsCountWhileTheMinutesAreHidden) {
  Start();
  session.Advance(milliseconds(1000));
  EXPECT_EQ(Form1->Label2->Caption, "1");
  session.Advance(milliseconds(57000));
  EXPECT_EQ(Form1->Label2->Caption, "58");
  EXPECT_FALSE(Form1->Label7->Showing());
  EXPECT_FALSE(Form1->Label3->Showing());
}

TEST_F(Zarvento, FirstMinuteTickShowsOneMinuteAndResetsTheSeconds) {
  Start();
  session.Advance(milliseconds(58999));
  EXPECT_FALSE(Form1->Label7->Showing());
  session.Advance(milliseconds(1));
  EXPECT_TRUE(Form1->Label7->Showing());
  EXPECT_TRUE(Form1->Label3->Showing());
  EXPECT_EQ(Form1->Label7->Caption, "1");
  EXPECT_EQ(Form1->Label3->Caption, "Minute");
  // The minute timer was created first, so at 59 s it ticks first and the
  // second that falls due at the same moment is counted after it.
  EXPECT_EQ(Form1->Label2->Caption, "1");
  session.SavePng("one-minute");
}

TEST_F(Zarvento, LaterMinutesArePlural) {
  Start();
  session.Advance(milliseconds(2 * 59000));
  EXPECT_EQ(Form1->Label7->Caption, "2");
  EXPECT_EQ(Form1->Label3->Caption, "Minutes");
  session.Advance(milliseconds(9 * 59000));
  EXPECT_EQ(Form1->Label7->Caption, "11");
  EXPECT_EQ(Form1->Label3->Caption, "Minutes");
  session.Advance(milliseconds(30000));
  EXPECT_EQ(Form1->Label2->Caption, "31");  // "1" at the minute tick, then 30 more
}

TEST_F(Zarvento, TheMinutesCountStaysAsZeroAfterStopWithoutItsUnit) {
  Start();
  session.Advance(milliseconds(61000));
  Stop();
  EXPECT_TRUE(Form1->Label7->Showing());
  EXPECT_EQ(Form1->Label7->Caption, "0");
  EXPECT_FALSE(Form1->Label3->Showing());
  EXPECT_FALSE(Form1->Label2->Showing());
  EXPECT_FALSE(Form1->Label8->Showing());
  session.SavePng("stopped-after-a-minute");

  Start();
  session.Advance(milliseconds(58000));
  EXPECT_EQ(Form1->Label7->Caption, "0");
  session.Advance(milliseconds(1000));
  EXPECT_EQ(Form1->Label7->Caption, "1");
  EXPECT_EQ(Form1->Label3->Caption, "Minute");
}

TEST_F(Zarvento, TenHoursAtTheFastestTempoKeepTheCountsExact) {
  SetTempo(999);
  Start();
  const auto tenHours = std::chrono::hours(10);
  session.Advance(tenHours);
  const long seconds = std::chrono::duration_cast<std::chrono::seconds>(tenHours).count();
  EXPECT_EQ(Form1->Label7->Caption, IntToStr(seconds / 59));
  // At each minute tick the second due with it counts after the reset.
  EXPECT_EQ(Form1->Label2->Caption, IntToStr(seconds % 59 + 1));
  EXPECT_EQ(session.BeepCount(), static_cast<size_t>(seconds * 1000 / 60));
  EXPECT_EQ(ArmPictures(), 1);
}

}  // namespace
