#pragma once
// Snapshot files: the intermediate "capture.bmp" and the time-named JPEG pictures.
#include <cstdint>
#include <ctime>
#include <filesystem>
#include <string>

namespace orvanta {

// The 54 bytes before the pixels of "capture.bmp": file header and BITMAPINFOHEADER.
std::string CaptureBitmapHeader(std::int32_t width, std::int32_t height, std::uint32_t frameLength);
// Writes "capture.bmp": the header, then the frame bytes as they are. False when it cannot.
bool WriteFrameFile(const std::filesystem::path& path, std::int32_t width, std::int32_t height,
                    const std::uint8_t* frame, std::size_t length);

// "<folder>YYYYMMDD hhmmss<extension>" for `local`, and the same with "_2", "_3", ... before the
// extension: the names tried in turn when a file of the earlier name exists.
std::string TimeNamedPath(const std::string& folder, const std::tm& local, const std::string& extension, int attempt = 1);

// Creates a new file named by TimeNamedPath with `bytes`; a name that exists is never
// replaced, the next one is taken. The path, or empty when no file could be made.
std::string SaveTimeNamedFile(const std::string& folder, const std::tm& local, const std::string& extension,
                              const std::string& bytes);

} // namespace orvanta
