/*
 * Converts the font description to and from its stored 92-byte form and reads and writes its face
 * name. EncodeLogFont appends the fields in declaration order and DecodeLogFont reads them back at
 * the matching offsets, so the two must change together.
 */
#include "overlay/LogFont.h"

#include <algorithm>

#include "settings/BinaryIo.h"

namespace orvanta {

LOGFONTW DefaultLogFont() {
  LOGFONTW font{};
  font.lfHeight = -20;
  font.lfWeight = 200;
  SetFaceName(font, u"Arial");
  return font;
}

std::u16string FaceNameText(const LOGFONTW& font) {
  // Without a zero unit, the whole 32-unit array is taken as the name.
  const auto end = std::find(std::begin(font.lfFaceName), std::end(font.lfFaceName), u'\0');
  return std::u16string(std::begin(font.lfFaceName), end);
}

void SetFaceName(LOGFONTW& font, std::u16string_view face) {
  // Clearing first means no unit of a longer previous name survives. At most 31 units are copied,
  // so unit 31 stays zero: a 40-unit name keeps only its first 31.
  std::fill(std::begin(font.lfFaceName), std::end(font.lfFaceName), u'\0');
  std::copy_n(face.begin(), std::min<std::size_t>(face.size(), 31), font.lfFaceName);
}

void EncodeLogFont(const LOGFONTW& f, std::string& out) {
  BinaryWriter w;
  // Five 32-bit fields (20 bytes), eight bytes (28) and 32 face units (64) make the 92 bytes
  // DecodeLogFont expects.
  for (std::int32_t v : {f.lfHeight, f.lfWidth, f.lfEscapement, f.lfOrientation, f.lfWeight}) w.I32(v);
  for (std::uint8_t v : {f.lfItalic, f.lfUnderline, f.lfStrikeOut, f.lfCharSet, f.lfOutPrecision,
                         f.lfClipPrecision, f.lfQuality, f.lfPitchAndFamily}) {
    w.U8(v);
  }
  for (char16_t unit : f.lfFaceName) w.U16(unit);
  out += w.Data();
}

LOGFONTW DecodeLogFont(std::string_view b) {
  LOGFONTW f{};
  const auto i32 = [&](std::size_t at) { return static_cast<std::int32_t>(BinaryReader::DecodeU32(b, at)); };
  f.lfHeight = i32(0);
  f.lfWidth = i32(4);
  f.lfEscapement = i32(8);
  f.lfOrientation = i32(12);
  f.lfWeight = i32(16);
  std::uint8_t* bytes[] = {&f.lfItalic, &f.lfUnderline, &f.lfStrikeOut, &f.lfCharSet,
                           &f.lfOutPrecision, &f.lfClipPrecision, &f.lfQuality, &f.lfPitchAndFamily};
  for (std::size_t i = 0; i < 8; ++i) *bytes[i] = static_cast<std::uint8_t>(b[20 + i]);
  for (std::size_t i = 0; i < 32; ++i) f.lfFaceName[i] = BinaryReader::DecodeU16(b, 28 + 2 * i);
  // Forces termination even when the stored record has no zero unit.
  f.lfFaceName[31] = u'\0';
  return f;
}

} // namespace orvanta
