#include "platform/graphics/FontLibrary.h"

// Sections: stand-ins; fontconfig look-up; open faces and their glyph cache;
// FontLibrary::Impl (FontSpec -> face); layout and drawing.

#include <SDL2/SDL_ttf.h>
#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdlib>
#include <map>
#include <optional>
#include <set>
#include <tuple>
#include <utility>
#include <vector>

#include "platform/base/Report.h"
#include "platform/base/SysUtils.h"
#include "platform/graphics/BuiltInFace.h"

// --- Stand-ins ------------------------------------------------------------

namespace {

struct StandIn {
  const char* asked;
  const char* family;
  bool alwaysBold;
  // Up to this em size the face is hinted for whole pixels and drawn without
  // anti-aliasing, so that small text is solid in its colour; 0: never (the
  // face's hinting drops pixels when it is).
  int crispUpTo;
};

// Debian has none of these Windows families. Each stand-in is the Debian face
// whose boxes come closest to the window's layout, measured at the sizes the
// window uses: advance width x cell height as drawn here, the layout's in
// brackets.
constexpr StandIn kStandIns[] = {
    // -11: "sec(s)" 28 x 14 (28 x 13) with its "c(" set a pixel apart (27
    // without), " [Bip] " 27 (27), "Minutes" 38 in its 44. Hinting cannot
    // part "c(": this face draws the same pixels in every hinting mode.
    {"MS Sans Serif", "Cabin", false, 13},
    // -16 bold: "START" 54 x 19 (54 x 19), "STOP" 44 x 19 (44 x 19): Arial's
    // metric twin.
    {"Arial", "Liberation Sans", false, 13},
    // -40 bold: "10" 38 (38); -13: "10" 12 x 18 (12 x 17). Impact has one heavy
    // weight, and so do we.
    {"Impact", "Open Sans Condensed", true, 13},
    // -8 bold: cell 9 (8), the credit line 120 in its 155; bold is synthetic,
    // and smooth: this face's hinting drops pixels when drawn crisp.
    {"Lucida Console", "Oxygen Mono", false, 0},
};

bool SameFamily(std::string_view a, std::string_view b) {
  return std::ranges::equal(a, b, [](char x, char y) {
    return std::tolower(static_cast<unsigned char>(x)) ==
           std::tolower(static_cast<unsigned char>(y));
  });
}

const StandIn* FindStandIn(const std::string& family) {
  for (const StandIn& s : kStandIns) {
    if (SameFamily(family, s.asked)) return &s;
  }
  return nullptr;
}

// --- fontconfig look-up ---------------------------------------------------

struct FontFile {
  std::string path;  // empty: no font at all
  int index = 0;     // face within the file
  // The style asked for that the face lacks, to be synthesised by SDL_ttf.
  bool syntheticBold = false;
  bool syntheticItalic = false;
};

struct ConfigCloser {
  void operator()(FcConfig* c) const { FcConfigDestroy(c); }
};
struct PatternCloser {
  void operator()(FcPattern* p) const { FcPatternDestroy(p); }
};
using PatternPtr = std::unique_ptr<FcPattern, PatternCloser>;

FontFile MatchFile(FcConfig* config, const std::string& family, bool bold, bool italic) {
  const StandIn* standIn = FindStandIn(family);
  const std::string name = standIn != nullptr ? standIn->family : family;
  bold = bold || (standIn != nullptr && standIn->alwaysBold);

  const PatternPtr pattern(FcPatternCreate());
  FcPatternAddString(pattern.get(), FC_FAMILY, reinterpret_cast<const FcChar8*>(name.c_str()));
  FcPatternAddInteger(pattern.get(), FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
  FcPatternAddInteger(pattern.get(), FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
  FcConfigSubstitute(config, pattern.get(), FcMatchPattern);
  FcDefaultSubstitute(pattern.get());
  FcResult result = FcResultNoMatch;
  const PatternPtr match(FcFontMatch(config, pattern.get(), &result));
  FcChar8* path = nullptr;
  if (!match || FcPatternGetString(match.get(), FC_FILE, 0, &path) != FcResultMatch) return {};

  FontFile file{reinterpret_cast<const char*>(path)};
  FcPatternGetInteger(match.get(), FC_INDEX, 0, &file.index);
  int weight = FC_WEIGHT_REGULAR;
  int slant = FC_SLANT_ROMAN;
  FcPatternGetInteger(match.get(), FC_WEIGHT, 0, &weight);
  FcPatternGetInteger(match.get(), FC_SLANT, 0, &slant);
  file.syntheticBold = bold && weight < FC_WEIGHT_DEMIBOLD;
  file.syntheticItalic = italic && slant == FC_SLANT_ROMAN;
  return file;
}

// --- Open faces and their glyph cache -------------------------------------

struct TtfCloser {
  void operator()(TTF_Font* f) const { TTF_CloseFont(f); }
};
using TtfPtr = std::unique_ptr<TTF_Font, TtfCloser>;

// The coverage of one rendered character, cropped to its ink, placed
// relative to the pen position and the top of the cell.
struct Glyph {
  int advance = 0;
  int left = 0;
  int top = 0;
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> coverage;  // width * height, 0..255
};

// How a face's glyphs are drawn.
enum class Rendering : std::uint8_t {
  kSmooth,  // anti-aliased
  kCrisp,   // hinted for whole pixels and drawn without anti-aliasing
  // Crisp, every stroke a pixel wider: hinted for whole pixels, a small bold
  // face's stems come out as thin as the regular's.
  kCrispBold,
};

// A font file opened at one em size, synthetic style and rendering, with the
// glyphs rendered so far.
struct Face {
  TtfPtr font;
  int em = 0;
  Rendering rendering = Rendering::kSmooth;
  int ascent = 0;
  int height = 0;
  int lineThickness = 1;
  int underlineTop = 0;  // rows below the cell's top
  int strikeOutTop = 0;
  std::array<std::optional<Glyph>, 256> glyphs;
  // Crisp faces: whether the ink of a pair of characters would touch, side
  // by side at their pen positions.
  std::map<std::pair<std::uint8_t, std::uint8_t>, bool> touching;
};

TtfPtr OpenTtf(const FontFile& file, int em, Rendering rendering) {
  TtfPtr font(TTF_OpenFontIndex(file.path.c_str(), em, file.index));
  if (font) {
    const bool smooth = rendering == Rendering::kSmooth;
    // SDL_ttf's synthetic bold only holds for smooth glyphs; crisp ones are
    // made bold by widening their strokes.
    TTF_SetFontStyle(font.get(), (file.syntheticBold && smooth ? TTF_STYLE_BOLD : 0) |
                                     (file.syntheticItalic ? TTF_STYLE_ITALIC : 0));
    TTF_SetFontHinting(font.get(), smooth ? TTF_HINTING_NORMAL : TTF_HINTING_MONO);
  }
  return font;
}

// How text of this family and weight at this em size is drawn.
Rendering RenderingAt(const std::string& family, bool bold, int em) {
  const StandIn* standIn = FindStandIn(family);
  if (standIn == nullptr || em > standIn->crispUpTo) return Rendering::kSmooth;
  return bold ? Rendering::kCrispBold : Rendering::kCrisp;
}

// Widens every stroke of a crisp glyph by a pixel to the right, and its
// advance with it, as bold bitmap faces were made.
void Thicken(Glyph& glyph) {
  ++glyph.advance;
  if (glyph.width == 0) return;
  const int width = glyph.width + 1;
  std::vector<std::uint8_t> wider(static_cast<std::size_t>(width) * glyph.height);
  for (int y = 0; y < glyph.height; ++y) {
    const std::uint8_t* row = glyph.coverage.data() + static_cast<std::size_t>(y) * glyph.width;
    for (int x = 0; x < width; ++x) {
      const std::uint8_t here = x < glyph.width ? row[x] : 0;
      const std::uint8_t left = x > 0 ? row[x - 1] : 0;
      wider[static_cast<std::size_t>(y) * width + x] = std::max(here, left);
    }
  }
  glyph.width = width;
  glyph.coverage = std::move(wider);
}

// FreeType, for the one metric that SDL_ttf rounds the wrong way for us.
class FreeTypeSession {
 public:
  FreeTypeSession() {
    if (FT_Init_FreeType(&library_) != 0) library_ = nullptr;
  }
  ~FreeTypeSession() {
    if (library_ != nullptr) FT_Done_FreeType(library_);
  }
  FreeTypeSession(const FreeTypeSession&) = delete;
  FreeTypeSession& operator=(const FreeTypeSession&) = delete;

  // The whole rows below the baseline that the face's descender reaches at
  // `em`. SDL_ttf rounds them down, and a cell that short cuts the last row
  // off the tails of p, g and y.
  int DescentRows(const FontFile& file, int em) const {
    FT_Face face = nullptr;
    if (library_ == nullptr || FT_New_Face(library_, file.path.c_str(), file.index, &face) != 0) {
      return 0;
    }
    int rows = 0;
    if (FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(em)) == 0) {
      const FT_Pos descent = FT_MulFix(-face->descender, face->size->metrics.y_scale);  // 26.6
      rows = static_cast<int>((descent + 63) / 64);
    }
    FT_Done_Face(face);
    return rows;
  }

 private:
  FT_Library library_ = nullptr;
};

// The em size for a FontSpec height: negative is the em size itself; positive
// is the cell height, answered by the em size whose cell comes closest.
int EmSize(TTF_Font* scratch, int height) {
  if (height == 0) height = FontSpec{}.Height;
  if (height < 0) return -height;
  int best = 1;
  int bestDiff = -1;
  for (int em = 1; em <= 2 * height; ++em) {
    if (TTF_SetFontSize(scratch, em) != 0) break;
    const int diff = std::abs(TTF_FontHeight(scratch) - height);
    if (bestDiff < 0 || diff < bestDiff) {
      best = em;
      bestDiff = diff;
    }
    if (TTF_FontHeight(scratch) > height + bestDiff) break;
  }
  return best;
}

void SetLineRows(Face& face) {
  face.lineThickness = std::max(1, face.em / 14);
  // Just below the baseline, leaving a row's gap at larger sizes, and inside
  // the cell.
  face.underlineTop = std::min(face.ascent + face.em / 10, face.height - face.lineThickness);
  // Through the middle of the x-height.
  int xHeight = face.em / 2;
  int minx = 0, maxx = 0, miny = 0, maxy = 0, advance = 0;
  if (TTF_GlyphMetrics32(face.font.get(), 'x', &minx, &maxx, &miny, &maxy, &advance) == 0) {
    xHeight = maxy;
  }
  face.strikeOutTop = face.ascent - (xHeight + face.lineThickness + 1) / 2;
}

Glyph RenderGlyph(const Face& face, std::uint8_t ch) {
  Glyph glyph;
  int minx = 0, maxx = 0, miny = 0, maxy = 0;
  TTF_Font* font = face.font.get();
  if (TTF_GlyphMetrics32(font, ch, &minx, &maxx, &miny, &maxy, &glyph.advance) != 0) return {};
  // A crisp glyph comes as palette indices, 0 for the background; a smooth one
  // as ARGB with its coverage in alpha.
  const bool crisp = face.rendering != Rendering::kSmooth;
  SDL_Surface* surface = crisp ? TTF_RenderGlyph32_Solid(font, ch, SDL_Color{255, 255, 255, 255})
                               : TTF_RenderGlyph32_Blended(font, ch, SDL_Color{255, 255, 255, 255});
  if (surface == nullptr) return glyph;
  if (!crisp && surface->format->format != SDL_PIXELFORMAT_ARGB8888) {
    SDL_Surface* converted = SDL_ConvertSurfaceFormat(surface, SDL_PIXELFORMAT_ARGB8888, 0);
    SDL_FreeSurface(surface);
    surface = converted;
    if (surface == nullptr) return glyph;
  }
  auto alphaAt = [surface, crisp](int x, int y) {
    const auto* row = static_cast<const std::uint8_t*>(surface->pixels) + y * surface->pitch;
    if (crisp) return static_cast<std::uint8_t>(row[x] != 0 ? 255 : 0);
    return static_cast<std::uint8_t>(reinterpret_cast<const std::uint32_t*>(row)[x] >> 24);
  };
  // SDL_ttf lays the glyph out in its own cell, as the first character of a
  // text: the pen starts far enough right for a negative left bearing and the
  // baseline low enough for ink above the ascent.
  const int penX = std::max(0, -minx);
  const int cellTop = std::max(0, maxy - face.ascent);
  TRect ink{surface->w, surface->h, 0, 0};
  for (int y = 0; y < surface->h; ++y) {
    for (int x = 0; x < surface->w; ++x) {
      if (alphaAt(x, y) != 0) ink = ink.Union(TRect::FromBounds(x, y, 1, 1));
    }
  }
  if (!ink.IsEmpty()) {
    glyph.left = ink.Left - penX;
    glyph.top = ink.Top - cellTop;
    glyph.width = ink.Width();
    glyph.height = ink.Height();
    glyph.coverage.reserve(static_cast<std::size_t>(glyph.width) * glyph.height);
    for (int y = ink.Top; y < ink.Bottom; ++y) {
      for (int x = ink.Left; x < ink.Right; ++x) glyph.coverage.push_back(alphaAt(x, y));
    }
  }
  SDL_FreeSurface(surface);
  if (face.rendering == Rendering::kCrispBold) Thicken(glyph);
  return glyph;
}

// Whether an ink pixel of `after`, drawn `advance` pixels right of `before`,
// lies on or beside an ink pixel of `before`, across or at a corner.
bool InkTouches(const Glyph& before, const Glyph& after, int advance) {
  auto inkAt = [](const Glyph& g, int x, int y) {
    return x >= 0 && y >= 0 && x < g.width && y < g.height &&
           g.coverage[static_cast<std::size_t>(y) * g.width + x] != 0;
  };
  const int dx = advance + after.left - before.left;
  const int dy = after.top - before.top;
  for (int y = 0; y < after.height; ++y) {
    for (int x = 0; x < after.width; ++x) {
      if (!inkAt(after, x, y)) continue;
      for (int ny = y + dy - 1; ny <= y + dy + 1; ++ny) {
        for (int nx = x + dx - 1; nx <= x + dx + 1; ++nx) {
          if (inkAt(before, nx, ny)) return true;
        }
      }
    }
  }
  return false;
}

std::uint32_t Mix(int dst, int src, int alpha) {
  return static_cast<std::uint32_t>(dst + (src - dst) * alpha / 255);
}

Pixel Blend(Pixel dst, Pixel src, int alpha) {
  return Mix(RedOf(dst), RedOf(src), alpha) << 16 | Mix(GreenOf(dst), GreenOf(src), alpha) << 8 |
         Mix(BlueOf(dst), BlueOf(src), alpha);
}

}  // namespace

std::string StandInFor(const std::string& family) {
  const StandIn* standIn = FindStandIn(family);
  return standIn != nullptr ? standIn->family : family;
}

// --- FontLibrary::Impl ----------------------------------------------------

struct FontLibrary::Impl {
  // Declared first so that it ends last, after every font is closed.
  struct TtfSession {
    TtfSession() {
      if (TTF_Init() != 0) throw Exception(std::string("cannot start SDL_ttf: ") + TTF_GetError());
    }
    ~TtfSession() { TTF_Quit(); }
    TtfSession(const TtfSession&) = delete;
    TtfSession& operator=(const TtfSession&) = delete;
  } ttf;
  FreeTypeSession freeType;
  std::unique_ptr<FcConfig, ConfigCloser> config{FcInitLoadConfigAndFonts()};

