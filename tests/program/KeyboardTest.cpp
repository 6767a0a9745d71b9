// The window with the keyboard alone: the focus and its mark, Tab and
// Shift+Tab, Space for START and STOP, Space and Enter on a command.

#include "tests/program/ProgramFixture.h"

namespace {

class Keyboard : public Zarvento {
 protected:
  void SetUp() override {
    Zarvento::SetUp();
    session.Settle();
    plain = session.Backend().Screen();
  }

  // The dotted mark one pixel around `control`: most of its dots inverted
  // against the window as it looked before any key.
  bool Marked(const TControl* control) const {
    const TRect r = control->FormRect();
    const TRect mark{r.Left - 1, r.Top - 1, r.Right + 1, r.Bottom + 1};
    int dots = 0, inverted = 0;
    const auto probe = [&](int x, int y) {
      if ((x + y) % 2 != 0) return;
      ++dots;
      if (session.PixelAt(x, y) == (plain.At(x, y) ^ 0x00FFFFFF)) ++inverted;
    };
    for (int x = mark.Left; x < mark.Right; ++x) {
      probe(x, mark.Top);
      probe(x, mark.Bottom - 1);
    }
    for (int y = mark.Top + 1; y < mark.Bottom - 1; ++y) {
      probe(mark.Left, y);
      probe(mark.Right - 1, y);
    }
    return inverted * 10 >= dots * 9;
  }
  // Which of the four stops shows the mark; "" for none, "several" for a
  // fault.
  std::string MarkedStop() const {
    std::string found;
    for (const TControl* c : Stops()) {
      if (!Marked(c)) continue;
      found = found.empty() ? c->Name : "several";
    }
    return found;
  }
  std::vector<const TControl*> Stops() const {
    return {Form1->Label1, Form1->Label4, Form1->UpDown1, Form1->Label9};
  }
  bool Running() const { return Form1->Label2->Showing(); }

