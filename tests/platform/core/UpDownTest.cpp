// The up-down control: steps, limits, wrap, holding a button, arrow keys and
// the pressed look.

#include <gtest/gtest.h>

#include "platform/Platform.h"
#include "tests/kit/HeadlessSession.h"

namespace {

// Records what the control reports: the position is read inside the handler, so each entry shows
// that the step was already made when `OnClick` was raised.
class TUpDownForm : public TForm {
 public:
  TUpDown* Arrows = nullptr;
  std::vector<std::pair<int, TUDBtnType>> clicks;  // position after, button
  void ArrowsClick(TObject*, TUDBtnType button) { clicks.emplace_back(Arrows->Position, button); }
};

// The layout is built once and loaded into each test's form. The control covers 10 to 25 in both
// directions, its up button above row 18 and its down button from there on. Position 1 in a range
// of 0 to 3 leaves two steps up and one down, which the expected click lists count on.
void LoadStoredLayout(TUpDownForm& form) {
  static const TFormLayout<TUpDownForm> layout{
      .Form = {.ClientWidth = 40, .ClientHeight = 40, .Color = clWhite},
      .Components = {UpDownRow<TUpDownForm>{"Arrows",
                                            &TUpDownForm::Arrows,
                                            "",
                                            {10, 10, 16, 16},
                                            {.Min = 0, .Max = 3, .Position = 1, .TabOrder = 1},
                                            &TUpDownForm::ArrowsClick}}};
  layout.LoadInto(form);
}

// `Start` sets `form`, so tests may use it at once. Each test gets a new session and form and
// begins at position 1 with no clicks recorded.
class UpDown : public testing::Test {
 protected:
  void SetUp() override { session.Start(form); }
  void ClickUp() { session.Click(15, 12); }
  void ClickDown() { session.Click(15, 23); }
  HeadlessSession session;
  TUpDownForm* form = nullptr;
};

TEST_F(UpDown, EachStepThatMovesRaisesOnClickAndNoneAtTheLimits) {
  ClickUp();
  ClickUp();
  ClickUp();  // at Max already: nothing
  ClickDown();
  EXPECT_EQ(form->clicks,
            (std::vector<std::pair<int, TUDBtnType>>{{2, btNext}, {3, btNext}, {2, btPrev}}));
  // Setting the position from code must not raise `OnClick`, nor may the click at Min that
  // follows: the count of 3 at the end covers both.
  form->Arrows->Position = 0;
  ClickDown();
  EXPECT_EQ(form->Arrows->Position, 0);
  EXPECT_EQ(form->clicks.size(), 3u);
}

TEST_F(UpDown, StepToGoesOneStepAtATimeEachRaisingOnClick) {
  form->Arrows->StepTo(3);
  form->Arrows->StepTo(0);
  form->Arrows->StepTo(100);  // kept within Max
  EXPECT_EQ(form->clicks, (std::vector<std::pair<int, TUDBtnType>>{{2, btNext},
                                                                   {3, btNext},
                                                                   {2, btPrev},
                                                                   {1, btPrev},
                                                                   {0, btPrev},
                                                                   {1, btNext},
                                                                   {2, btNext},
                                                                   {3, btNext}}));
}

// The handler set here replaces `ArrowsClick`, so it has to record the clicks itself. On reaching
// 3 it asks for 2 while the walk to 8 is still under way; the outer call must give up its own
// target when the inner one returns, or the position would go on to 8. The step back to 2 does not
// ask again, so the nesting ends.
TEST_F(UpDown, StepToAskedAgainFromInsideOnClickHeadsForTheNewerTarget) {
  form->Arrows->Max = 10;
  form->Arrows->OnClick = [this](TObject*, TUDBtnType button) {
    form->clicks.emplace_back(form->Arrows->Position, button);
    if (form->Arrows->Position == 3) form->Arrows->StepTo(2);
  };
  form->Arrows->StepTo(8);
  EXPECT_EQ(form->Arrows->Position, 2);
  EXPECT_EQ(form->clicks.size(), 3u);  // 2, 3, then back to 2
}

// With steps of 3 from 1, position 5 is never met exactly. The walk has to end on passing it; one
// that waited for equality would swing between 4 and 7 for ever. Max is raised first, as the
// target would otherwise be cut to 3.
TEST_F(UpDown, StepToAnUnreachablePositionStopsPastIt) {
  form->Arrows->Max = 10;
  form->Arrows->Increment = 3;
  form->Arrows->StepTo(5);  // 1, 4, 7
  EXPECT_EQ(form->Arrows->Position, 7);
  EXPECT_EQ(form->clicks.size(), 2u);
}

// One step past Max lands on Min and one step below Min lands on Max.
TEST_F(UpDown, WrapGoesRoundAtTheLimits) {
  form->Arrows->Wrap = true;
  form->Arrows->Position = 3;
  ClickUp();
  EXPECT_EQ(form->Arrows->Position, 0);
  ClickDown();
  EXPECT_EQ(form->Arrows->Position, 3);
}

TEST_F(UpDown, PositionIsKeptWithinTheRange) {
  form->Arrows->Position = 10;
  EXPECT_EQ(form->Arrows->Position, 3);
  form->Arrows->Position = -4;
  EXPECT_EQ(form->Arrows->Position, 0);
}

// Max is raised so that the limit of 3 does not end the repeat early. The press gives 1 click, the
// delay 1 more and ten intervals 10, which makes 12, and from position 1 that is 13. Stopping 1 ms
// short of the delay pins down its exact length.
TEST_F(UpDown, HoldingAButtonRepeatsAfterADelay) {
  form->Arrows->Max = 999;
  session.Press(15, 12);
  EXPECT_EQ(form->clicks.size(), 1u);  // the press itself steps
  session.Advance(milliseconds(TUpDown::RepeatDelayMs - 1));
  EXPECT_EQ(form->clicks.size(), 1u);
  session.Advance(milliseconds(1));
  EXPECT_EQ(form->clicks.size(), 2u);
  session.Advance(milliseconds(TUpDown::RepeatIntervalMs * 10));
  EXPECT_EQ(form->clicks.size(), 12u);
  session.Release(15, 12);
  session.Advance(milliseconds(1000));
  EXPECT_EQ(form->clicks.size(), 12u);
  EXPECT_EQ(form->Arrows->Position, 13);
}

TEST_F(UpDown, DraggingOffTheButtonPausesTheRepeat) {
  form->Arrows->Max = 999;
  session.Press(15, 12);
  // This point is on the form but outside the control. The mouse button is still held, yet no
  // button counts as pressed and the second that follows adds no step.
  session.Move(35, 35);
  session.Advance(milliseconds(1000));
  EXPECT_EQ(form->clicks.size(), 1u);
  EXPECT_FALSE(form->Arrows->PressedButton().has_value());
  session.Release(35, 35);
}

TEST_F(UpDown, ArrowKeysStepWhileItHasTheFocus) {
  // Nothing was clicked: the form gives its one control the focus at the start, which is what lets
  // the keys reach it. They go 1, 2, 3, 2.
  EXPECT_EQ(form->ActiveControl(), form->Arrows);
  session.Key(Key::Up);
  session.Key(Key::Up);
  session.Key(Key::Down);
  EXPECT_EQ(form->Arrows->Position, 2);
  form->Arrows->ArrowKeys = false;
  session.Key(Key::Up);
  EXPECT_EQ(form->Arrows->Position, 2);
}

TEST_F(UpDown, PressedButtonLooksPressed) {
  session.Settle();
  // The up button's top-left edge is light when raised, dark when pressed.
  EXPECT_EQ(session.ColorAt(10, 10), clBtnHighlight);
  session.Press(15, 12);
  EXPECT_EQ(session.ColorAt(10, 10), clBtnShadow);
  // Row 18 is the first of the lower half: 10 plus half the height of 16.
  EXPECT_EQ(session.ColorAt(10, 18), clBtnHighlight);  // the down button is not
  session.Release(15, 12);
  EXPECT_EQ(session.ColorAt(10, 10), clBtnHighlight);
}

}  // namespace
