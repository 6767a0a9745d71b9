// The control tree: ownership and freeing, alignment, stacking and
// hit-testing, on a small form of the test's own.

#include <gtest/gtest.h>

#include "platform/Platform.h"
#include "tests/kit/HeadlessSession.h"

namespace {

// A form built by hand: 100 x 80, white.
class TTestForm : public TForm {};
// No test calls this by name; the expected rectangles and background colours below rest on the
// client size and white set here.
void LoadStoredLayout(TTestForm& form) {
  form.SetClientSize(100, 80);
  form.Color = clWhite;
}

// Each test gets a new session and form. Controls are made with the form as owner, so no test
// deletes them.
class ControlTree : public testing::Test {
 protected:
  void SetUp() override { session.Start(form); }

  // The bounds are left, top, width and height, unlike the TRect values in the expectations, which
  // hold right and bottom: {10, 10, 50, 20} reaches to 60, 30. The form is the owner even when the
  // parent is a panel, and the parent decides where the control is placed.
  template <class T>
  T* Make(TWinControl* parent, TBounds b) {
    T* c = NewComponent<T>(form);
    c->SetBounds(b.Left, b.Top, b.Width, b.Height);
    c->Parent = parent;
    return c;
  }

  // A label of a fixed size, as a click target.
  TLabel* MakeBox(TWinControl* parent, TBounds b) {
    TLabel* label = NewComponent<TLabel>(form);
    // An auto-sized label takes its width from its text, so this must be off for the box to keep
    // the size it is given.
    label->AutoSize = false;
    label->SetBounds(b.Left, b.Top, b.Width, b.Height);
    label->Parent = parent;
    return label;
  }

