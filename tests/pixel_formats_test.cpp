/*
 * Unit tests for the overlay's pixel adapters. Each adapter is given its byte width, then a colour
 * through SetColor, and WritePixel stores that colour at a pointer in the adapter's own byte
 * layout. The tests check 16-bit packing against hand-computed bytes, and the byte order and byte
 * count each adapter writes. They also check that inverting a pixel twice restores it, and how
 * media subtypes map to pixel-format codes.
 */
#include <gtest/gtest.h>

#include <array>
#include <memory>

#include "overlay/PixelFormats.h"

namespace orvanta {
namespace {

// One colour with its expected two bytes in each 16-bit format, low byte first.
struct PackCase {
  std::uint8_t r, g, b;
  std::array<std::uint8_t, 2> rgb565, rgb555;
};

// Expected bytes drop the low bits and are stored little-endian. For (128, 64, 32), RGB565 keeps
// 16, 16 and 4 as 0x8204, stored as 0x04 0x82, and RGB555 keeps 16, 8 and 4 as 0x4104. Green 4
// survives in 565, which has six green bits, but not in 555.
TEST(PixelPacking, SixteenBitFormatsTruncate) {
  const PackCase cases[] = {
      {255, 0, 0, {0x00, 0xF8}, {0x00, 0x7C}},   {0, 255, 0, {0xE0, 0x07}, {0xE0, 0x03}},
      {255, 255, 255, {0xFF, 0xFF}, {0xFF, 0x7F}}, {128, 64, 32, {0x04, 0x82}, {0x04, 0x41}},
      {0, 0, 7, {0x00, 0x00}, {0x00, 0x00}},      {0, 0, 8, {0x01, 0x00}, {0x01, 0x00}},
      {7, 0, 0, {0x00, 0x00}, {0x00, 0x00}},      {8, 0, 0, {0x00, 0x08}, {0x00, 0x04}},
      {0, 3, 0, {0x00, 0x00}, {0x00, 0x00}},      {0, 4, 0, {0x20, 0x00}, {0x00, 0x00}},
      {0, 8, 0, {0x40, 0x00}, {0x20, 0x00}},
  };
  for (const auto& c : cases) {
    CPixelRGB565 p565;
    CPixelRGB555 p555;
    p565.SetBytesPerPixel(2);
    p555.SetBytesPerPixel(2);
    p565.SetColor(c.r, c.g, c.b);
    p555.SetColor(c.r, c.g, c.b);
    std::array<std::uint8_t, 2> out565{}, out555{};
    p565.WritePixel(out565.data());
    p555.WritePixel(out555.data());
    EXPECT_EQ(out565, c.rgb565) << int(c.r) << "," << int(c.g) << "," << int(c.b);
    EXPECT_EQ(out555, c.rgb555) << int(c.r) << "," << int(c.g) << "," << int(c.b);
  }
}

TEST(PixelAdapters, WriteTheirFormat) {
  struct Case {
    std::unique_ptr<CBasePixel> adapter;
    std::uint8_t bytes;
    std::array<std::uint8_t, 5> expected;  // the pixel and one byte after it, which stays
  };
  Case cases[] = {
      {std::make_unique<CPixelRGB8>(), 1, {10, 0xAA, 0xAA, 0xAA, 0xAA}},
      {std::make_unique<CPixelRGB555>(), 2, {0x04, 0x41, 0xAA, 0xAA, 0xAA}},
      {std::make_unique<CPixelRGB565>(), 2, {0x04, 0x82, 0xAA, 0xAA, 0xAA}},
      {std::make_unique<CPixelRGB24>(), 3, {32, 64, 128, 0xAA, 0xAA}},
      {std::make_unique<CPixelRGB32>(), 4, {32, 64, 128, 0x00, 0xAA}},  // fourth byte cleared
  };
  // Bytes past the pixel are preset to 0xAA so any write beyond the adapter's width shows; RGB24
  // and RGB32 store blue first.
  for (auto& c : cases) {
    c.adapter->SetBytesPerPixel(c.bytes);
    c.adapter->SetColor(128, 64, 32);
    std::array<std::uint8_t, 5> pixel;
    pixel.fill(0xAA);
    c.adapter->WritePixel(pixel.data());
    EXPECT_EQ(pixel, c.expected) << int(c.bytes);
    c.adapter->WritePixel(nullptr);  // ignored
    // PixelAddress with index 1 must step forward by exactly the byte width set above.
    EXPECT_EQ(c.adapter->PixelAddress(pixel.data(), 1), pixel.data() + c.bytes);
  }
}

// InvertPixel flips each of the three colour bytes (0x12 becomes 0xED) and leaves the fourth byte
// alone.
TEST(PixelAdapters, InvertChangesExactlyOnePixelAndUndoesItself) {
  CPixelRGB24 adapter;
  adapter.SetBytesPerPixel(3);
  std::array<std::uint8_t, 4> pixel = {0x12, 0x34, 0x56, 0x78};
  adapter.InvertPixel(pixel.data());
  EXPECT_EQ(pixel, (std::array<std::uint8_t, 4>{0xED, 0xCB, 0xA9, 0x78}));
  adapter.InvertPixel(pixel.data());
  EXPECT_EQ(pixel, (std::array<std::uint8_t, 4>{0x12, 0x34, 0x56, 0x78}));
}

// The two non-RGB GUIDs in the list both map to code 1.
TEST(PixelFormatCodes, FromMediaSubtype) {
  const std::pair<Guid, PixelFormatCode> cases[] = {
      {MEDIASUBTYPE_RGB32, 7}, {MEDIASUBTYPE_RGB24, 6}, {MEDIASUBTYPE_RGB555, 4},
      {MEDIASUBTYPE_RGB565, 5}, {MEDIASUBTYPE_RGB8, 3},  {FORMAT_VideoInfo, 1},
      {Guid{0x32595559, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}}, 1}};  // YUY2
  for (const auto& [subtype, code] : cases) EXPECT_EQ(PixelFormatOfSubtype(subtype), code);
}

} // namespace
} // namespace orvanta
