// The window's text at every count a long run shows: each caption is drawn
// whole, inside the window and inside its own control, and no control
// painted above it covers any of it.

#include <set>
#include <string>
#include <vector>

#include "platform/core/Panel.h"
#include "platform/graphics/FontLibrary.h"
#include "tests/program/ProgramFixture.h"

namespace {

constexpr TRect kClientArea{0, 0, 155, 340};

std::string Show(const TRect& r) {
  return std::to_string(r.Left) + "," + std::to_string(r.Top) + " to " + std::to_string(r.Right) +
         "," + std::to_string(r.Bottom);
}

// One caption as the window shows it: where its ink lies, in the window.
struct ShownText {
  const TControl* control;
  std::string caption;
  TRect ink;
  TRect clip;  // where its control may paint
};

class TextFits : public Zarvento {
 protected:
  // The ink of `caption` drawn alone in `font` with its cell's corner at `at`.
  TRect InkAt(FontSpec font, const std::string& caption, TPoint at) {
    FontLibrary& fonts = session.App().Fonts();
    font.Color = clBlack;
    const TSize extent = fonts.TextExtent(font, caption);
    constexpr int kMargin = 16;  // room for ink outside the cell
    TBitmap alone(extent.Width + 2 * kMargin, extent.Height + 2 * kMargin);
    fonts.TextOut(alone.View(), alone.View().Bounds(), kMargin, kMargin, font, caption);
    TRect ink;
    for (int y = 0; y < alone.Height(); ++y) {
      for (int x = 0; x < alone.Width(); ++x) {
        if (alone.At(x, y) != ToPixel(clWhite)) ink = ink.Union(TRect::FromBounds(x, y, 1, 1));
      }
    }
    return ink.Offset(at.X - kMargin, at.Y - kMargin);
  }

  // The area a control paints in: its own rectangle inside its parents'.
  static TRect ClipOf(const TControl* control) {
    TRect clip = control->FormRect();
    for (const TControl* p = control->Parent; p != nullptr; p = p->Parent) {
      clip = clip.Intersect(p->FormRect());
    }
    return clip.Intersect(kClientArea);
  }

  ShownText LabelText(const TLabel* label) {
    const TRect box = label->FormRect();
    const TSize extent =
        session.App().Fonts().TextExtent(label->Font->Spec(), label->Caption.Get());
    const TPoint at =
        PlaceText({box.Width(), box.Height()}, extent, label->Alignment, label->Layout);
    return {label, label->Caption,
            InkAt(label->Font->Spec(), label->Caption, {box.Left + at.X, box.Top + at.Y}),
            ClipOf(label)};
  }

  // A panel's caption sits inside its bevel, centred from top to bottom.
  ShownText PanelText(const TPanel* panel) {
    const int inset = panel->BevelOuter == bvNone ? 0 : TPanel::BevelWidth;
    const TRect inside = panel->FormRect();
    const TRect area{inside.Left + inset, inside.Top + inset, inside.Right - inset,
                     inside.Bottom - inset};
    const TSize extent =
        session.App().Fonts().TextExtent(panel->Font->Spec(), panel->Caption.Get());
    const TPoint at = PlaceText({area.Width(), area.Height()}, extent, panel->Alignment, tlCenter);
    return {panel, panel->Caption,
            InkAt(panel->Font->Spec(), panel->Caption, {area.Left + at.X, area.Top + at.Y}),
            ClipOf(panel).Intersect(area)};
  }

  // Every caption the window shows now.
  std::vector<ShownText> ShownTexts() {
    std::vector<ShownText> texts;
    for (const TLabel* label :
         {Form1->Label1, Form1->Label2, Form1->Label3, Form1->Label4, Form1->Label5, Form1->Label6,
          Form1->Label7, Form1->Label8, Form1->Label9}) {
      if (label->Showing() && !label->Caption.Get().empty()) texts.push_back(LabelText(label));
    }
    if (Form1->Panel2->Showing()) texts.push_back(PanelText(Form1->Panel2));
    return texts;
  }

  // The area of `other` that hides what is painted under it: its ink when it
  // is a transparent label, else its whole rectangle.
  TRect Cover(const TControl* other) {
    if (const auto* label = dynamic_cast<const TLabel*>(other); label && label->Transparent) {
      return LabelText(label).ink;
    }
    return ClipOf(other);
  }

  // The visible controls painted after `text`'s own: its later siblings
  // (windowed ones after all graphic ones), or, for a panel's caption, the
  // panel's children.
  static std::vector<const TControl*> PaintedAbove(const ShownText& text) {
    std::vector<const TControl*> above;
    if (text.control == Form1->Panel2) {
      for (const TControl* child : Form1->Panel2->Controls()) {
        if (child->Showing()) above.push_back(child);
      }
      return above;
    }
    const std::vector<TControl*>& siblings = text.control->Parent.Get()->Controls();
    bool after = false;
    for (const TControl* sibling : siblings) {
      if (sibling == text.control) {
        after = true;
      } else if (sibling->Showing() && (after || sibling->IsWindowed())) {
        above.push_back(sibling);
      }
    }
    return above;
  }

  // What a person would see wrong with the window's text now: nothing, or
  // one line per fault.
  std::string Faults() {
    std::string faults;
    for (const ShownText& text : ShownTexts()) {
      const std::string what = text.control->Name + " \"" + text.caption + "\"";
      if (text.ink.IsEmpty()) {
        faults += what + " shows no ink\n";
        continue;
      }
      if (text.ink.Intersect(text.clip) != text.ink) {
        faults += what + " is clipped: ink " + Show(text.ink) + " in " + Show(text.clip) + "\n";
      }
      for (const TControl* other : PaintedAbove(text)) {
        if (!text.ink.Intersect(Cover(other)).IsEmpty()) {
          faults += what + " is covered by " + other->Name + "\n";
        }
      }
    }
    return faults;
  }
};

TEST_F(TextFits, AtEverySecondAndMinuteOfALongRun) {
  SetTempo(0);  // no beats: only the clock moves
  Start();
  EXPECT_EQ(Faults(), "") << "at start";
  std::set<std::string> secondsSeen{Form1->Label2->Caption}, minutesSeen;
  for (int second = 1; second <= 99 * 59; ++second) {
    session.Advance(milliseconds(1000));
    secondsSeen.insert(Form1->Label2->Caption);
    minutesSeen.insert(Form1->Label7->Caption);
    const std::string faults = Faults();
    ASSERT_EQ(faults, "") << "at " << Form1->Label7->Caption.Get() << " min "
                          << Form1->Label2->Caption.Get() << " s";
  }
  for (int count = 0; count <= 58; ++count) EXPECT_TRUE(secondsSeen.contains(IntToStr(count)));
  for (int count = 1; count <= 99; ++count) EXPECT_TRUE(minutesSeen.contains(IntToStr(count)));
  EXPECT_EQ(Form1->Label3->Caption, "Minutes");
}

TEST_F(TextFits, AtEveryTempo) {
  ToggleBeep();  // struck through, as it may be
  for (int tempo = 0; tempo <= 999; ++tempo) {
    SetTempo(tempo);
    ASSERT_EQ(Faults(), "") << "at tempo " << tempo;
    if (tempo == 500) ToggleBeep();
  }
  EXPECT_EQ(Form1->Panel2->Caption, "999");
}

}  // namespace