  TBitmap plain;
};

TEST_F(Keyboard, TheWindowOpensWithNoMarkAndTheArrowsOnTheTempo) {
  EXPECT_EQ(MarkedStop(), "");
  session.Key(Key::Up);
  EXPECT_EQ(Form1->Panel2->Caption, "101");
  EXPECT_EQ(MarkedStop(), "UpDown1");  // a key shows where the focus is
}

TEST_F(Keyboard, TabGoesRoundTheCommandsAndTheTempoShiftTabBack) {
  // The order of the layout: the bottom strip's START and STOP, the tempo
  // arrows, then the beep switch in the readout.
  const std::vector<std::string> forward = {"Label9", "Label1", "Label4", "UpDown1", "Label9"};
  for (const std::string& expected : forward) {
    session.Key(Key::Tab);
    EXPECT_EQ(MarkedStop(), expected);
  }
  const std::vector<std::string> back = {"UpDown1", "Label4", "Label1", "Label9", "UpDown1"};
  for (const std::string& expected : back) {
    session.Key(Key::ShiftTab);
    EXPECT_EQ(MarkedStop(), expected);
  }
  // Nothing ran on the way.
  EXPECT_FALSE(Running());
  EXPECT_EQ(Form1->Label9->Font->Style, TFontStyles{});
  EXPECT_EQ(Form1->Panel2->Caption, "100");
}

TEST_F(Keyboard, TheArrowsStepTheTempoOnlyWhileItHasTheFocus) {
  session.Key(Key::Tab);  // the beep switch
  session.Key(Key::Up);
  EXPECT_EQ(Form1->Panel2->Caption, "100");
  session.Key(Key::ShiftTab);
  session.Key(Key::Up);
  EXPECT_EQ(Form1->Panel2->Caption, "101");
}

TEST_F(Keyboard, SpaceStartsTheBeatAndStopsItWhereNoCommandHasTheFocus) {
  session.Key(Key::Space);
  EXPECT_TRUE(Running());
  session.Advance(milliseconds(1200));
  EXPECT_EQ(session.BeepCount(), 2u);
  EXPECT_TRUE(ArmLeft());
  EXPECT_EQ(Form1->Label2->Caption, "1");

  session.Key(Key::Space);
  EXPECT_FALSE(Running());
  session.Advance(milliseconds(3000));
  EXPECT_EQ(session.BeepCount(), 2u);
  EXPECT_TRUE(ArmLeft());  // the last arm stays, as after a click on STOP

  session.Key(Key::Space);  // and again, from zero
  EXPECT_EQ(Form1->Label2->Caption, "0");
  session.Advance(milliseconds(600));
  EXPECT_EQ(session.BeepCount(), 3u);
  EXPECT_TRUE(ArmRight());
}

struct CommandKey {
  const char* what;
  bool clickStartFirst;
  int tabs;  // from the tempo control
  ::Key key;
  bool running;
  bool silent;
};
void PrintTo(const CommandKey& c, std::ostream* os) {
  *os << c.what;
}

class CommandKeys : public Keyboard, public testing::WithParamInterface<CommandKey> {};

// Each command, reached with Tab and pressed, does what its click does (the
// beat started with a click first where the case says so).
TEST_P(CommandKeys, RunTheFocusedCommandAsItsClickDoes) {
  const CommandKey& c = GetParam();
  if (c.clickStartFirst) Start();
  for (int i = 0; i < c.tabs; ++i) session.Key(Key::Tab);
  session.Key(c.key);
  EXPECT_EQ(Running(), c.running);
  EXPECT_EQ(Form1->Label9->Font->Style, c.silent ? TFontStyles{fsStrikeOut} : TFontStyles{});
  const size_t before = session.BeepCount();
  session.Advance(milliseconds(1200));
  const size_t beeps = session.BeepCount() - before;
  EXPECT_EQ(beeps, c.running && !c.silent ? 2u : 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Table, CommandKeys,
    testing::Values(CommandKey{"EnterOnStart", false, 2, Key::Enter, true, false},
                    CommandKey{"SpaceOnStart", false, 2, Key::Space, true, false},
                    CommandKey{"SpaceOnStartWhileRunning", true, 2, Key::Space, true, false},
                    CommandKey{"SpaceOnStop", true, 3, Key::Space, false, false},
                    CommandKey{"EnterOnStop", true, 3, Key::Enter, false, false},
                    CommandKey{"SpaceOnTheBeepSwitch", true, 1, Key::Space, true, true},
                    CommandKey{"EnterOnTheBeepSwitch", true, 1, Key::Enter, true, true}),
    [](const testing::TestParamInfo<CommandKey>& row) { return row.param.what; });

TEST_F(Keyboard, SpaceOnTheBeepSwitchTogglesItAndNeverStartsTheBeat) {
  session.Key(Key::Tab);
  session.Key(Key::Space);
  session.Key(Key::Space);
  EXPECT_EQ(Form1->Label9->Font->Style, TFontStyles{});
  EXPECT_FALSE(Running());
  EXPECT_EQ(session.BeepCount(), 0u);
}

TEST_F(Keyboard, TheMouseHidesTheMarkAndLeavesTheFocusWhereItWas) {
  session.Key(Key::Tab);
  session.Key(Key::ShiftTab);  // back on the tempo, marked
  ASSERT_EQ(MarkedStop(), "UpDown1");
  Start();
  EXPECT_EQ(MarkedStop(), "");
  EXPECT_TRUE(Running());
  session.Key(Key::Up);  // still the tempo's
  EXPECT_EQ(Form1->Panel2->Caption, "101");
  EXPECT_EQ(MarkedStop(), "UpDown1");
  session.Key(Key::Space);  // and Space still stops
  EXPECT_FALSE(Running());
}

TEST_F(Keyboard, TheMarkLeavesNoTraceWhenItMovesOn) {
  for (int i = 0; i < 4; ++i) session.Key(Key::Tab);  // round to the tempo again
  ClickOn(Form1->Label6);                             // the mouse: no mark, nothing runs
  EXPECT_EQ(session.Backend().Screen(), plain);
}

}  // namespace
