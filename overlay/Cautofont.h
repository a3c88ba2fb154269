#pragma once
// The font of one overlay text, made from a LOGFONTW description with fontconfig and FreeType,
// and the rasteriser that turns a text into a one-bit mask as a monochrome GDI bitmap holds it.
// Not thread-safe: the owning overlay controller is used under the session's lock.
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "overlay/LogFont.h"

namespace orvanta {

struct TextExtent {
  std::int32_t cx = 0;
  std::int32_t cy = 0;
  bool operator==(const TextExtent&) const = default;
};

// Bytes per mask row for a text `cx` pixels wide: whole 32-bit words.
inline std::int32_t MaskStrideFor(std::int32_t cx) { return ((cx + 31) >> 3) & ~3; }

class FontFaces;        // the FreeType faces and glyph cache of one made font
struct FreeTypeLibrary;  // the FreeType instance those faces live in

class CAutoFont {
public:
  // Description: height -12, weight 400, quality 2, pitch and family 18, face "Arial".
  CAutoFont();
  ~CAutoFont();
  CAutoFont(const CAutoFont&) = delete;
  CAutoFont& operator=(const CAutoFont&) = delete;

  // Releases the old font and makes one from `description`. A face that is not installed is
  // replaced by the closest installed one; when no face at all can be loaded, no font exists.
  void CreateFromLogFont(LOGFONTW description);
  void ReleaseFont();
  bool HasFont() const { return faces_ != nullptr; }
  const LOGFONTW& Description() const { return description_; }

  // The advance width of the whole text by the font's line height (ascent + descent).
  // The empty text measures 0 wide. Needs a font.
  TextExtent Measure(std::string_view utf8);

  // Draws the text at (0, 0) into `bits`: `stride` x extent.cy bytes, rows bottom-up, bit 7
  // first, 0 for ink and 1 for the opaque background. Reuses the capacity of `bits`.
  // False when there is no font or the extent is empty.
  bool Rasterize(std::string_view utf8, TextExtent extent, std::int32_t stride, std::vector<std::uint8_t>& bits);

private:
  LOGFONTW description_;
  std::unique_ptr<FreeTypeLibrary> library_;  // declared first: outlives the faces
  std::unique_ptr<FontFaces> faces_;
};

} // namespace orvanta
