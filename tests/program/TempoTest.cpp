// The tempo: the readout and the beat period, running and stopped, and
// tempo 0.

#include <ostream>

#include "tests/kit/CaseName.h"
#include "tests/program/ProgramFixture.h"

namespace {

// Changes the tempo with keys and clicks, then checks the readout, the timer's interval and, while
// running, when the beeps come. The interval is 60000 / tempo in whole milliseconds. A step that
// changes it starts a full new period, one that leaves it the same keeps the beat's schedule, and
// tempo 0 gives interval 0, which pauses the beat.
struct PeriodCase {
  int tempo;
  unsigned period;
};
// The text holds the tempo alone, so each row needs a different tempo for its case name to be
// unique.
void PrintTo(const PeriodCase& c, std::ostream* os) {
  *os << "tempo " << c.tempo;
}

class TempoPeriod : public Zarvento, public testing::WithParamInterface<PeriodCase> {};

TEST_P(TempoPeriod, IsSixtyThousandDividedByTheTempoTruncated) {
  // Gets there one key press at a time from 100, so the row for 999 also passes through 899 steps.
  SetTempo(GetParam().tempo);
  EXPECT_EQ(Form1->Panel2->Caption, IntToStr(GetParam().tempo));
  EXPECT_EQ(Form1->Timer1->Interval, GetParam().period);
}

// Tempo 9 tells truncation from rounding: 60000 / 9 is 6666.67 and must give 6666.
INSTANTIATE_TEST_SUITE_P(Examples, TempoPeriod,
                         testing::Values(PeriodCase{1, 60000}, PeriodCase{7, 8571},
                                         PeriodCase{9, 6666}, PeriodCase{60, 1000},
                                         PeriodCase{100, 600}, PeriodCase{101, 594},
                                         PeriodCase{999, 60}),
                         PrintedName());

TEST_F(Zarvento, OneStepUpThenDownWithTheArrows) {
  TempoUp();
  EXPECT_EQ(Form1->Panel2->Caption, "101");
  EXPECT_EQ(Form1->Timer1->Interval, 594u);
  TempoDown();
  EXPECT_EQ(Form1->Panel2->Caption, "100");
  EXPECT_EQ(Form1->Timer1->Interval, 600u);
}

TEST_F(Zarvento, UpAndDownKeysStepTheTempoFromTheStart) {
  session.Key(Key::Up);
  EXPECT_EQ(Form1->Panel2->Caption, "101");
  session.Key(Key::Down);
  session.Key(Key::Down);
  EXPECT_EQ(Form1->Panel2->Caption, "99");
}

TEST_F(Zarvento, HoldingAnArrowRepeatsTheSteps) {
  session.Press(107, 228);
  session.Advance(milliseconds(TUpDown::RepeatDelayMs + 10 * TUpDown::RepeatIntervalMs));
  session.Release(107, 228);
  // The press, the first repeat after the delay, and ten more.
  EXPECT_EQ(Form1->Panel2->Caption, "112");
  // 60000 / 112 is 535.7, cut to 535.
  EXPECT_EQ(Form1->Timer1->Interval, 535u);
}

TEST_F(Zarvento, AtTheTopAFurtherStepDoesNothing) {
  SetTempo(999);
  const unsigned period = Form1->Timer1->Interval;
  TempoUp();
  EXPECT_EQ(Form1->Panel2->Caption, "999");
  EXPECT_EQ(Form1->Timer1->Interval, period);
}

TEST_F(Zarvento, ChangeWhileRunningDelaysTheNextBeatToOneFullNewPeriod) {
  Start();
  session.Advance(milliseconds(900));  // one beat at 600
  TempoUp();                           // at 900: 594 ms from now
  // Now at 1493 ms. On the old schedule a beat would already have come at 1200.
  session.Advance(milliseconds(593));
  EXPECT_EQ(session.BeepCount(), 1u);
  session.Advance(milliseconds(1));
  EXPECT_EQ(session.BeepCount(), 2u);
  EXPECT_EQ(*session.Backend().Sounds()[1].due - *session.Backend().Sounds()[0].due,
            milliseconds(300 + 594));
}

TEST_F(Zarvento, StepToATempoWithTheSamePeriodDoesNotDisturbTheBeat) {
  SetTempo(999);
  Start();
  session.Advance(milliseconds(90));  // a beat at 60, the next due at 120
  session.Key(Key::Down);             // 998: still 60 ms
  EXPECT_EQ(Form1->Timer1->Interval, 60u);
  // Now at 120 ms, when the beat was due. A restarted period would have put it off to 150.
  session.Advance(milliseconds(30));
  EXPECT_EQ(session.BeepCount(), 2u);
}

TEST_F(Zarvento, ChangeWhileStoppedAffectsOnlyTheReadoutAndTheNextStart) {
  TempoUp();
  session.Advance(milliseconds(5000));
  EXPECT_EQ(session.BeepCount(), 0u);
  Start();
  // One period at tempo 101. At the old 600 ms there would be no beep yet.
  session.Advance(milliseconds(594));
  EXPECT_EQ(session.BeepCount(), 1u);
}

TEST_F(Zarvento, TempoZeroPausesTheBeatWithoutAMessageAndSteppingUpResumes) {
  SetTempo(1);
  Start();
  session.Advance(milliseconds(1000));
  TempoDown();  // to 0
  EXPECT_EQ(Form1->Panel2->Caption, "0");
  EXPECT_EQ(Form1->Timer1->Interval, 0u);
  // The pause comes from the zero interval alone. The timer stays enabled, so stepping up resumes
  // the beat without another START.
  EXPECT_TRUE(Form1->Timer1->Enabled);
  // Two full periods of tempo 1, so a beat still running would have sounded.
  session.Advance(milliseconds(120000));
  EXPECT_EQ(session.BeepCount(), 0u);
  EXPECT_EQ(session.MessageBoxCount(), 0u);
  // 121000 ms since START, with minute ticks at 59000 and 118000.
  EXPECT_EQ(Form1->Label7->Caption, "2");  // the clock went on

  TempoDown();  // already 0: nothing
  EXPECT_EQ(Form1->Panel2->Caption, "0");
  TempoUp();  // 1: one beat a minute, a full period from now
  // The time spent at 0 does not count towards the next beat, which comes 60000 ms after the step
  // up.
  session.Advance(milliseconds(59999));
  EXPECT_EQ(session.BeepCount(), 0u);
  session.Advance(milliseconds(1));
  EXPECT_EQ(session.BeepCount(), 1u);
}

}  // namespace
