#pragma once
// TFont: family, pixel height, colour and style set of a control's text.

#include <cstdint>
#include <functional>
#include <initializer_list>

#include "platform/base/Property.h"
#include "platform/base/Types.h"
#include "platform/graphics/Color.h"

enum TFontStyle : std::uint8_t { fsBold, fsItalic, fsUnderline, fsStrikeOut };

// A set of TFontStyle flags, compared and assigned as a whole.
class TFontStyles {
 public:
  TFontStyles() = default;
  TFontStyles(std::initializer_list<TFontStyle> styles) {
    for (TFontStyle s : styles) bits_ |= Bit(s);
  }
  bool Contains(TFontStyle s) const { return (bits_ & Bit(s)) != 0; }
  bool Empty() const { return bits_ == 0; }
  friend bool operator==(TFontStyles, TFontStyles) = default;

 private:
  static std::uint8_t Bit(TFontStyle s) { return static_cast<std::uint8_t>(1u << s); }
  std::uint8_t bits_ = 0;
};

// What text is drawn with; the value part of a TFont.
struct FontSpec {
  AnsiString Name = "MS Sans Serif";
  // Negative: the character (em) height in pixels; positive: the cell height.
  int Height = -11;
  TFontStyles Style;
  TColor Color = clWindowText;
  friend bool operator==(const FontSpec&, const FontSpec&) = default;
};

class TFont {
 public:
  TFont() = default;
  explicit TFont(const FontSpec& spec)
      : Name(this, &TFont::SetName, spec.Name),
        Height(this, &TFont::SetHeight, spec.Height),
        Color(this, &TFont::SetColor, spec.Color),
        Style(this, &TFont::SetStyle, spec.Style) {}

  Property<TFont, AnsiString> Name{this, &TFont::SetName, "MS Sans Serif"};
  Property<TFont, int> Height{this, &TFont::SetHeight, -11};
  Property<TFont, TColor> Color{this, &TFont::SetColor, clWindowText};
  Property<TFont, TFontStyles> Style{this, &TFont::SetStyle, {}};

  FontSpec Spec() const { return {Name, Height, Style, Color}; }
  // Takes every attribute of `spec`, raising OnChange once if any differs.
  void Assign(const FontSpec& spec);

  // Raised after any attribute changed; the owning control re-sizes and
  // repaints.
  std::function<void()> OnChange;

 private:
  void SetName(const AnsiString& v) { Change(Name, v); }
  void SetHeight(const int& v) { Change(Height, v); }
  void SetColor(const TColor& v) { Change(Color, v); }
  void SetStyle(const TFontStyles& v) { Change(Style, v); }

  template <class T>
  void Change(Property<TFont, T>& property, const T& value) {
    if (property == value) return;
    property.Store(value);
    if (OnChange) OnChange();
  }
};

inline void TFont::Assign(const FontSpec& spec) {
  if (Spec() == spec) return;
  Name.Store(spec.Name);
  Height.Store(spec.Height);
  Style.Store(spec.Style);
  Color.Store(spec.Color);
  if (OnChange) OnChange();
}
