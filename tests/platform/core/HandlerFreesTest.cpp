// Handlers may free anything, their own sender included: a timer that frees
// itself, a label freed by its own click, an up-down freed by its own step
// (from a press, a key and the repeat), a control freed while the pointer is
// pressed on it, and the main form closed from a handler. The library must
// keep what it needs before calling a handler and touch nothing freed after;
// in the sanitizer tree any touch is a failure of its own.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <ostream>
#include <string>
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

// Counts its live copies, so that a handler can tell whether what it
// captured is still there after it freed its sender.
class Held {
 public:
  Held() : copies_(std::make_shared<int>(1)) {}
  Held(const Held& other) : copies_(other.copies_) { ++*copies_; }
  Held& operator=(const Held&) = delete;
  ~Held() { --*copies_; }
  std::shared_ptr<int> Copies() const { return copies_; }

 private:
  std::shared_ptr<int> copies_;
};

class HandlerFrees : public testing::Test {
 protected:
  void SetUp() override { session.Start(form); }

  // A handler that frees `victim` once, then goes on with what it
  // captured, as any handler may. It notes whether its captures were still
  // alive after the free.
  auto Freeing(TComponent*& victim) {
    return [this, &victim, held = Held(), after = std::string("went on")](TObject*, auto...) {
      // Taken before the free, so that the check itself reads nothing freed.
      HandlerFrees* self = this;
      const std::shared_ptr<int> copies = held.Copies();
      ++self->calls;
      if (victim != nullptr) std::exchange(victim, nullptr)->Free();
      self->capturesAlive = *copies > 0;
      // Uses a capture after the free, as handlers do: the sanitizers see it
      // if it was freed.
      self->said.push_back(after);
    };
  }

  TLabel* MakeBox(TBounds b, TColor color) {
    TLabel* label = NewComponent<TLabel>(form);
    label->AutoSize = false;
    label->Color = color;
    label->SetBounds(b.Left, b.Top, b.Width, b.Height);
    label->Parent = form;
    return label;
  }

  // The handler ran once, kept its captures, and the loop goes on: a
  // timer of the form still ticks and a click still reaches its label.
  void ExpectTheLoopGoesOn() {
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(capturesAlive) << "the handler's captures were freed while it ran";
    EXPECT_EQ(said, (std::vector<std::string>{"went on"}));

    TTimer* ticker = NewComponent<TTimer>(form);
    ticker->Interval = 10;
    int ticks = 0;
    ticker->OnTimer = [&ticks](TObject*) { ++ticks; };
    TLabel* box = MakeBox({80, 60, 20, 20}, clBlue);
    int clicks = 0;
    box->OnClick = [&clicks](TObject*) { ++clicks; };
    session.Advance(milliseconds(1000));
    session.Click(90, 70);
    EXPECT_EQ(ticks, 100);
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(calls, 1) << "the freed component's handler ran again";
  }

  HeadlessSession session;
  TTestForm* form = nullptr;
  int calls = 0;
  bool capturesAlive = false;
  std::vector<std::string> said;
};

TEST_F(HandlerFrees, ATimerFreesItselfInItsOnTimer) {
  TTimer* timer = NewComponent<TTimer>(form);
  timer->Interval = 100;
  TComponent* victim = timer;
  timer->OnTimer = Freeing(victim);
  const int count = form->ComponentCount();
  session.Advance(milliseconds(250));
  EXPECT_EQ(form->ComponentCount(), count - 1);
  ExpectTheLoopGoesOn();
}

TEST_F(HandlerFrees, ATimerFreesTheControlThatOwnsIt) {
  TLabel* label = MakeBox({0, 0, 20, 20}, clGreen);
  TTimer* timer = NewComponent<TTimer>(label);
  timer->Interval = 100;
  TComponent* victim = label;
  timer->OnTimer = Freeing(victim);
  session.Advance(milliseconds(250));
  EXPECT_EQ(session.ColorAt(10, 10), clWhite);
  ExpectTheLoopGoesOn();
}

TEST_F(HandlerFrees, ATimerFreesAnotherDueAtTheSameMoment) {
  TTimer* first = NewComponent<TTimer>(form);
  TTimer* second = NewComponent<TTimer>(form);
  first->Interval = 100;
  second->Interval = 100;
  TComponent* victim = second;
  first->OnTimer = Freeing(victim);
  second->OnTimer = [](TObject*) { FAIL() << "a freed timer ticked"; };
  session.Advance(milliseconds(100));
  first->Enabled = false;
  ExpectTheLoopGoesOn();
}

TEST_F(HandlerFrees, ALabelIsFreedByItsOwnClick) {
  TLabel* label = MakeBox({0, 0, 20, 20}, clGreen);
  label->Cursor = crHandPoint;
  TComponent* victim = label;
  label->OnClick = Freeing(victim);
  session.Move(10, 10);
  session.Click(10, 10);
  EXPECT_EQ(session.ColorAt(10, 10), clWhite);
  // Nothing under the pointer asks for the hand any more.
  EXPECT_EQ(session.Backend().Cursor(), crDefault);
  ExpectTheLoopGoesOn();
}

TEST_F(HandlerFrees, AControlFreedByAClickOnAnother) {
  TLabel* button = MakeBox({0, 0, 20, 20}, clGreen);
  TLabel* other = MakeBox({30, 0, 20, 20}, clRed);
  TComponent* victim = other;
  button->OnClick = Freeing(victim);
  session.Click(10, 10);
  EXPECT_EQ(session.ColorAt(40, 10), clWhite);
  EXPECT_EQ(session.ColorAt(10, 10), clGreen);
  ExpectTheLoopGoesOn();
}

