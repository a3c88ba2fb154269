/*
 * Writes snapshot files. One is a BMP made of a fixed 54-byte header followed by the frame bytes
 * as they are. The others are files named by local time, created without replacing an existing
 * file by trying numbered variants of the name.
 */
#include "capture/Snapshots.h"

#include <cstdio>
#include <fstream>

#include "platform/FileStore.h"
#include "settings/BinaryIo.h"

namespace orvanta {

std::string CaptureBitmapHeader(std::int32_t width, std::int32_t height, std::uint32_t frameLength) {
  BinaryWriter w;
  w.U16(0x4D42);  // "BM"
  // The file size is the pixel bytes plus the 54 header bytes. The pixels start at offset 54, and
  // 40 is the size of the info header.
  w.U32(frameLength + 54);
  w.U32(0);
  w.U32(54);
  w.U32(40);
  w.I32(width);
  w.I32(height);
  w.U16(1);
  w.U16(24);
  // The remaining info-header fields, from compression on, are all zero.
  w.Zeros(24);
  return w.Data();
}

bool WriteFrameFile(const std::filesystem::path& path, std::int32_t width, std::int32_t height,
                    const std::uint8_t* frame, std::size_t length) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) return false;
  const std::string header = CaptureBitmapHeader(width, height, static_cast<std::uint32_t>(length));
  out.write(header.data(), static_cast<std::streamsize>(header.size()));
  out.write(reinterpret_cast<const char*>(frame), static_cast<std::streamsize>(length));
  out.close();
  // The state is checked after close so that a failed final flush also returns false.
  return !out.fail();
}

std::string TimeNamedPath(const std::string& folder, const std::tm& t, const std::string& extension, int attempt) {
  char stem[32];
  std::snprintf(stem, sizeof stem, "%04d%02d%02d %02d%02d%02d", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour,
                t.tm_min, t.tm_sec);
  // The folder is joined without a separator, so it must end in one. Attempt 1 has no suffix and
  // attempt 3 adds "_3".
  return folder + stem + (attempt > 1 ? "_" + std::to_string(attempt) : std::string()) + extension;
}

std::string SaveTimeNamedFile(const std::string& folder, const std::tm& local, const std::string& extension,
                              const std::string& bytes) {
  // At most 999 names are tried. An existing name moves on to the next one, and any other failure
  // gives up at once with an empty result.
  for (int attempt = 1; attempt < 1000; ++attempt) {
    const std::string path = TimeNamedPath(folder, local, extension, attempt);
    switch (platform::WriteNewFile(path, bytes)) {
      case platform::NewFileResult::Written: return path;
      case platform::NewFileResult::Exists: continue;
      case platform::NewFileResult::Failed: return {};
    }
  }
  return {};
}

} // namespace orvanta
