// No exception leaves the event loop: what the back end throws while the
// loop waits, polls or presents, and what painting throws, is said on
// standard error (once while it repeats) and the loop goes on; a handler
// out of memory is shown like any failing handler, also when the message
// box fails too.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <new>
#include <ostream>
#include <stdexcept>
#include <string>

#include "platform/Platform.h"
#include "tests/kit/HeadlessSession.h"

namespace {

// A headless back end whose calls throw while their count of failures lasts.
class FaultyBackend : public HeadlessBackend {
 public:
  int openFailures = 0;
  int presentFailures = 0;
  int waitFailures = 0;
  int pollFailures = 0;
  int boxFailures = 0;
  std::function<void()> fail = [] { throw std::bad_alloc(); };

  void OpenWindow(const WindowSpec& spec) override {
    Fail(openFailures);
    HeadlessBackend::OpenWindow(spec);
  }
  void Present(const PixelView& frame, const TRect& dirty, std::optional<TimePoint> due) override {
    Fail(presentFailures);
    HeadlessBackend::Present(frame, dirty, due);
  }
  std::optional<InputEvent> WaitEvent(std::optional<TimePoint> deadline) override {
    Fail(waitFailures);
    return HeadlessBackend::WaitEvent(deadline);
  }
  std::optional<InputEvent> PollEvent() override {
    Fail(pollFailures);
    return HeadlessBackend::PollEvent();
  }
  void ShowMessageBox(const AnsiString& title, const AnsiString& text) override {
    Fail(boxFailures);
    HeadlessBackend::ShowMessageBox(title, text);
  }

 private:
  void Fail(int& failures) {
    if (failures <= 0) return;
    --failures;
    fail();
  }
};

// A box that cannot paint while `failing` is set.
class TFragileBox : public TLabel {
 public:
  using TLabel::TLabel;
  bool failing = false;
  void Paint(TCanvas& canvas) override {
    if (failing) throw Exception("cannot paint the box");
    TLabel::Paint(canvas);
  }
};

// 60 x 20: a green label at the left turns the panel at the right red.
class TFaultForm : public TForm {
 public:
  TPanel* Panel = nullptr;
  TLabel* Button = nullptr;
  TTimer* Ticker = nullptr;
  int clicks = 0;
  int ticks = 0;
  void ButtonClick(TObject*) {
    ++clicks;
    Panel->Color = clRed;
  }
  // Closes the window on its third tick.
  void TickerTimer(TObject*) {
    if (++ticks == 3) Close();
  }
};

void LoadStoredLayout(TFaultForm& form) {
  static const TFormLayout<TFaultForm> layout{
      .Form = {.ClientWidth = 60, .ClientHeight = 20, .Caption = "Faults", .Color = clWhite},
      .Components = {
          PanelRow<TFaultForm>{"Panel",
                               &TFaultForm::Panel,
                               "",
                               {30, 0, 30, 20},
                               {.BevelOuter = bvNone, .Color = clBlue}},
          LabelRow<TFaultForm>{"Button",
                               &TFaultForm::Button,
                               "",
                               {0, 0, 20, 20},
                               {.AutoSize = false, .Caption = "", .Color = clGreen},
                               &TFaultForm::ButtonClick},
          TimerRow<TFaultForm>{
              "Ticker", &TFaultForm::Ticker, "", {}, {.Interval = 100}, &TFaultForm::TickerTimer},
      }};
  layout.LoadInto(form);
}

int Lines(const std::string& text) {
  return static_cast<int>(std::count(text.begin(), text.end(), '\n'));
}

class LoopFailure : public testing::Test {
 protected:
  void SetUp() override {
    session.Start(form);
    fragile = NewComponent<TFragileBox>(form);
    fragile->AutoSize = false;
    fragile->Color = clGreen;
    fragile->SetBounds(20, 0, 10, 20);
    fragile->Parent = form;
  }
  FaultyBackend& Backend() { return static_cast<FaultyBackend&>(session.Backend()); }

