#pragma once
// The font description kept in the session parameters: 92 bytes with the layout of the
// Windows LOGFONTW record, so that stored records keep their meaning.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace orvanta {

struct LOGFONTW {
  std::int32_t lfHeight;  // < 0: character height in pixels; > 0: cell height
  std::int32_t lfWidth;
  std::int32_t lfEscapement;
  std::int32_t lfOrientation;
  std::int32_t lfWeight;
  std::uint8_t lfItalic;
  std::uint8_t lfUnderline;
  std::uint8_t lfStrikeOut;
  std::uint8_t lfCharSet;
  std::uint8_t lfOutPrecision;
  std::uint8_t lfClipPrecision;
  std::uint8_t lfQuality;
  std::uint8_t lfPitchAndFamily;
  char16_t lfFaceName[32];  // zero-terminated
};
static_assert(sizeof(LOGFONTW) == 92);
static_assert(offsetof(LOGFONTW, lfItalic) == 20 && offsetof(LOGFONTW, lfFaceName) == 28);

inline constexpr std::size_t kLogFontSize = sizeof(LOGFONTW);

// The default caption and stamp font: height -20, weight 200, face "Arial".
LOGFONTW DefaultLogFont();
std::u16string FaceNameText(const LOGFONTW& font);
void SetFaceName(LOGFONTW& font, std::u16string_view face);

void EncodeLogFont(const LOGFONTW& font, std::string& out);
// `bytes` holds at least 92 bytes; the face name is kept zero-terminated.
LOGFONTW DecodeLogFont(std::string_view bytes);

} // namespace orvanta
