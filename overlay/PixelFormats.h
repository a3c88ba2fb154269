#pragma once
// Pixel-format adapters: each holds one colour in the form its frame format stores and writes
// it into a frame pixel. Used by the overlay on the streaming thread; no locking of their own.
#include <cstdint>

#include "capture/MediaTypes.h"

namespace orvanta {

// Names a frame's pixel format. 0: nothing chosen yet; 1: a format without adapter.
using PixelFormatCode = std::uint8_t;

inline constexpr PixelFormatCode kPixelFormatNone = 0;
inline constexpr PixelFormatCode kPixelFormatOther = 1;
inline constexpr PixelFormatCode kPixelFormatRGB8 = 3;
inline constexpr PixelFormatCode kPixelFormatRGB555 = 4;
inline constexpr PixelFormatCode kPixelFormatRGB565 = 5;
inline constexpr PixelFormatCode kPixelFormatRGB24 = 6;
inline constexpr PixelFormatCode kPixelFormatRGB32 = 7;

// The code of a frame's media subtype; any subtype but the five RGB ones gives 1.
PixelFormatCode PixelFormatOfSubtype(const Guid& subtype);

class CBasePixel {
public:
  CBasePixel() = default;
  // Adapters own nothing beyond their fields; the destructor is virtual so that deleting an
  // adapter through its base pointer is well defined.
  virtual ~CBasePixel() = default;

  virtual void WritePixel(std::uint8_t* address);
  // Complements each of the BytesPerPixel bytes at the address.
  virtual void InvertPixel(std::uint8_t* address);
  virtual void UpdateColor();

  void SetColor(std::uint8_t red, std::uint8_t green, std::uint8_t blue);
  void SetBytesPerPixel(std::uint8_t n) { BytesPerPixel = n; }
  std::uint8_t* PixelAddress(std::uint8_t* row, int x) const { return row + x * BytesPerPixel; }

  std::uint8_t Red = 0;
  std::uint8_t Green = 0;
  std::uint8_t Blue = 0;
  std::uint8_t BytesPerPixel = 1;
};

class CPixelRGB8 : public CBasePixel {
public:
  void WritePixel(std::uint8_t* address) override;
  void UpdateColor() override;
  std::int32_t PaletteIndex = 10;
};

class CPixelRGB555 : public CBasePixel {
public:
  void WritePixel(std::uint8_t* address) override;
  void UpdateColor() override;
  std::uint8_t PackedColor[2] = {0, 0};
};

class CPixelRGB565 : public CBasePixel {
public:
  void WritePixel(std::uint8_t* address) override;
  void UpdateColor() override;
  std::uint8_t PackedColor[2] = {0, 0};
};

class CPixelRGB24 : public CBasePixel {
public:
  void WritePixel(std::uint8_t* address) override;
};

class CPixelRGB32 : public CBasePixel {
public:
  void WritePixel(std::uint8_t* address) override;
};

// The 16-bit packings, low byte first as they lie in the frame.
std::uint16_t PackRGB555(std::uint8_t red, std::uint8_t green, std::uint8_t blue);
std::uint16_t PackRGB565(std::uint8_t red, std::uint8_t green, std::uint8_t blue);

} // namespace orvanta
