// The application: a click reaching a handler and the screen, re-entrant
// ProcessMessages, exceptions reported while the loop goes on, and the
// application's own lifetime.

#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <stdexcept>
#include <vector>

#include "platform/Platform.h"
#include "tests/kit/HeadlessSession.h"

namespace {

// A tiny demo window: a green label that turns the panel red when clicked.
class TDemoForm : public TForm {
 public:
  TPanel* Panel = nullptr;
  TLabel* Button = nullptr;
  TTimer* Ticker = nullptr;
  void ButtonClick(TObject*) { Panel->Color = clRed; }
};

// Has to stand in the same namespace as TDemoForm, where CreateForm finds it by the argument's
// type. The layout is built once and shared by all the tests, though each of them loads it into a
// form of its own.
void LoadStoredLayout(TDemoForm& form) {
  static const TFormLayout<TDemoForm> layout{
      .Form = {.ClientWidth = 120, .ClientHeight = 60, .Caption = "Demo", .Color = clWhite},
      .Components = {
          PanelRow<TDemoForm>{"Panel",
                              &TDemoForm::Panel,
                              "",
                              {60, 0, 60, 60},
                              {.BevelOuter = bvNone, .Color = clBlue}},
          LabelRow<TDemoForm>{"Button",
                              &TDemoForm::Button,
                              "",
                              {5, 5, 40, 20},
                              {.AutoSize = false, .Caption = "Go", .Color = clGreen},
                              &TDemoForm::ButtonClick},
          TimerRow<TDemoForm>{
              "Ticker", &TDemoForm::Ticker, "", {}, {.Enabled = false, .Interval = 100}},
      }};
  layout.LoadInto(form);
}

// Every test gets a new session and form, so clock, beeps and message boxes start afresh. The form
// belongs to the session's application; the pointer here only refers to it.
class ApplicationTest : public testing::Test {
 protected:
  void SetUp() override { session.Start(form); }
  HeadlessSession session;
  TDemoForm* form = nullptr;
};

TEST_F(ApplicationTest, WindowOpensWithTheFormsProperties) {
  const WindowSpec& window = session.Backend().Window();
  EXPECT_EQ(window.caption, "Demo");
  EXPECT_EQ(window.clientSize, (TSize{120, 60}));
  // Each point lies in one area only: x 50 is past the label's right edge, 5 + 40 = 45, and short
  // of the panel at 60; (100, 30) is inside the panel, and (10, 22) inside the label, which
  // reaches down to 25.
  EXPECT_EQ(session.ColorAt(50, 50), clWhite);
  EXPECT_EQ(session.ColorAt(100, 30), clBlue);
  EXPECT_EQ(session.ColorAt(10, 22), clGreen);
}

TEST_F(ApplicationTest, ClickRunsTheHandlerAndTheScreenShowsIt) {
  // Opening the window has presented already, so the test compares counts instead of expecting a
  // fixed number.
  const int presents = session.Backend().PresentCount();
  session.Click(10, 10);
  EXPECT_EQ(session.ColorAt(100, 30), clRed);
  EXPECT_GT(session.Backend().PresentCount(), presents);
  // Nothing changed, nothing is presented.
  const int after = session.Backend().PresentCount();
  session.Settle();
  EXPECT_EQ(session.Backend().PresentCount(), after);
}

TEST_F(ApplicationTest, ProcessMessagesInsideAHandlerRunsWhatIsWaiting) {
  std::vector<std::string> log;
  form->Ticker->OnTimer = [&](TObject*) { log.push_back("tick"); };
  form->Ticker->Enabled = true;
  // Only the outermost click queues another; without this count every nested click would queue one
  // more and the nesting would not end.
  int depth = 0;
  form->Button->OnClick = [&](TObject*) {
    ++depth;
    log.push_back("click " + std::to_string(depth));
    // Another click is already waiting: it runs inside this one.
    if (depth == 1) session.Backend().Push(PointerDown{{10, 10}});
    if (depth == 1) session.Backend().Push(PointerUp{{10, 10}});
    // Makes the 100 ms ticker due while the second click is still waiting, so that both compete
    // for the next ProcessMessages.
    session.MoveClock(milliseconds(100));
    Application->ProcessMessages();
    log.push_back("end " + std::to_string(depth));
    --depth;
  };
  session.Click(10, 10);
  // The waiting click goes before the due tick, and the tick then runs from the inner
  // ProcessMessages. By then the clock stands at 200 ms, two periods on, yet there is one tick:
  // missed periods are not made up.
  EXPECT_EQ(log, (std::vector<std::string>{"click 1", "click 2", "tick", "end 2", "end 1"}));
}

TEST_F(ApplicationTest, ExceptionInAHandlerIsReportedAndTheLoopGoesOn) {
  form->Button->OnClick = [](TObject*) { StrToInt("12a"); };
  testing::internal::CaptureStderr();
  session.Click(10, 10);
  const std::string err = testing::internal::GetCapturedStderr();
  // Stops the test here if no box appeared, since the next lines read the first one.
  ASSERT_EQ(session.MessageBoxCount(), 1u);
  EXPECT_EQ(session.Backend().MessageBoxes()[0].text, "'12a' is not a valid integer value");
  EXPECT_EQ(session.Backend().MessageBoxes()[0].title, "Demo");
  EXPECT_NE(err.find("'12a' is not a valid integer value"), std::string::npos);

  int ticks = 0;
  form->Ticker->OnTimer = [&](TObject*) { ++ticks; };
  form->Ticker->Enabled = true;
  // Ticks fall at 100, 200 and 300 ms; the last counts because Advance includes its end.
  session.Advance(milliseconds(300));
  EXPECT_EQ(ticks, 3);
}

TEST_F(ApplicationTest, CloseButtonEndsRun) {
  // Pushed straight to the back end, which handles nothing yet, so the request is still waiting
  // when Run starts. Without it Run would not return.
  session.Backend().Push(CloseRequest{});
  Application->Run();  // returns: the main form closed
  EXPECT_TRUE(Application->Terminated());
}

// Once the window has closed nothing runs any more, however much time the
// test lets pass: a running timer's due tick is never taken.
TEST_F(ApplicationTest, TimePassesAfterTheWindowClosedWithoutTicks) {
  int ticks = 0;
  form->Ticker->OnTimer = [&](TObject*) { ++ticks; };
  form->Ticker->Enabled = true;
  session.Advance(milliseconds(250));
  session.Backend().Push(CloseRequest{});
  session.Settle();
  session.Advance(milliseconds(1000));
  // The ticks at 100 and 200 ms came before the close; those due from 300 ms on are dropped, while
  // the clock still reaches 250 + 1000 = 1250.
  EXPECT_EQ(ticks, 2);
  EXPECT_EQ(session.Elapsed(), milliseconds(1250));
}

// The program's application lives from main's ProgramApplication to main's
// return: nothing makes one on its own before, and it is gone after, closed
// form first, back end last.
std::vector<const char*> closed;

class TClosingForm : public TForm {
 public:
  ~TClosingForm() override { closed.push_back("form"); }
};
// CreateForm needs an overload for each form class, even for one without components.
void LoadStoredLayout(TClosingForm&) {}

class ClosingBackend : public HeadlessBackend {
 public:
  ~ClosingBackend() override { closed.push_back("back end"); }
};

// A plain TEST, because the fixture above would already have made an application. Components
// refuse to be built without one, and the attempt must not bring one into being.
TEST(ProgramApplication, NoneBeforeMainMakesIt) {
  ASSERT_EQ(Application, nullptr);
  EXPECT_THROW(TTimer(nullptr), std::logic_error);
  EXPECT_THROW(TImage(nullptr), std::logic_error);
  EXPECT_EQ(Application, nullptr);
}

TEST(ProgramApplication, ClosesTheFormsThenTheBackEndBeforeMainReturns) {
  // The list is shared by the whole file, so an earlier entry, such as one from a repeated run,
  // would spoil the comparison.
  closed.clear();
  {
    ProgramApplication program(std::make_unique<ClosingBackend>());
    ASSERT_EQ(Application, &*program);
    TClosingForm* form = nullptr;
    Application->CreateForm(form);
    Application->ShowMainForm();
    // Nothing may be destroyed while the program is still inside the block, which stands in for
    // main's body.
    EXPECT_TRUE(closed.empty());
  }
  EXPECT_EQ(closed, (std::vector<const char*>{"form", "back end"}));
  EXPECT_EQ(Application, nullptr);
}

TEST(Conversions, TextAndNumbers) {
  EXPECT_EQ(IntToStr(0), "0");
  EXPECT_EQ(IntToStr(-42), "-42");
  EXPECT_EQ(StrToInt("59"), 59);
  EXPECT_EQ(StrToInt("-7"), -7);
  EXPECT_EQ(Trunc(6666.67), 6666);
  // Truncation goes towards zero: rounding down would give -3.
  EXPECT_EQ(Trunc(-2.5), -2);
  // The whole text must be a decimal integer that fits an int: blanks, a fraction, a hex prefix, a
  // doubled sign and a number past the range are all refused, not read in part.
  for (const char* bad : {"", " 1", "1 ", "1.0", "0x10", "abc", "99999999999", "--1"}) {
    EXPECT_THROW(StrToInt(bad), EConvertError) << bad;
  }
  EXPECT_THROW(Trunc(std::numeric_limits<double>::infinity()), EConvertError);
}

}  // namespace