  using FileKey = std::tuple<std::string, bool, bool>;  // family, bold, italic
  using FaceKey =
      std::tuple<std::string, int, int, bool, bool, Rendering>;  // path, index, em, style
  using SpecKey = std::tuple<std::string, int, bool, bool>;      // family, height, bold, italic
  std::map<FileKey, FontFile> files;
  std::map<FaceKey, std::unique_ptr<Face>> faces;
  std::map<SpecKey, Face*> bySpec;  // nullptr: no usable font
  std::set<std::string> warned;
  std::size_t renderedGlyphs = 0;

  const FontFile& FileFor(const FontSpec& spec) {
    const bool bold = spec.Style.Contains(fsBold);
    const bool italic = spec.Style.Contains(fsItalic);
    const FileKey key{spec.Name, bold, italic};
    auto it = files.find(key);
    if (it == files.end()) {
      it =
          files.emplace(key, config ? MatchFile(config.get(), spec.Name, bold, italic) : FontFile{})
              .first;
    }
    return it->second;
  }

  Face* FaceFor(const FontSpec& spec) {
    const SpecKey key{spec.Name, spec.Height, spec.Style.Contains(fsBold),
                      spec.Style.Contains(fsItalic)};
    auto it = bySpec.find(key);
    if (it == bySpec.end()) it = bySpec.emplace(key, OpenFace(spec)).first;
    return it->second;
  }

