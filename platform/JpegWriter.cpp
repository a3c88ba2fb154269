/*
 * Compresses a B,G,R image to JPEG bytes with TurboJPEG, copying the library's output buffer into
 * a string and freeing that buffer on every path.
 */
#include "platform/JpegWriter.h"

#include <turbojpeg.h>

#include <memory>

namespace orvanta::platform {

std::optional<std::string> EncodeJpeg(const std::uint8_t* pixels, int width, int height, int stride, bool bottomUp,
                                      int quality) {
  if (pixels == nullptr || width <= 0 || height <= 0) return std::nullopt;
  // The handle is destroyed by the unique_ptr on every return.
  std::unique_ptr<void, decltype(&tjDestroy)> encoder(tjInitCompress(), tjDestroy);
  if (!encoder) return std::nullopt;
  unsigned char* jpeg = nullptr;
  unsigned long size = 0;
  const int flags = TJFLAG_ACCURATEDCT | (bottomUp ? TJFLAG_BOTTOMUP : 0);
  // `stride` is passed as the row pitch; on success, `size` is the length of the buffer the
  // library allocated.
  if (tjCompress2(encoder.get(), pixels, width, stride, height, TJPF_BGR, &jpeg, &size, TJSAMP_420, quality, flags) != 0) {
    tjFree(jpeg);
    return std::nullopt;
  }
  std::string bytes(reinterpret_cast<const char*>(jpeg), size);
  tjFree(jpeg);
  return bytes;
}

} // namespace orvanta::platform
