/*
 * Maps a frame's media subtype to a format code and gives, for each of five RGB formats, an
 * adapter that keeps the chosen colour in the form that format stores. SetColor stores the
 * components and calls the virtual UpdateColor, so packed formats recompute their bytes once per
 * colour change rather than per pixel. WritePixel then copies the stored form to the address and
 * ignores a null address.
 */
#include "overlay/PixelFormats.h"

namespace orvanta {
namespace {

// c x (1/256) x N, truncated toward zero: the top bits of the component.
int Scaled(std::uint8_t component, int levels) {
  // For example, 200 at 32 levels gives 25, and 255 gives 31, the largest level.
  return static_cast<int>(component * 0.00390625 * levels);
}

void StorePacked(std::uint8_t (&packed)[2], std::uint16_t value) {
  // Low byte first, the order the 16-bit value lies in the frame.
  packed[0] = static_cast<std::uint8_t>(value & 0xFF);
  packed[1] = static_cast<std::uint8_t>(value >> 8);
}

} // namespace

PixelFormatCode PixelFormatOfSubtype(const Guid& subtype) {
  if (subtype == MEDIASUBTYPE_RGB32) return kPixelFormatRGB32;
  if (subtype == MEDIASUBTYPE_RGB24) return kPixelFormatRGB24;
  if (subtype == MEDIASUBTYPE_RGB555) return kPixelFormatRGB555;
  if (subtype == MEDIASUBTYPE_RGB565) return kPixelFormatRGB565;
  if (subtype == MEDIASUBTYPE_RGB8) return kPixelFormatRGB8;
  return kPixelFormatOther;
}

std::uint16_t PackRGB555(std::uint8_t red, std::uint8_t green, std::uint8_t blue) {
  // Blue takes bits 0–4, green bits 5–9 and red bits 10–14. Red 255, green 128 and blue 0 give 31
  // << 10 plus 16 << 5, or 32256.
  return static_cast<std::uint16_t>((Scaled(blue, 32) & 31) + ((Scaled(green, 32) << 5) & 992) +
                                    ((Scaled(red, 32) << 10) & 31744));
}

std::uint16_t PackRGB565(std::uint8_t red, std::uint8_t green, std::uint8_t blue) {
  // Green keeps six bits (5–10) and red moves to bits 11–15.
  return static_cast<std::uint16_t>((Scaled(blue, 32) & 31) + ((Scaled(green, 64) << 5) & 2016) +
                                    ((Scaled(red, 32) << 11) & 63488));
}

void CBasePixel::WritePixel(std::uint8_t*) {}

void CBasePixel::InvertPixel(std::uint8_t* address) {
  for (int i = 0; i < BytesPerPixel; ++i) address[i] = static_cast<std::uint8_t>(~address[i]);
}

void CBasePixel::UpdateColor() {}

void CBasePixel::SetColor(std::uint8_t red, std::uint8_t green, std::uint8_t blue) {
  Red = red;
  Green = green;
  Blue = blue;
  UpdateColor();
}

void CPixelRGB8::WritePixel(std::uint8_t* address) {
  if (address) *address = static_cast<std::uint8_t>(PaletteIndex & 0xFF);
}

// X11 true-colour screens have no system palette to read, so the colour is not mapped: every
// text pixel of an 8-bit frame is palette index 10, whatever colour was chosen.
void CPixelRGB8::UpdateColor() {}

void CPixelRGB555::WritePixel(std::uint8_t* address) {
  if (!address) return;
  address[0] = PackedColor[0];
  address[1] = PackedColor[1];
}

void CPixelRGB555::UpdateColor() { StorePacked(PackedColor, PackRGB555(Red, Green, Blue)); }

void CPixelRGB565::WritePixel(std::uint8_t* address) {
  if (!address) return;
  address[0] = PackedColor[0];
  address[1] = PackedColor[1];
}

void CPixelRGB565::UpdateColor() { StorePacked(PackedColor, PackRGB565(Red, Green, Blue)); }

void CPixelRGB24::WritePixel(std::uint8_t* address) {
  if (!address) return;
  address[0] = Blue;
  address[1] = Green;
  address[2] = Red;
}

void CPixelRGB32::WritePixel(std::uint8_t* address) {
  if (!address) return;
  address[0] = Blue;
  address[1] = Green;
  address[2] = Red;
  // The fourth byte is written as 0.
  address[3] = 0;
}

} // namespace orvanta
