// The window as a screen reader is told of it, and what a screen reader's
// requests do, on the headless back end (the bridge to the desktop's
// accessibility bus is tested end to end).

#include "tests/program/ProgramFixture.h"

namespace {

// Runs the program's window on a back end that asks for descriptions, so each test can read the
// accessible tree and send requests by node key. Expectations on the form, the screen and the beep
// count then show that a request had the same effect as the mouse or keyboard.
class Access : public Zarvento {
 protected:
  void SetUp() override {
    // Must come before the base set-up, so that descriptions are already wanted while it runs; the
    // Settle after it lets pending work finish before a test reads the tree.
    session.Backend().SetDescribesForAccess(true);
    Zarvento::SetUp();
    session.Settle();
  }

  // Searches the description afresh on each call, so look a node up again after a request rather
  // than keep the reference. An unknown key throws, which fails the test with the key's name.
  const AccessibleNode& Node(const std::string& key) {
    for (const AccessibleNode& n : session.Backend().Described().children) {
      if (n.key == key) return n;
    }
    throw std::runtime_error("no node " + key);
  }
  // Settles before returning, so callers can check the result on the next line. A click leaves
  // `value` at 0.
  void Ask(const std::string& key, AccessRequest::Kind kind, int value = 0) {
    session.Backend().Push(AccessRequest{key, kind, value});
    session.Settle();
  }
  void ClickThrough(const std::string& key) { Ask(key, AccessRequest::Kind::Click); }
  void SetValueThrough(const std::string& key, int value) {
    Ask(key, AccessRequest::Kind::SetValue, value);
  }
};

TEST_F(Access, TheWindowIsAFrameOfCommandsATempoReadoutsAndThePicture) {
  const AccessibleTree& tree = session.Backend().Described();
  EXPECT_EQ(tree.window.role, AccessRole::Frame);
  EXPECT_EQ(tree.window.name, "Zarvento");
  EXPECT_EQ(tree.window.bounds, (TRect{0, 0, 155, 340}));

  struct Expected {
    const char* key;
    AccessRole role;
    const char* name;
    bool showing;
    bool focusable;
  };
  // The seconds and minute readouts are in the tree even while hidden: before START they are told
  // apart by `showing` alone.
  const Expected table[] = {
      {"Img", AccessRole::Image, "Metronome", true, false},
      {"Label1", AccessRole::PushButton, "START", true, true},
      {"Label4", AccessRole::PushButton, "STOP", true, true},
      {"Label9", AccessRole::ToggleButton, " [Bip] ", true, true},
      {"UpDown1", AccessRole::SpinButton, "Tempo", true, true},
      {"Panel2", AccessRole::Label, "100", true, false},
      {"Label6", AccessRole::Label, "/mn", true, false},
      {"Label2", AccessRole::Label, "0", false, false},
      {"Label8", AccessRole::Label, "sec(s)", false, false},
      {"Label7", AccessRole::Label, "0", false, false},
      {"Label3", AccessRole::Label, "Minute", false, false},
  };
  for (const Expected& e : table) {
    const AccessibleNode& n = Node(e.key);
    EXPECT_EQ(n.role, e.role) << e.key;
    EXPECT_EQ(n.name, e.name) << e.key;
    EXPECT_EQ(n.showing, e.showing) << e.key;
    EXPECT_EQ(n.focusable, e.focusable) << e.key;
  }
  // The panels that only hold others, and the arm pictures, are not there.
  for (const AccessibleNode& n : tree.children) {
    EXPECT_NE(n.key, "Panel1");
    EXPECT_NE(n.key, "Panel3");
    EXPECT_FALSE(n.key.empty());
  }
  EXPECT_EQ(Node("Label1").bounds, Form1->Label1->FormRect());
  EXPECT_EQ(Node("UpDown1").bounds, (TRect{99, 225, 115, 241}));
  const AccessibleNode& tempo = Node("UpDown1");
  EXPECT_EQ(tempo.value, 100);
  EXPECT_EQ(tempo.minimum, 0);
  EXPECT_EQ(tempo.maximum, 999);
  EXPECT_EQ(tempo.step, 1);
  EXPECT_TRUE(tempo.focused);  // where the keyboard starts
  EXPECT_FALSE(Node("Label9").checked);
}

TEST_F(Access, ClickOnStartRunsTheBeatAndTheDescriptionFollowsTheSeconds) {
  ClickThrough("Label1");
  EXPECT_TRUE(Node("Label2").showing);
  // At tempo 100 a beat comes every 60000 / 100 = 600 ms, so the fifth falls exactly on the 3000
  // ms mark and is counted.
  session.Advance(milliseconds(3000));
  EXPECT_EQ(session.BeepCount(), 5u);
  EXPECT_TRUE(ArmRight());  // the fifth beat
  EXPECT_EQ(Node("Label2").name, "3");
  ClickThrough("Label4");
  EXPECT_FALSE(Node("Label2").showing);
  EXPECT_EQ(Node("Label2").name, "0");
}

TEST_F(Access, ClickOnTheBeepSwitchChecksItAndSilencesTheBeat) {
  ClickThrough("Label9");
  EXPECT_TRUE(Node("Label9").checked);
  EXPECT_EQ(Form1->Label9->Font->Style, TFontStyles{fsStrikeOut});
  ClickThrough("Label1");
  // Two periods of 600 ms: the arm's position shows that the beat ran although no beep was played.
  session.Advance(milliseconds(1200));
  EXPECT_EQ(session.BeepCount(), 0u);
  EXPECT_TRUE(ArmLeft());
  ClickThrough("Label9");
  EXPECT_FALSE(Node("Label9").checked);
}

TEST_F(Access, ClicksOnWhatTheMouseCannotClickDoNothing) {
  const TBitmap before = session.Backend().Screen();
  for (const char* key : {"Label6", "Panel2", "Img", "Label2", "UpDown1", "NoSuchControl"}) {
    ClickThrough(key);
  }
  // Long enough for three beats at 600 ms, had one of the clicks started the metronome.
  session.Advance(milliseconds(2000));
  EXPECT_EQ(session.Backend().Screen(), before);
  EXPECT_EQ(session.BeepCount(), 0u);
  EXPECT_EQ(session.MessageBoxCount(), 0u);
}

// The period is 60000 / tempo in whole milliseconds: 999 gives 60. Requests outside 0 to 999 end
// at the nearer limit, so 5000 reads 999 and -3 reads 0, where the period is 0 as well.
struct ValueCase {
  int asked;
  const char* readout;
  unsigned period;
};

class AccessValue : public Access, public testing::WithParamInterface<ValueCase> {};

TEST_P(AccessValue, StepsTheTempoThereAsTheArrowsWould) {
  SetValueThrough("UpDown1", GetParam().asked);
  EXPECT_EQ(Form1->Panel2->Caption, GetParam().readout);
  EXPECT_EQ(Form1->Timer1->Interval, GetParam().period);
  EXPECT_EQ(Node("Panel2").name, GetParam().readout);
  EXPECT_EQ(IntToStr(Node("UpDown1").value), GetParam().readout);
}

INSTANTIATE_TEST_SUITE_P(Table, AccessValue,
                         testing::Values(ValueCase{120, "120", 500}, ValueCase{60, "60", 1000},
                                         ValueCase{999, "999", 60}, ValueCase{5000, "999", 60},
                                         ValueCase{-3, "0", 0}, ValueCase{100, "100", 600}));

TEST_F(Access, ATempoSetWhileTheBeatRunsStartsThePeriodOverAsAnArrowDoes) {
  ClickThrough("Label1");
  session.Advance(milliseconds(900));  // one beat, and 300 ms into the next period
  // The old period would have beaten again 300 ms from here, at 1200 ms, and been caught by the
  // 499 ms wait; the restarted one beats at 900 + 500 = 1400 ms.
  SetValueThrough("UpDown1", 120);
  session.Advance(milliseconds(499));
  EXPECT_EQ(session.BeepCount(), 1u);
  session.Advance(milliseconds(1));  // a full 500 ms after the change
  EXPECT_EQ(session.BeepCount(), 2u);
}

TEST_F(Access, TheFocusIsDescribedWhereTheKeyboardHasIt) {
  session.Key(Key::Tab);
  EXPECT_TRUE(Node("Label9").focused);
  EXPECT_FALSE(Node("UpDown1").focused);
}

// Built on the base fixture, which leaves descriptions off here; the running beat changes the
// window, yet the tree must stay empty.
TEST_F(Zarvento, ABackEndWithoutABridgeIsNeverGivenADescription) {
  Start();
  session.Advance(milliseconds(2000));
  EXPECT_TRUE(session.Backend().Described().children.empty());
  EXPECT_TRUE(session.Backend().Described().window.name.empty());
}

}  // namespace