  HeadlessSession session{std::make_unique<FaultyBackend>()};
  TFaultForm* form = nullptr;
  TFragileBox* fragile = nullptr;
};

struct Fault {
  const char* name;
  // Makes the next call of one step throw once.
  std::function<void(LoopFailure&, FaultyBackend&, TFragileBox&)> arm;
  std::string said;
};
void PrintTo(const Fault& f, std::ostream* os) {
  *os << f.name;
}

class OneStepFails : public LoopFailure, public testing::WithParamInterface<Fault> {};

// A click through ProcessMessages, then timer ticks through Run until the
// form closes itself: whichever step failed once, everything happens and the
// screen shows it.
TEST_P(OneStepFails, TheLoopSaysItOnceAndGoesOn) {
  GetParam().arm(*this, Backend(), *fragile);
  testing::internal::CaptureStderr();
  session.Backend().Push(PointerDown{{5, 5}});
  session.Backend().Push(PointerUp{{5, 5}});
  session.Settle();
  session.Settle();
  fragile->failing = false;
  Application->Run();
  session.Settle();
  const std::string err = testing::internal::GetCapturedStderr();

  EXPECT_EQ(form->clicks, 1);
  EXPECT_EQ(form->ticks, 3);
  EXPECT_EQ(session.ColorAt(45, 10), clRed);
  EXPECT_EQ(session.ColorAt(25, 10), clGreen) << "the box was not painted again";
  EXPECT_EQ(Lines(err), 1) << err;
  EXPECT_NE(err.find(": " + GetParam().said + "\n"), std::string::npos) << err;
  EXPECT_EQ(session.MessageBoxCount(), 0u) << "the loop's own failures need no box";
}

INSTANTIATE_TEST_SUITE_P(
    Steps, OneStepFails,
    testing::Values(Fault{"PresentOutOfMemory",
                          [](LoopFailure&, FaultyBackend& b, TFragileBox&) {
                            b.presentFailures = 1;
                          },
                          "Out of memory"},
                    Fault{"PresentFails",
                          [](LoopFailure&, FaultyBackend& b, TFragileBox&) {
                            b.fail = [] {
                              throw std::runtime_error("SDL_CreateTexture: Out of memory");
                            };
                            b.presentFailures = 1;
                          },
                          "SDL_CreateTexture: Out of memory"},
                    Fault{"PollOutOfMemory",
                          [](LoopFailure&, FaultyBackend& b, TFragileBox&) { b.pollFailures = 1; },
                          "Out of memory"},
                    Fault{"WaitOutOfMemory",
                          [](LoopFailure&, FaultyBackend& b, TFragileBox&) { b.waitFailures = 1; },
                          "Out of memory"},
                    Fault{"WaitThrowsSomethingElse",
                          [](LoopFailure&, FaultyBackend& b, TFragileBox&) {
                            b.fail = [] { throw 42; };
                            b.waitFailures = 1;
                          },
                          "An exception of an unknown kind"},
                    Fault{"PaintFails",
                          [](LoopFailure&, FaultyBackend&, TFragileBox& box) {
                            box.failing = true;
                            box.Invalidate();
                          },
                          "cannot paint the box"}),
    [](const testing::TestParamInfo<Fault>& f) { return std::string(f.param.name); });

TEST_F(LoopFailure, AFailureAtEveryTurnIsSaidOnceAndTheFrameComesWhenItStops) {
  Backend().presentFailures = 1000;
  testing::internal::CaptureStderr();
  session.Click(5, 5);
  session.Advance(milliseconds(250));
  Backend().presentFailures = 0;
  session.Settle();
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(Lines(err), 1) << err;
  EXPECT_EQ(session.ColorAt(45, 10), clRed);
}

// A handler out of memory is a failing handler: a message box and a line.
// A box that fails too leaves the line, and the loop goes on.
class HandlerOutOfMemory : public LoopFailure, public testing::WithParamInterface<bool> {};

TEST_P(HandlerOutOfMemory, IsShownAndTheLoopGoesOn) {
  const bool boxFails = GetParam();
  Backend().boxFailures = boxFails ? 1 : 0;
  form->Button->OnClick = [](TObject*) { throw std::bad_alloc(); };
  testing::internal::CaptureStderr();
  session.Click(5, 5);
  session.Advance(milliseconds(250));
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(Lines(err), 1) << err;
  EXPECT_NE(err.find(": Out of memory\n"), std::string::npos) << err;
  ASSERT_EQ(session.MessageBoxCount(), boxFails ? 0u : 1u);
  if (!boxFails) {
    EXPECT_EQ(session.Backend().MessageBoxes()[0].text, "Out of memory");
  }
  EXPECT_EQ(form->ticks, 2);
}

INSTANTIATE_TEST_SUITE_P(Box, HandlerOutOfMemory, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& b) {
                           return std::string(b.param ? "BoxFailsToo" : "BoxShown");
                         });

// Says on standard error when it is closed.
class ClosingBackend : public FaultyBackend {
 public:
  ~ClosingBackend() override { std::fputs("back end closed\n", stderr); }
};

// The line, then the back end (its window system, its sound) closed before
// the process ends.
TEST(LoopFailureDeath, AWindowThatCannotOpenEndsTheProgramWithALine) {
  EXPECT_EXIT(
      {
        auto backend = std::make_unique<ClosingBackend>();
        backend->openFailures = 1;
        HeadlessSession session(std::move(backend));
        TFaultForm* form = nullptr;
        session.App().Initialize();
        session.App().CreateForm(form);
        session.App().Run();
      },
      testing::ExitedWithCode(1), ": Out of memory\nback end closed\n$");
}

}  // namespace