  HeadlessSession session;
  // Null until SetUp has run.
  TTestForm* form = nullptr;
};

TEST_F(ControlTree, AlignedControlsTakeTheirPlacesInCreationOrder) {
  TPanel* top = Make<TPanel>(form, {0, 0, 10, 10});
  TPanel* bottom = Make<TPanel>(form, {0, 0, 10, 20});
  TPanel* right1 = Make<TPanel>(form, {0, 0, 15, 10});
  TPanel* right2 = Make<TPanel>(form, {0, 0, 25, 10});
  TPanel* client = Make<TPanel>(form, {0, 0, 1, 1});
  // Align is set in the reverse of creation order, so that the places below can only come from
  // creation order.
  client->Align = alClient;
  right2->Align = alRight;
  right1->Align = alRight;
  bottom->Align = alBottom;
  top->Align = alTop;

  EXPECT_EQ(top->BoundsRect(), (TRect{0, 0, 100, 10}));
  EXPECT_EQ(bottom->BoundsRect(), (TRect{0, 60, 100, 80}));
  // The first right-aligned control takes the right-most place.
  EXPECT_EQ(right1->BoundsRect(), (TRect{85, 10, 100, 60}));
  // Top and bottom leave y from 10 to 60. right1 takes 15 from the right edge, 100 - 15 = 85, then
  // right2 takes 25, 85 - 25 = 60. The client control gets the rest.
  EXPECT_EQ(right2->BoundsRect(), (TRect{60, 10, 85, 60}));
  EXPECT_EQ(client->BoundsRect(), (TRect{0, 10, 60, 60}));

  // A hidden control takes no part; the others close up, and it comes back.
  right1->Visible = false;
  EXPECT_EQ(right2->BoundsRect(), (TRect{75, 10, 100, 60}));
  EXPECT_EQ(client->BoundsRect(), (TRect{0, 10, 75, 60}));
  right1->Visible = true;
  // right1 was shown last yet gets its outer place back, so showing a control again does not
  // change its order.
  EXPECT_EQ(right2->BoundsRect(), (TRect{60, 10, 85, 60}));
}

TEST_F(ControlTree, AutoSizedLabelFollowsItsTextAndStaysAgainstItsNeighbour) {
  TLabel* unit = Make<TLabel>(form, {0, 0, 30, 10});
  unit->AutoSize = false;
  unit->Align = alRight;
  TLabel* count = Make<TLabel>(form, {0, 0, 5, 10});
  count->Caption = "1";
  count->Align = alRight;
  const int narrow = count->Width;
  count->Caption = "1000";
  EXPECT_GT(count->Width, narrow);
  // The right edge stays at 100 - 30 = 70, so the longer text makes the label grow to the left.
  EXPECT_EQ(count->Left + count->Width, unit->Left);
  EXPECT_EQ(count->Height, 80);  // aligned right: the full height
}

TEST_F(ControlTree, PanelChildrenAlignInsideTheBevel) {
  TPanel* panel = Make<TPanel>(form, {10, 10, 50, 20});
  panel->BevelOuter = bvSpace;
  TLabel* label = Make<TLabel>(panel, {0, 0, 5, 5});
  label->AutoSize = false;
  label->Align = alClient;
  // A child's bounds are relative to its panel: the bevel takes one pixel on each side, so 50 x 20
  // leaves 1 to 49 and 1 to 19.
  EXPECT_EQ(label->BoundsRect(), (TRect{1, 1, 49, 19}));
  panel->BevelOuter = bvNone;
  // Changing the bevel alone must align the children again.
  EXPECT_EQ(label->BoundsRect(), (TRect{0, 0, 50, 20}));
}

TEST_F(ControlTree, ClicksGoToTheTopMostControlAndWindowedOnesStandAbove) {
  TImage* below = Make<TImage>(form, {0, 0, 60, 60});
  TPanel* panel = Make<TPanel>(form, {20, 20, 30, 30});
  TImage* above = Make<TImage>(form, {0, 0, 60, 60});  // later, but graphic
  // Placed relative to the panel, so on the form it covers 25 to 35 both ways: 27, 27 hits it and
  // 22, 22 hits only the panel.
  TLabel* inPanel = MakeBox(panel, {5, 5, 10, 10});

  std::string clicked;
  below->OnClick = [&](TObject*) { clicked += "below "; };
  above->OnClick = [&](TObject*) { clicked += "above "; };
  panel->OnClick = [&](TObject*) { clicked += "panel "; };
  inPanel->OnClick = [&](TObject*) { clicked += "label "; };

  session.Click(5, 5);    // both images: the later one is on top
  session.Click(22, 22);  // the panel stands above both images
  session.Click(27, 27);  // the label inside the panel
  session.Click(90, 70);  // the form: nothing has OnClick there
  EXPECT_EQ(clicked, "above panel label ");

  above->Visible = false;
  session.Click(5, 5);
  EXPECT_EQ(clicked, "above panel label below ");
}

TEST_F(ControlTree, AClickIsAPressAndReleaseOnTheSameControl) {
  TLabel* a = MakeBox(form, {0, 0, 20, 20});
  TLabel* b = MakeBox(form, {50, 0, 20, 20});
  int clicks = 0;
  // Both labels share the counter, so a click wrongly given to either one would show.
  a->OnClick = b->OnClick = [&](TObject*) { ++clicks; };
  session.Press(5, 5);
  session.Release(55, 5);  // released over another control
  session.Press(5, 5);
  session.Release(95, 75);  // released over the form
  EXPECT_EQ(clicks, 0);
  session.Backend().Push(PointerDown{{5, 5}, MouseButton::Right});
  session.Backend().Push(PointerUp{{5, 5}, MouseButton::Right});
  session.Settle();
  EXPECT_EQ(clicks, 0);  // only the left button clicks
  // The broken-off presses before this must leave nothing behind that stops or doubles a normal
  // click.
  session.Click(5, 5);
  EXPECT_EQ(clicks, 1);
}

TEST_F(ControlTree, OwnerDestroysWhatItOwnsLastCreatedFirst) {
  // Declared outside the inner block because the destructors still write to it when the owner goes
  // out of scope.
  std::vector<std::string> order;
  struct Noted : TComponent {
    explicit Noted(TComponent* owner) : TComponent(owner) {}
    ~Noted() override { log->push_back(Name); }
    std::vector<std::string>* log = nullptr;
  };
  {
    TComponent owner(nullptr);
    for (const char* name : {"a", "b", "c"}) {
      Noted* n = NewComponent<Noted>(&owner);
      n->Name = name;
      // The destructor writes through this pointer, so it must be set before anything is freed.
      n->log = &order;
    }
    EXPECT_EQ(owner.ComponentCount(), 3);
    // Freeing takes the component out of its owner, so "b" is noted first and not destroyed again;
    // the owner then destroys "c" and "a".
    static_cast<Noted*>(owner.FindComponent("b"))->Free();
    EXPECT_EQ(owner.ComponentCount(), 2);
    EXPECT_EQ(owner.FindComponent("b"), nullptr);
  }
  EXPECT_EQ(order, (std::vector<std::string>{"b", "c", "a"}));
}

TEST_F(ControlTree, FreeingAControlRemovesItAndRepaintsWhereItWas) {
  TPanel* panel = Make<TPanel>(form, {10, 10, 20, 20});
  panel->Color = clBlue;
  panel->BevelOuter = bvNone;
  session.Settle();
  EXPECT_EQ(session.ColorAt(15, 15), clBlue);
  // The count is compared with itself less one, so the test does not depend on what else the form
  // owns.
  const int count = form->ComponentCount();
  panel->Free();
  session.Settle();
  EXPECT_EQ(form->ComponentCount(), count - 1);
  EXPECT_TRUE(form->Controls().empty());
  EXPECT_EQ(session.ColorAt(15, 15), clWhite);
}

TEST_F(ControlTree, ControlFreedWhilePressedIsForgotten) {
  TLabel* label = MakeBox(form, {0, 0, 20, 20});
  label->OnClick = [](TObject*) { FAIL() << "a freed control was clicked"; };
  session.Press(5, 5);
  // Freed between press and release, while the press is still waiting for its release.
  label->Free();
  session.Release(5, 5);  // must not touch the freed label
  SUCCEED();
}

TEST_F(ControlTree, ParentFontIsFollowedUntilTheControlHasItsOwn) {
  TPanel* panel = Make<TPanel>(form, {0, 0, 50, 50});
  TLabel* label = Make<TLabel>(panel, {0, 0, 10, 10});
  panel->Font->Name = "Arial";
  EXPECT_EQ(label->Font->Name.Get(), "Arial");
  // Changing one property of the label's font ends the following, but the name already taken from
  // the panel stays, so "Impact" does not reach it.
  label->Font->Height = -20;
  EXPECT_FALSE(label->ParentFont);
  panel->Font->Name = "Impact";
  EXPECT_EQ(label->Font->Name.Get(), "Arial");
}

TEST_F(ControlTree, HandPointCursorOverControlsThatAskForIt) {
  TLabel* link = MakeBox(form, {0, 0, 20, 20});
  link->Cursor = crHandPoint;
  session.Move(5, 5);
  EXPECT_EQ(session.Backend().Cursor(), crHandPoint);
  // This point is outside the 20 x 20 label, so the pointer must get the default cursor back.
  session.Move(50, 50);
  EXPECT_EQ(session.Backend().Cursor(), crDefault);
}

}  // namespace
