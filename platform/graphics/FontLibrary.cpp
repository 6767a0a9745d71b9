#include "platform/graphics/FontLibrary.h"

// Sections: stand-ins; fontconfig look-up; open faces and their glyph cache;
// FontLibrary::Impl (FontSpec -> face); layout and drawing.

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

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
  // The style asked for that the face lacks, to be synthesised.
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

struct LibraryCloser {
  void operator()(FT_Library library) const { FT_Done_FreeType(library); }
};
using LibraryPtr = std::unique_ptr<FT_LibraryRec_, LibraryCloser>;
struct FaceCloser {
  void operator()(FT_Face face) const { FT_Done_Face(face); }
};
using FtFacePtr = std::unique_ptr<FT_FaceRec_, FaceCloser>;

// FreeType's 26.6 fixed point to whole pixels.
int FloorPixels(FT_Pos value) {
  return static_cast<int>((value & -64) / 64);
}
int CeilPixels(FT_Pos value) {
  return FloorPixels(value + 63);
}

// The coverage of one rendered character, cropped to its ink, placed
// relative to the pen position and the top of the cell.
struct Glyph {
  FT_UInt index = 0;  // in the face, for kerning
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
  FtFacePtr font;
  int em = 0;
  Rendering rendering = Rendering::kSmooth;
  // Synthetic bold of smooth glyphs: columns each stroke is smeared right by.
  int boldOverhang = 0;
  bool slanted = false;  // synthetic italic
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

// A Unicode character map, the full repertoire first, so that Latin-1 codes
// are Unicode code points.
void SelectUnicodeCharmap(FT_Face face) {
  auto find = [face](auto wanted) -> FT_CharMap {
    for (int i = 0; i < face->num_charmaps; ++i) {
      if (wanted(face->charmaps[i]->platform_id, face->charmaps[i]->encoding_id)) {
        return face->charmaps[i];
      }
    }
    return nullptr;
  };
  FT_CharMap map = find([](int platform, int encoding) { return platform == 3 && encoding == 10; });
  if (map == nullptr) {
    map = find([](int platform, int encoding) {
      return (platform == 3 && (encoding == 1 || encoding == 0)) ||
             (platform == 2 && encoding == 1) || platform == 0;
    });
  }
  if (map != nullptr) FT_Set_Charmap(face, map);
}

// Sets the em size in pixels (FreeType's 72 dots an inch). A face of bitmaps
// only takes the strike nearest in height.
bool SetEmSize(FT_Face face, int em) {
  if (FT_IS_SCALABLE(face)) {
    return FT_Set_Char_Size(face, 0, static_cast<FT_F26Dot6>(em) * 64, 0, 0) == 0;
  }
  if (face->num_fixed_sizes <= 0) return false;
  int nearest = 0;
  for (int i = 1; i < face->num_fixed_sizes; ++i) {
    if (std::abs(face->available_sizes[i].height - em) <
        std::abs(face->available_sizes[nearest].height - em)) {
      nearest = i;
    }
  }
  return FT_Select_Size(face, nearest) == 0;
}

LibraryPtr StartFreeType() {
  FT_Library library = nullptr;
  if (FT_Init_FreeType(&library) != 0) throw Exception("cannot start FreeType");
  return LibraryPtr(library);
}

// The face of a font file at an em size, its characters mapped by Unicode.
FtFacePtr OpenAtEm(FT_Library library, const FontFile& file, int em) {
  FT_Face face = nullptr;
  if (FT_New_Face(library, file.path.c_str(), file.index, &face) != 0) return nullptr;
  FtFacePtr font(face);
  SelectUnicodeCharmap(face);
  if (!SetEmSize(face, em)) return nullptr;
  return font;
}

// The rows from the cell's top to the baseline, and the rows of ascent and
// descent together, each rounded up to whole pixels.
int AscentRows(FT_Face face) {
  if (!FT_IS_SCALABLE(face)) return CeilPixels(face->size->metrics.ascender);
  return CeilPixels(FT_MulFix(face->ascender, face->size->metrics.y_scale));
}
int FontHeight(FT_Face face) {
  if (!FT_IS_SCALABLE(face)) return CeilPixels(face->size->metrics.height);
  return CeilPixels(FT_MulFix(face->ascender - face->descender, face->size->metrics.y_scale));
}
// The whole rows below the baseline that the face's descender reaches. The
// sum with the ascent can be a row more than FontHeight, which rounds the two
// together; a cell that short cuts the last row off the tails of p, g and y.
int DescentRows(FT_Face face) {
  return CeilPixels(FT_MulFix(-face->descender, face->size->metrics.y_scale));
}

// How text of this family and weight at this em size is drawn.
Rendering RenderingAt(const std::string& family, bool bold, int em) {
  const StandIn* standIn = FindStandIn(family);
  if (standIn == nullptr || em > standIn->crispUpTo) return Rendering::kSmooth;
  return bold ? Rendering::kCrispBold : Rendering::kCrisp;
}

FT_Int32 LoadFlags(Rendering rendering) {
  return FT_LOAD_DEFAULT |
         (rendering == Rendering::kSmooth ? FT_LOAD_TARGET_NORMAL : FT_LOAD_TARGET_MONO);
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

// The em size for a FontSpec height: negative is the em size itself; positive
// is the cell height, answered by the em size whose cell comes closest.
int EmSize(FT_Face scratch, int height) {
  if (height == 0) height = FontSpec{}.Height;
  if (height < 0) return -height;
  int best = 1;
  int bestDiff = -1;
  for (int em = 1; em <= 2 * height; ++em) {
    if (!SetEmSize(scratch, em)) break;
    const int diff = std::abs(FontHeight(scratch) - height);
    if (bestDiff < 0 || diff < bestDiff) {
      best = em;
      bestDiff = diff;
    }
    if (FontHeight(scratch) > height + bestDiff) break;
  }
  return best;
}

void SetLineRows(Face& face) {
  face.lineThickness = std::max(1, face.em / 14);
  // Just below the baseline, leaving a row's gap at larger sizes, and inside
  // the cell.
  face.underlineTop = std::min(face.ascent + face.em / 10, face.height - face.lineThickness);
  // Through the middle of the x-height: the top of the hinted x.
  int xHeight = face.em / 2;
  FT_Face font = face.font.get();
  if (FT_Load_Glyph(font, FT_Get_Char_Index(font, 'x'), LoadFlags(face.rendering)) == 0) {
    xHeight = font->glyph->bitmap_top;
  }
  face.strikeOutTop = face.ascent - (xHeight + face.lineThickness + 1) / 2;
}

// The coverage of a rendered bitmap, one byte a pixel: a bit set in a
// one-bit bitmap is full coverage, a grey pixel drawn crisp is ink from half
// coverage.
std::vector<std::uint8_t> CoverageOf(const FT_Bitmap& bitmap, int width, bool crisp) {
  std::vector<std::uint8_t> coverage(static_cast<std::size_t>(width) * bitmap.rows);
  for (unsigned y = 0; y < bitmap.rows; ++y) {
    const unsigned char* row = bitmap.buffer + static_cast<std::ptrdiff_t>(y) * bitmap.pitch;
    for (unsigned x = 0; x < bitmap.width; ++x) {
      std::uint8_t value = 0;
      if (bitmap.pixel_mode == FT_PIXEL_MODE_MONO) {
        value = (row[x / 8] & (0x80 >> (x % 8))) != 0 ? 255 : 0;
      } else if (bitmap.pixel_mode == FT_PIXEL_MODE_GRAY) {
        value = crisp ? (row[x] >= 0x80 ? 255 : 0) : row[x];
      }
      coverage[y * static_cast<std::size_t>(width) + x] = value;
    }
  }
  return coverage;
}

// Synthetic bold: each pass adds every pixel's left neighbour to it, so that
// strokes grow to the right by a column a pass.
void Smear(std::vector<std::uint8_t>& coverage, int width, int passes) {
  for (std::size_t start = 0; start < coverage.size(); start += width) {
    std::uint8_t* row = coverage.data() + start;
    for (int pass = 0; pass < passes; ++pass) {
      for (int x = width - 1; x > 0; --x) {
        row[x] = static_cast<std::uint8_t>(std::min(255, row[x] + row[x - 1]));
      }
    }
  }
}

// Renders the glyph loaded in the slot and keeps its ink: the coverage
// cropped to the pixels that show, placed from the pen and the cell's top.
void KeepInk(const Face& face, FT_GlyphSlot slot, Glyph& glyph) {
  if (face.slanted && slot->format == FT_GLYPH_FORMAT_OUTLINE) {
    // Leaning 12 degrees to the right, as FreeType's own oblique.
    FT_Matrix shear{1 << 16, 0x0366A, 0, 1 << 16};
    FT_Outline_Transform(&slot->outline, &shear);
  }
  const bool crisp = face.rendering != Rendering::kSmooth;
  if (FT_Render_Glyph(slot, crisp ? FT_RENDER_MODE_MONO : FT_RENDER_MODE_NORMAL) != 0) return;

  const FT_Bitmap& bitmap = slot->bitmap;
  const int width = bitmap.width == 0 ? 0 : static_cast<int>(bitmap.width) + face.boldOverhang;
  const int rows = bitmap.width == 0 ? 0 : static_cast<int>(bitmap.rows);
  std::vector<std::uint8_t> coverage = CoverageOf(bitmap, width, crisp);
  Smear(coverage, width, face.boldOverhang);
  auto at = [&](int x, int y) { return coverage[static_cast<std::size_t>(y) * width + x]; };
  TRect ink{width, rows, 0, 0};
  for (int y = 0; y < rows; ++y) {
    for (int x = 0; x < width; ++x) {
      if (at(x, y) != 0) ink = ink.Union(TRect::FromBounds(x, y, 1, 1));
    }
  }
  if (ink.IsEmpty()) return;
  glyph.left = slot->bitmap_left + ink.Left;
  glyph.top = face.ascent - slot->bitmap_top + ink.Top;
  glyph.width = ink.Width();
  glyph.height = ink.Height();
  glyph.coverage.reserve(static_cast<std::size_t>(glyph.width) * glyph.height);
  for (int y = ink.Top; y < ink.Bottom; ++y) {
    for (int x = ink.Left; x < ink.Right; ++x) glyph.coverage.push_back(at(x, y));
  }
}

Glyph RenderGlyph(const Face& face, std::uint8_t ch) {
  FT_Face font = face.font.get();
  Glyph glyph;
  glyph.index = FT_Get_Char_Index(font, ch);  // Latin-1 is the first 256 code points
  if (FT_Load_Glyph(font, glyph.index, LoadFlags(face.rendering)) != 0) return {};
  glyph.advance = CeilPixels(font->glyph->metrics.horiAdvance + 64 * face.boldOverhang);
  // A no-break space and a soft hyphen keep their advance and show no ink: a
  // caption is one line, which never breaks at a soft hyphen, and some faces
  // (Cabin) leave a stray dot in their no-break space.
  if (ch != 0xA0 && ch != 0xAD) KeepInk(face, font->glyph, glyph);
  if (face.rendering == Rendering::kCrispBold) Thicken(glyph);
  return glyph;
}

// The kerning of a pair in whole pixels, from the face's kerning table.
int Kerning(const Face& face, const Glyph& previous, const Glyph& glyph) {
  FT_Vector delta{};
  if (FT_Get_Kerning(face.font.get(), previous.index, glyph.index, FT_KERNING_DEFAULT, &delta) !=
      0) {
    return 0;
  }
  return static_cast<int>(delta.x >> 6);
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
  // Declared first so that it ends last, after every face is closed.
  LibraryPtr freeType = StartFreeType();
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
    FtFacePtr font = file.path.empty()
                         ? nullptr
                         : OpenAtEm(freeType.get(), file, std::max(1, std::abs(spec.Height)));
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
      font = OpenAtEm(freeType.get(), file, em);
      if (!font) return nullptr;
      face = std::make_unique<Face>();
      const FT_Long styles = font->style_flags;
      // Synthetic bold smears smooth glyphs by a tenth of the em; crisp ones
      // are made bold by widening their strokes.
      if (file.syntheticBold && rendering == Rendering::kSmooth &&
          (styles & FT_STYLE_FLAG_BOLD) == 0) {
        face->boldOverhang = static_cast<int>(font->size->metrics.y_ppem) / 10;
      }
      face->slanted = file.syntheticItalic && (styles & FT_STYLE_FLAG_ITALIC) == 0;
      face->em = em;
      face->rendering = rendering;
      face->ascent = AscentRows(font.get());
      // The cell holds the ascent and the descent, each in whole rows.
      face->height = std::max(FontHeight(font.get()), face->ascent + DescentRows(font.get()));
      face->font = std::move(font);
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
    const Glyph* before = nullptr;
    std::uint8_t previous = 0;
    for (const char c : text) {
      const auto ch = static_cast<std::uint8_t>(c);  // Latin-1
      const Glyph& glyph = GlyphFor(face, ch);
      if (before != nullptr) {
        const int kerning = Kerning(face, *before, glyph);
        pen += kerning + Spacing(face, previous, ch, kerning);
      }
      draw(glyph, pen);
      pen += glyph.advance;
      before = &glyph;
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
