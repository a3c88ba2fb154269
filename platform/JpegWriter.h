#pragma once
// JPEG files with libjpeg-turbo.
#include <cstdint>
#include <optional>
#include <string>

namespace orvanta::platform {

inline constexpr int kDefaultJpegQuality = 90;  // what common image libraries use by default

// Encodes 24-bit B,G,R pixels (`stride` bytes a row; bottom row first when `bottomUp`) as a
// baseline JPEG with 4:2:0 chroma. Nothing on failure.
std::optional<std::string> EncodeJpeg(const std::uint8_t* pixels, int width, int height, int stride, bool bottomUp,
                                      int quality = kDefaultJpegQuality);

} // namespace orvanta::platform