// The up-down steps, and raises OnClick, from a press, from a key while it
// has the focus, and from the repeat of a held button.
struct UpDownTrigger {
  const char* name;
  std::function<void(HeadlessSession&)> act;
};
void PrintTo(const UpDownTrigger& t, std::ostream* os) {
  *os << t.name;
}

class UpDownFreedByItsOwnStep : public HandlerFrees,
                                public testing::WithParamInterface<UpDownTrigger> {};

TEST_P(UpDownFreedByItsOwnStep, AndNothingOfItIsTouchedAfter) {
  TUpDown* arrows = NewComponent<TUpDown>(form);
  arrows->SetBounds(10, 10, 16, 16);
  arrows->Parent = form;
  arrows->Max = 10;
  form->SetActiveControl(arrows);
  TComponent* victim = arrows;
  // From the repeat: the press's own step leaves it, the first repeat frees.
  bool first = GetParam().name == std::string("Repeat");
  arrows->OnClick = [&first, freeing = Freeing(victim)](TObject* sender, TUDBtnType button) {
    if (std::exchange(first, false)) return;
    freeing(sender, button);
  };
  GetParam().act(session);
  session.Release(15, 12);
  EXPECT_EQ(session.ColorAt(15, 12), clWhite);
  ExpectTheLoopGoesOn();
}

INSTANTIATE_TEST_SUITE_P(
    Triggers, UpDownFreedByItsOwnStep,
    testing::Values(UpDownTrigger{"Press", [](HeadlessSession& s) { s.Press(15, 12); }},
                    UpDownTrigger{"Key", [](HeadlessSession& s) { s.Key(Key::Up); }},
                    UpDownTrigger{"Repeat",
                                  [](HeadlessSession& s) {
                                    s.Press(15, 12);
                                    s.Advance(milliseconds(TUpDown::RepeatDelayMs + 10));
                                  }}),
    [](const testing::TestParamInfo<UpDownTrigger>& c) { return std::string(c.param.name); });

TEST_F(HandlerFrees, AControlFreedWhileThePointerIsPressedOnIt) {
  TLabel* below = MakeBox({0, 0, 40, 40}, clRed);
  TLabel* pressed = MakeBox({0, 0, 20, 20}, clGreen);
  pressed->Cursor = crHandPoint;
  pressed->OnClick = [](TObject*) { FAIL() << "a freed control was clicked"; };
  int belowClicks = 0;
  below->OnClick = [&belowClicks](TObject*) { ++belowClicks; };
  TTimer* timer = NewComponent<TTimer>(form);
  timer->Interval = 100;
  TComponent* victim = pressed;
  timer->OnTimer = Freeing(victim);

  session.Move(10, 10);
  session.Press(10, 10);
  session.Advance(milliseconds(150));
  session.Move(12, 12);
  session.Release(12, 12);
  EXPECT_EQ(belowClicks, 0) << "a release alone is no click";
  EXPECT_EQ(session.Backend().Cursor(), crDefault);
  EXPECT_EQ(session.ColorAt(10, 10), clRed);
  session.Click(10, 10);
  EXPECT_EQ(belowClicks, 1);
  timer->Enabled = false;
  ExpectTheLoopGoesOn();
}

// Closing the main form from a handler ends Run once that handler returns;
// a tick due at the same moment is not delivered after it.
struct CloseFrom {
  const char* name;
  bool fromTimer;
};
void PrintTo(const CloseFrom& c, std::ostream* os) {
  *os << c.name;
}

class MainFormClosedFromAHandler : public testing::TestWithParam<CloseFrom> {};

TEST_P(MainFormClosedFromAHandler, EndsRunAndNothingRunsAfter) {
  std::vector<std::string> log;
  {
    HeadlessSession session;
    TTestForm* form = nullptr;
    session.Start(form);
    TLabel* button = NewComponent<TLabel>(form);
    button->AutoSize = false;
    button->SetBounds(0, 0, 20, 20);
    button->Parent = form;
    TTimer* closing = NewComponent<TTimer>(form);
    TTimer* later = NewComponent<TTimer>(form);
    closing->Interval = 100;
    later->Interval = 100;
    closing->Enabled = GetParam().fromTimer;
    const TNotifyEvent close = [form, &log](TObject*) {
      log.push_back("closing");
      form->Close();
      log.push_back("closed");
    };
    closing->OnTimer = close;
    button->OnClick = close;
    later->OnTimer = [&log](TObject*) { log.push_back("tick"); };
    if (!GetParam().fromTimer) {
      later->Enabled = false;
      session.Backend().Push(PointerDown{{5, 5}});
      session.Backend().Push(PointerUp{{5, 5}});
      session.Backend().Push(PointerDown{{5, 5}});
      session.Backend().Push(PointerUp{{5, 5}});
    }
    Application->Run();
    EXPECT_TRUE(Application->Terminated());
  }
  // The application and its form are gone with the session.
  EXPECT_EQ(log, (std::vector<std::string>{"closing", "closed"}));
}

INSTANTIATE_TEST_SUITE_P(Handlers, MainFormClosedFromAHandler,
                         testing::Values(CloseFrom{"Click", false}, CloseFrom{"Timer", true}),
                         [](const testing::TestParamInfo<CloseFrom>& c) {
                           return std::string(c.param.name);
                         });

}  // namespace
