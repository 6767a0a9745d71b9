#pragma once
// A form's stored layout as data: the window's properties, then one row per
// component in creation order, each with its kind, name, parent, bounds,
// the properties that differ from the defaults, and its event handlers.
//
// Creating the form applies the rows in order: each component is created
// with the form as owner, given its properties, bound to the form's field
// of the same name, and its events bound to the form's methods.

#include <optional>
#include <span>
#include <variant>
#include <vector>

#include "platform/core/Form.h"
#include "platform/core/Image.h"
#include "platform/core/Label.h"
#include "platform/core/Panel.h"
#include "platform/core/Timer.h"
#include "platform/core/UpDown.h"

struct TBounds {
  int Left = 0;
  int Top = 0;
  int Width = 0;
  int Height = 0;
};

template <class F>
using FormHandler = void (F::*)(TObject* Sender);

template <class F>
struct FormRow {
  int Left = 0;
  int Top = 0;
  int ClientWidth = 0;
  int ClientHeight = 0;
  TFormBorderStyle BorderStyle = bsSizeable;
  AnsiString Caption;
  TColor Color = clBtnFace;
  FontSpec Font;
  std::span<const std::uint8_t> Icon;  // an ICO file
  // The name of the control that has the focus when the window opens;
  // none: the first in tab order.
  const char* ActiveControl = nullptr;
  FormHandler<F> OnCreate = nullptr;
  void (F::*OnKeyDown)(TObject* Sender, Key Pressed) = nullptr;
};

struct ImageProperties {
  std::optional<TAlign> Align;
  std::optional<bool> AutoSize;
  std::span<const std::uint8_t> Picture;  // a BMP file
  std::optional<AnsiString> Hint;
};

struct PanelProperties {
  std::optional<TAlign> Align;
  std::optional<AnsiString> Caption;
  std::optional<TAlignment> Alignment;
  std::optional<TBevelCut> BevelOuter;
  std::optional<TColor> Color;
  std::optional<FontSpec> Font;
  std::optional<int> TabOrder;
};

struct LabelProperties {
  std::optional<TAlign> Align;
  std::optional<bool> AutoSize;
  std::optional<TCursor> Cursor;
  std::optional<AnsiString> Caption;
  std::optional<TAlignment> Alignment;
  std::optional<TColor> Color;
  std::optional<FontSpec> Font;
  std::optional<bool> Transparent;
  std::optional<TTextLayout> Layout;
  std::optional<bool> Visible;
  std::optional<bool> TabStop;
  std::optional<bool> Toggle;
};

struct UpDownProperties {
  std::optional<SmallInt> Min;
  std::optional<SmallInt> Max;
  std::optional<SmallInt> Position;
  std::optional<bool> Wrap;
  std::optional<TUDAlignButton> AlignButton;
  std::optional<int> Increment;
  std::optional<bool> ArrowKeys;
  std::optional<int> TabOrder;
  std::optional<AnsiString> Hint;
};

struct TimerProperties {
  std::optional<bool> Enabled;
  std::optional<unsigned> Interval;
};

template <class F, class Control, class Properties, class Event = FormHandler<F>>
struct ComponentRow {
  const char* Name;
  Control* F::*Field;
  const char* Parent;  // a panel's name; "" for the form itself
  TBounds Bounds;
  Properties Set;
  Event On = nullptr;  // OnClick, or OnTimer for a timer
};

template <class F>
using ImageRow = ComponentRow<F, TImage, ImageProperties>;
template <class F>
using PanelRow = ComponentRow<F, TPanel, PanelProperties>;
template <class F>
using LabelRow = ComponentRow<F, TLabel, LabelProperties>;
template <class F>
using UpDownRow = ComponentRow<F, TUpDown, UpDownProperties, void (F::*)(TObject*, TUDBtnType)>;
template <class F>
using TimerRow = ComponentRow<F, TTimer, TimerProperties>;

template <class F>
using LayoutRow = std::variant<ImageRow<F>, PanelRow<F>, LabelRow<F>, UpDownRow<F>, TimerRow<F>>;

template <class F>
struct TFormLayout {
  FormRow<F> Form;
  std::vector<LayoutRow<F>> Components;

  void LoadInto(F& form) const;
};

// ---- applying the rows ------------------------------------------------------

