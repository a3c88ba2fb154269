/*
 * Renders UTF-8 text into one-bit masks with fontconfig and FreeType, following the LOGFONTW
 * conventions. CreateFromLogFont gives each font its own FreeType library and a FontFaces set. The
 * primary face is fontconfig's best match for the description, or else sans-serif, and its metrics
 * size the text cell. Measure and Rasterize walk the text code point by code point through a
 * per-font glyph cache. Characters the primary face lacks come from another installed face that
 * has them. Rasterize fills a bottom-up mask where set bits are background and cleared bits are
 * ink, then draws underline and strike-out bands across the full width.
 */
#include "overlay/Cautofont.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include FT_SYNTHESIS_H
#include FT_TRUETYPE_TABLES_H

#include <algorithm>
#include <cmath>
#include <mutex>
#include <string>
#include <unordered_map>

#include "settings/Utf16.h"

namespace orvanta {

namespace {

constexpr int kDefaultEmPixels = 16;  // a height of 0 asks for the default size
constexpr int kBoldWeight = 600;

// A rendered glyph: its one-bit bitmap (FreeType's MONO layout) and its placement.
struct Glyph {
  int advance = 0;
  int left = 0;  // from the pen position to the bitmap's left edge
  int top = 0;   // from the baseline up to the bitmap's top row
  int width = 0;
  int rows = 0;
  int pitch = 0;
  std::vector<std::uint8_t> bits;
};

struct FcPatternDeleter {
  void operator()(FcPattern* p) const { FcPatternDestroy(p); }
};
using PatternPtr = std::unique_ptr<FcPattern, FcPatternDeleter>;

void InitFontconfig() {
  static std::once_flag once;
  // FcInit runs once per process, even when fonts are made on several threads.
  std::call_once(once, [] { FcInit(); });
}

// The pattern for a description: family, weight, slant.
PatternPtr DescribePattern(const LOGFONTW& d) {
  PatternPtr pattern(FcPatternCreate());
  const std::string family = Utf16ToUtf8(FaceNameText(d));
  if (!family.empty()) {
    FcPatternAddString(pattern.get(), FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
  }
  // A weight of 0 or below means normal (400). Other weights are clamped to 1..1000 and converted
  // from the OpenType scale to fontconfig's.
  const int weight = d.lfWeight <= 0 ? 400 : std::clamp(d.lfWeight, 1, 1000);
  FcPatternAddInteger(pattern.get(), FC_WEIGHT, FcWeightFromOpenType(weight));
  FcPatternAddInteger(pattern.get(), FC_SLANT, d.lfItalic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
  // Only scalable fonts are asked for, matching LoadFace's rejection of bitmap-only faces.
  FcPatternAddBool(pattern.get(), FC_SCALABLE, FcTrue);
  return pattern;
}

// The file and face index of the best installed match for `pattern`, optionally one that
// holds the character `needed`.
bool MatchFile(FcPattern* pattern, char32_t needed, std::string& file, int& index) {
  // The stored pattern is duplicated so that substitution and the added charset do not change it
  // for later lookups.
  PatternPtr p(FcPatternDuplicate(pattern));
  if (needed != 0) {
    FcCharSet* chars = FcCharSetCreate();
    FcCharSetAddChar(chars, needed);
    FcPatternAddCharSet(p.get(), FC_CHARSET, chars);
    FcCharSetDestroy(chars);
    // The language hint steers fallback lookups toward Simplified Chinese fonts for characters the
    // primary face lacks.
    FcPatternAddString(p.get(), FC_LANG, reinterpret_cast<const FcChar8*>("zh-cn"));
  }
  // The configuration's aliases and the defaults are applied before matching, as FcFontMatch
  // expects of its pattern.
  FcConfigSubstitute(nullptr, p.get(), FcMatchPattern);
  FcDefaultSubstitute(p.get());
  FcResult result;
  PatternPtr match(FcFontMatch(nullptr, p.get(), &result));
  if (!match) return false;
  // FcFontMatch returns a best match even when it lacks the character, so the charset is checked
  // explicitly.
  if (needed != 0) {
    FcCharSet* chars = nullptr;
    if (FcPatternGetCharSet(match.get(), FC_CHARSET, 0, &chars) != FcResultMatch || !FcCharSetHasChar(chars, needed)) {
      return false;
    }
  }
  FcChar8* path = nullptr;
  if (FcPatternGetString(match.get(), FC_FILE, 0, &path) != FcResultMatch) return false;
  file = reinterpret_cast<const char*>(path);
  // A match without a face index uses face 0.
  if (FcPatternGetInteger(match.get(), FC_INDEX, 0, &index) != FcResultMatch) index = 0;
  return true;
}

} // namespace

class FontFaces {
public:
  FontFaces(const LOGFONTW& description, FT_Library library) : description_(description), library_(library) {
    // The pattern is built once and reused for the primary face and for every fallback lookup.
    pattern_ = DescribePattern(description);
  }

  ~FontFaces() {
    // Each face is owned by this object and must be released before its library;
    // CAutoFont::ReleaseFont resets the faces first for that reason.
    for (auto& [key, face] : faces_) FT_Done_Face(face);
  }

  // Loads the primary face; false when no face can be loaded at all.
  bool Open() {
    std::string file;
    int index = 0;
    if (MatchFile(pattern_.get(), 0, file, index)) primary_ = LoadFace(file, index);
    if (primary_ == nullptr) {
      PatternPtr fallback(FcNameParse(reinterpret_cast<const FcChar8*>("sans-serif")));
      // When the description's match cannot be loaded, a generic sans-serif face is tried before
      // giving up.
      if (MatchFile(fallback.get(), 0, file, index)) primary_ = LoadFace(file, index);
    }
    if (primary_ == nullptr) return false;
    ComputeMetrics();
    return true;
  }

  int Ascent() const { return ascent_; }
  int Descent() const { return descent_; }

  const Glyph& GlyphOf(char32_t cp) {
    // Each code point is rendered once and then served from the cache. A failed render is cached
    // as an empty glyph. References stay valid because unordered_map keeps element addresses
    // across rehashing.
    auto found = glyphs_.find(cp);
    if (found != glyphs_.end()) return found->second;
    return glyphs_.emplace(cp, Render(cp)).first->second;
  }

  // Underline and strike-out bands: first row below the top of the cell and thickness.
  int UnderlineRow() const { return underlineRow_; }
  int StrikeRow() const { return strikeRow_; }
  int LineThickness() const { return lineThickness_; }

private:
  FT_Face LoadFace(const std::string& file, int index) {
    // The key includes the face index, so two faces of one collection file are kept apart. A face
    // already loaded as primary is reused as a fallback without opening it again.
    const std::string key = file + "#" + std::to_string(index);
    if (auto found = faces_.find(key); found != faces_.end()) return found->second;
    FT_Face face = nullptr;
    if (FT_New_Face(library_, file.c_str(), index, &face) != 0) return nullptr;
    // Bitmap-only faces cannot be scaled to emPixels_, so they are rejected.
    if (!FT_IS_SCALABLE(face)) {
      FT_Done_Face(face);
      return nullptr;
    }
    faces_.emplace(key, face);
    return face;
  }

  // Sizes the primary face from the height and computes the cell metrics as GDI does from the
  // font's Windows ascent and descent.
  void ComputeMetrics() {
    const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(primary_, FT_SFNT_OS2));
    // A face reporting 0 units per em is treated as 2048.
    const double unitsPerEm = primary_->units_per_EM > 0 ? primary_->units_per_EM : 2048;
    double winAscent = os2 ? os2->usWinAscent : primary_->ascender;
    double winDescent = os2 ? os2->usWinDescent : -primary_->descender;
    // If the font gives no usable ascent or descent, 0.9 and 0.2 of an em are used instead.
    if (winAscent + winDescent <= 0) {
      winAscent = unitsPerEm * 0.9;
      winDescent = unitsPerEm * 0.2;
    }
    const int height = description_.lfHeight;
    // A negative height is the em size in pixels; a positive height is the whole cell height. For
    // example, height 24 with 1000 units, winAscent 900 and winDescent 300 gives 24*1000/1200 = 20
    // px. The scale is then 0.02, so the ascent is 18 and the descent is 6.
    if (height < 0) emPixels_ = -height;
    else if (height > 0) emPixels_ = std::max(1, static_cast<int>(std::lround(height * unitsPerEm / (winAscent + winDescent))));
    else emPixels_ = kDefaultEmPixels;
    FT_Set_Pixel_Sizes(primary_, 0, static_cast<FT_UInt>(emPixels_));
    const double scale = emPixels_ / unitsPerEm;
    ascent_ = static_cast<int>(std::lround(winAscent * scale));
    descent_ = static_cast<int>(std::lround(winDescent * scale));
    // When rounding makes the cell differ from the requested positive height, the descent takes up
    // the difference so the cell is exactly that height.
    if (height > 0 && ascent_ + descent_ != height) descent_ = std::max(0, height - ascent_);

    lineThickness_ = std::max(1, static_cast<int>(std::lround(primary_->underline_thickness * scale)));
    const int underlineBelow = std::max(1, static_cast<int>(std::lround(-primary_->underline_position * scale)));
    // The underline sits below the baseline but is capped so that its band ends inside the cell.
    underlineRow_ = std::min(ascent_ + underlineBelow, ascent_ + descent_ - lineThickness_);
    // Without an OS/2 strike-out position, the strike-out line is placed 30% of the ascent above
    // the baseline.
    const double strikeAbove = os2 && os2->yStrikeoutPosition > 0 ? os2->yStrikeoutPosition * scale : ascent_ * 0.3;
    strikeRow_ = std::max(0, ascent_ - static_cast<int>(std::lround(strikeAbove)));
    if (os2 && os2->yStrikeoutSize > 0) {
      strikeThickness_ = std::max(1, static_cast<int>(std::lround(os2->yStrikeoutSize * scale)));
    }
  }

  // The face that holds `cp`: the primary one, else a fallback face that has it.
  FT_Face FaceFor(char32_t cp, FT_UInt& glyphIndex) {
    // Glyph index 0 means the face has no glyph for cp.
    glyphIndex = FT_Get_Char_Index(primary_, cp);
    if (glyphIndex != 0) return primary_;
    std::string file;
    int index = 0;
    if (MatchFile(pattern_.get(), cp, file, index)) {
      if (FT_Face face = LoadFace(file, index)) {
        glyphIndex = FT_Get_Char_Index(face, cp);
        if (glyphIndex != 0) return face;
      }
    }
    glyphIndex = 0;  // the primary face's "missing glyph" box
    return primary_;
  }

  Glyph Render(char32_t cp) {
    Glyph glyph;
    FT_UInt glyphIndex = 0;
    FT_Face face = FaceFor(cp, glyphIndex);
    // Fallback faces are sized here, on each render, to the primary face's em size.
    if (face != primary_) FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(emPixels_));
    // Only outlines are loaded, hinted for monochrome output. A load failure leaves an empty glyph
    // with zero advance.
    if (FT_Load_Glyph(face, glyphIndex, FT_LOAD_NO_BITMAP | FT_LOAD_TARGET_MONO) != 0) return glyph;
    FT_GlyphSlot slot = face->glyph;
    const bool wantBold = description_.lfWeight >= kBoldWeight;
    const bool wantItalic = description_.lfItalic != 0;
    // Synthesise what the face itself lacks, as GDI does.
    if (wantItalic && !(face->style_flags & FT_STYLE_FLAG_ITALIC) && slot->format == FT_GLYPH_FORMAT_OUTLINE) {
      FT_GlyphSlot_Oblique(slot);
    }
    if (wantBold && !(face->style_flags & FT_STYLE_FLAG_BOLD) && slot->format == FT_GLYPH_FORMAT_OUTLINE) {
      FT_GlyphSlot_Embolden(slot);
    }
    // The advance is in 26.6 fixed point, and +32 rounds it to the nearest pixel: 650/64 = 10.16
    // becomes 10. It is read after emboldening, so synthetic bold widens it. A later render
    // failure keeps this advance.
    glyph.advance = static_cast<int>((slot->advance.x + 32) >> 6);
    if (FT_Render_Glyph(slot, FT_RENDER_MODE_MONO) != 0) return glyph;
    const FT_Bitmap& bitmap = slot->bitmap;
    glyph.left = slot->bitmap_left;
    glyph.top = slot->bitmap_top;
    glyph.width = static_cast<int>(bitmap.width);
    glyph.rows = static_cast<int>(bitmap.rows);
    // glyph.bits always uses a positive pitch; a negative source pitch is read from the other end
    // of the buffer.
    glyph.pitch = std::abs(bitmap.pitch);
    glyph.bits.resize(static_cast<std::size_t>(glyph.pitch) * glyph.rows);
    for (int r = 0; r < glyph.rows; ++r) {
      const unsigned char* src = bitmap.pitch >= 0 ? bitmap.buffer + r * bitmap.pitch
                                                   : bitmap.buffer + (glyph.rows - 1 - r) * glyph.pitch;
      std::copy_n(src, glyph.pitch, glyph.bits.data() + static_cast<std::size_t>(r) * glyph.pitch);
    }
    return glyph;
  }

public:
  // When the OS/2 table gives no strike-out size, the strike-out line uses the underline
  // thickness.
  int StrikeThickness() const { return strikeThickness_ > 0 ? strikeThickness_ : lineThickness_; }

private:
  LOGFONTW description_;
  FT_Library library_;
  PatternPtr pattern_;
  FT_Face primary_ = nullptr;
  std::unordered_map<std::string, FT_Face> faces_;
  std::unordered_map<char32_t, Glyph> glyphs_;
  int emPixels_ = 0;
  int ascent_ = 0;
  int descent_ = 0;
  int underlineRow_ = 0;
  int strikeRow_ = 0;
  int lineThickness_ = 1;
  int strikeThickness_ = 0;
};

// Each made font has a FreeType library of its own: a library must not be used from two
// threads at once, and the caption and stamp fonts are made on different threads.
struct FreeTypeLibrary {
  FT_Library library = nullptr;
  // If initialisation fails, library stays null, and CreateFromLogFont checks for that.
  FreeTypeLibrary() { FT_Init_FreeType(&library); }
  ~FreeTypeLibrary() {
    if (library) FT_Done_FreeType(library);
  }
};

CAutoFont::CAutoFont() : description_{} {
  // A negative height gives a 12-pixel em; the weight is normal and the face name is set below.
  description_.lfHeight = -12;
  description_.lfWeight = 400;
  description_.lfQuality = 2;
  description_.lfPitchAndFamily = 18;
  SetFaceName(description_, u"Arial");
}

CAutoFont::~CAutoFont() { ReleaseFont(); }

void CAutoFont::ReleaseFont() {
  // The faces are reset before the library because they are objects of that library.
  faces_.reset();
  library_.reset();
}

void CAutoFont::CreateFromLogFont(LOGFONTW description) {
  // The previous font is released first. After any failure faces_ stays null, so Measure returns
  // an empty extent and Rasterize returns false.
  ReleaseFont();
  description_ = description;
  InitFontconfig();
  library_ = std::make_unique<FreeTypeLibrary>();
  if (library_->library == nullptr) {
    library_.reset();
    return;
  }
  auto faces = std::make_unique<FontFaces>(description_, library_->library);
  if (faces->Open()) faces_ = std::move(faces);
}

TextExtent CAutoFont::Measure(std::string_view utf8) {
  if (!faces_) return {};
  int width = 0;
  // The width is the sum of the advances, with no kerning. The height is always ascent plus
  // descent, so empty text measures 0 wide but a full cell high.
  for (std::size_t pos = 0; pos < utf8.size();) width += faces_->GlyphOf(NextCodePoint(utf8, pos)).advance;
  return {width, faces_->Ascent() + faces_->Descent()};
}

bool CAutoFont::Rasterize(std::string_view utf8, TextExtent extent, std::int32_t stride,
                          std::vector<std::uint8_t>& bits) {
  // Each row must hold extent.cx bits; otherwise the call returns false and leaves bits untouched.
  if (!faces_ || extent.cx <= 0 || extent.cy <= 0 || stride < MaskStrideFor(extent.cx)) return false;
  bits.assign(static_cast<std::size_t>(stride) * extent.cy, 0xFF);  // opaque background
  const int cy = extent.cy;
  const auto ink = [&](int x, int yFromTop) {
    if (x < 0 || x >= extent.cx || yFromTop < 0 || yFromTop >= cy) return;
    // Row 0 of the buffer is the bottom row, and pixels run most significant bit first. For
    // example, x=10 clears bit 0x20 of byte 1. Pixels outside the extent are dropped.
    bits[static_cast<std::size_t>(cy - 1 - yFromTop) * stride + (x >> 3)] &= static_cast<std::uint8_t>(~(0x80 >> (x & 7)));
  };
  int pen = 0;
  for (std::size_t pos = 0; pos < utf8.size();) {
    const Glyph& glyph = faces_->GlyphOf(NextCodePoint(utf8, pos));
    for (int r = 0; r < glyph.rows; ++r) {
      const std::uint8_t* row = glyph.bits.data() + static_cast<std::size_t>(r) * glyph.pitch;
      // The baseline lies Ascent rows below the top, and glyph.top counts up from it.
      const int y = faces_->Ascent() - glyph.top + r;
      for (int c = 0; c < glyph.width; ++c) {
        if (row[c >> 3] & (0x80 >> (c & 7))) ink(pen + glyph.left + c, y);
      }
    }
    pen += glyph.advance;
  }
  // The bands span the whole extent width, not only the width of the inked text.
  const auto band = [&](int firstRow, int thickness) {
    for (int y = firstRow; y < firstRow + thickness; ++y) {
      for (int x = 0; x < extent.cx; ++x) ink(x, y);
    }
  };
  if (description_.lfUnderline) band(faces_->UnderlineRow(), faces_->LineThickness());
  if (description_.lfStrikeOut) band(faces_->StrikeRow(), faces_->StrikeThickness());
  return true;
}

} // namespace orvanta