  Face* OpenFace(const FontSpec& spec) {
    const FontFile& file = FileFor(spec);
    TtfPtr font = file.path.empty()
                      ? nullptr
                      : OpenTtf(file, std::max(1, std::abs(spec.Height)), Rendering::kSmooth);
    if (!font) {
      if (warned.insert(spec.Name).second) {
        Report("no usable font for family \"" + spec.Name +
               "\"; its text is drawn with the built-in face");
      }
      return nullptr;
    }
    const int em = EmSize(font.get(), spec.Height);
    const Rendering rendering = RenderingAt(spec.Name, spec.Style.Contains(fsBold), em);
    std::unique_ptr<Face>& face =
        faces[{file.path, file.index, em, file.syntheticBold, file.syntheticItalic, rendering}];
    if (!face) {
      font = OpenTtf(file, em, rendering);
      if (!font) return nullptr;
      face = std::make_unique<Face>();
      face->font = std::move(font);
      face->em = em;
      face->rendering = rendering;
      face->ascent = TTF_FontAscent(face->font.get());
      // The cell holds the ascent and the descent, each in whole rows.
      face->height =
          std::max(TTF_FontHeight(face->font.get()), face->ascent + freeType.DescentRows(file, em));
      SetLineRows(*face);
    }
    return face.get();
  }