namespace layout_detail {

template <class T, class V>
void SetIf(T& property, const std::optional<V>& value) {
  if (value) property = *value;
}

template <class F>
TWinControl& ParentOf(F& form, const char* name) {
  if (name == nullptr || *name == '\0') return form;
  auto* parent = dynamic_cast<TWinControl*>(form.FindComponent(name));
  if (parent == nullptr) throw Exception(AnsiString("layout: no parent named ") + name);
  return *parent;
}

template <class F, class C, class P, class E>
C& Create(F& form, const ComponentRow<F, C, P, E>& row) {
  C* c = NewComponent<C>(&form);
  c->Name = row.Name;
  form.*row.Field = c;
  return *c;
}

template <class F, class C, class P, class E>
void Place(F& form, C& c, const ComponentRow<F, C, P, E>& row) {
  c.SetBounds(row.Bounds.Left, row.Bounds.Top, row.Bounds.Width, row.Bounds.Height);
  c.Parent = &ParentOf(form, row.Parent);
}

template <class F>
TNotifyEvent Bind(F& form, FormHandler<F> handler) {
  if (handler == nullptr) return nullptr;
  return [&form, handler](TObject* sender) { (form.*handler)(sender); };
}

// What panels and labels both show: a caption, aligned, on a colour.
template <class C, class P>
void SetCaption(C& c, const P& set) {
  SetIf(c.Caption, set.Caption);
  SetIf(c.Alignment, set.Alignment);
  SetIf(c.Color, set.Color);
}

// A control's last steps, in this order: its bounds and parent, its font,
// its alignment (which may move it again), its click.
template <class F, class C, class P>
void PlaceAndBind(F& form, C& c, const ComponentRow<F, C, P>& row) {
  Place(form, c, row);
  if constexpr (requires { row.Set.Font; }) {
    if (row.Set.Font) c.Font->Assign(*row.Set.Font);
  }
  SetIf(c.Align, row.Set.Align);
  c.OnClick = Bind(form, row.On);
}

template <class F>
void Apply(F& form, const ImageRow<F>& row) {
  TImage& c = Create(form, row);
  SetIf(c.AutoSize, row.Set.AutoSize);
  if (!row.Set.Picture.empty()) c.Picture = TPicture::FromBmp(row.Set.Picture);
  SetIf(c.Hint, row.Set.Hint);
  PlaceAndBind(form, c, row);
}

template <class F>
void Apply(F& form, const PanelRow<F>& row) {
  TPanel& c = Create(form, row);
  SetCaption(c, row.Set);
  SetIf(c.BevelOuter, row.Set.BevelOuter);
  SetIf(c.TabOrder, row.Set.TabOrder);
  PlaceAndBind(form, c, row);
}

template <class F>
void Apply(F& form, const LabelRow<F>& row) {
  TLabel& c = Create(form, row);
  SetIf(c.AutoSize, row.Set.AutoSize);
  SetIf(c.Cursor, row.Set.Cursor);
  SetCaption(c, row.Set);
  SetIf(c.Transparent, row.Set.Transparent);
  SetIf(c.Layout, row.Set.Layout);
  SetIf(c.Visible, row.Set.Visible);
  SetIf(c.TabStop, row.Set.TabStop);
  SetIf(c.Toggle, row.Set.Toggle);
  PlaceAndBind(form, c, row);
}

template <class F>
void Apply(F& form, const UpDownRow<F>& row) {
  TUpDown& c = Create(form, row);
  SetIf(c.Min, row.Set.Min);
  SetIf(c.Max, row.Set.Max);
  SetIf(c.Position, row.Set.Position);
  SetIf(c.Wrap, row.Set.Wrap);
  SetIf(c.AlignButton, row.Set.AlignButton);
  SetIf(c.Increment, row.Set.Increment);
  SetIf(c.ArrowKeys, row.Set.ArrowKeys);
  SetIf(c.TabOrder, row.Set.TabOrder);
  SetIf(c.Hint, row.Set.Hint);
  Place(form, c, row);
  if (row.On != nullptr) {
    c.OnClick = [&form, handler = row.On](TObject* sender, TUDBtnType button) {
      (form.*handler)(sender, button);
    };
  }
}

template <class F>
void Apply(F& form, const TimerRow<F>& row) {
  TTimer& c = Create(form, row);
  SetIf(c.Enabled, row.Set.Enabled);
  SetIf(c.Interval, row.Set.Interval);
  c.OnTimer = Bind(form, row.On);
}

}  // namespace layout_detail

template <class F>
void TFormLayout<F>::LoadInto(F& form) const {
  form.Left = Form.Left;
  form.Top = Form.Top;
  form.SetClientSize(Form.ClientWidth, Form.ClientHeight);
  form.BorderStyle = Form.BorderStyle;
  form.Caption = Form.Caption;
  form.Color = Form.Color;
  form.Font->Assign(Form.Font);
  if (!Form.Icon.empty()) form.Icon = DecodeIco(Form.Icon);
  form.OnCreate = layout_detail::Bind(form, Form.OnCreate);
  if (Form.OnKeyDown != nullptr) {
    form.OnKeyDown = [&form, handler = Form.OnKeyDown](TObject* sender, Key pressed) {
      (form.*handler)(sender, pressed);
    };
  }
  for (const LayoutRow<F>& row : Components) {
    std::visit([&form](const auto& r) { layout_detail::Apply(form, r); }, row);
  }
  if (Form.ActiveControl != nullptr) {
    auto* active = dynamic_cast<TControl*>(form.FindComponent(Form.ActiveControl));
    if (active == nullptr) {
      throw Exception(AnsiString("layout: no control named ") + Form.ActiveControl);
    }
    form.SetActiveControl(active);
  }
}