  const Glyph& GlyphFor(Face& face, std::uint8_t ch) {
    std::optional<Glyph>& glyph = face.glyphs[ch];
    if (!glyph) {
      glyph = RenderGlyph(face, ch);
      ++renderedGlyphs;
    }
    return *glyph;
  }

  // The pixels between two characters beyond their advance and kerning: one
  // where a crisp face's ink would touch, so that "c(" does not read as "d".
  int Spacing(Face& face, std::uint8_t previous, std::uint8_t ch, int kerning) {
    if (face.rendering == Rendering::kSmooth) return 0;
    auto [it, added] = face.touching.try_emplace({previous, ch}, false);
    if (added) {
      const Glyph& before = GlyphFor(face, previous);
      it->second = InkTouches(before, GlyphFor(face, ch), before.advance + kerning);
    }
    return it->second ? 1 : 0;
  }

  // Calls draw(glyph, penX) for each character at its pen position from 0,
  // applying kerning and spacing; returns the advance width.
  template <class DrawFn>
  int Layout(Face& face, std::string_view text, DrawFn draw) {
    int pen = 0;
    std::uint8_t previous = 0;
    for (const char c : text) {
      const auto ch = static_cast<std::uint8_t>(c);  // Latin-1
      if (previous != 0) {
        const int kerning = TTF_GetFontKerningSizeGlyphs32(face.font.get(), previous, ch);
        pen += kerning + Spacing(face, previous, ch, kerning);
      }
      const Glyph& glyph = GlyphFor(face, ch);
      draw(glyph, pen);
      pen += glyph.advance;
      previous = ch;
    }
    return pen;
  }
};

// --- Layout and drawing ---------------------------------------------------

FontLibrary::FontLibrary() : impl_(std::make_unique<Impl>()) {}
FontLibrary::~FontLibrary() = default;

TSize FontLibrary::TextExtent(const FontSpec& font, std::string_view text) {
  Face* face = impl_->FaceFor(font);
  if (face == nullptr) return BuiltInTextExtent(font, text);
  return {impl_->Layout(*face, text, [](const Glyph&, int) {}), face->height};
}

void FontLibrary::TextOut(PixelView target, const TRect& clip, int x, int y, const FontSpec& font,
                          std::string_view text) {
  Face* face = impl_->FaceFor(font);
  if (face == nullptr) {
    BuiltInTextOut(target, clip, x, y, font, text);
    return;
  }
  const TRect area = clip.Intersect(target.Bounds());
  const Pixel color = ToPixel(font.Color);
  const int width = impl_->Layout(*face, text, [&](const Glyph& glyph, int pen) {
    const int left = x + pen + glyph.left;
    const int top = y + glyph.top;
    const TRect visible = TRect::FromBounds(left, top, glyph.width, glyph.height).Intersect(area);
    for (int row = visible.Top; row < visible.Bottom; ++row) {
      for (int col = visible.Left; col < visible.Right; ++col) {
        const int alpha =
            glyph.coverage[static_cast<std::size_t>(row - top) * glyph.width + (col - left)];
        Pixel& p = target.At(col, row);
        p = Blend(p, color, alpha);
      }
    }
  });
  auto line = [&](int rowInCell) {
    const TRect bar =
        TRect::FromBounds(x, y + rowInCell, width, face->lineThickness).Intersect(area);
    for (int row = bar.Top; row < bar.Bottom; ++row) {
      std::fill(target.Row(row) + bar.Left, target.Row(row) + bar.Right, color);
    }
  };
  if (font.Style.Contains(fsUnderline)) line(face->underlineTop);
  if (font.Style.Contains(fsStrikeOut)) line(face->strikeOutTop);
}

bool FontLibrary::UsesBuiltInFace(const FontSpec& font) {
  return impl_->FaceFor(font) == nullptr;
}

std::string FontLibrary::FileFor(const FontSpec& font) {
  return impl_->FileFor(font).path;
}

std::size_t FontLibrary::RenderedGlyphCount() const {
  return impl_->renderedGlyphs;
}
