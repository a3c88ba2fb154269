#pragma once
// The program's files in the video folder: listing them for the files page, and deleting the
// oldest when the drive runs short of space. Never deletes the file being recorded: on Linux an
// open file can be deleted, and the recording would be lost.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace orvanta {

class Option;

// One row of the files list.
struct FileItem {
  std::string caption;  // the name without its folder
  std::string time;     // last write, local, "yyyy-MM-dd hh:mm:ss"
  std::string size;     // bytes / 1024, "%5.2f"
  std::string path;
  int image = -1;       // 0 recording (".wmv"), 1 snapshot (".jpg"), -1 other
};

FileItem MakeFileItem(const std::string& path);
// The ".wmv" and ".jpg" files (exact, case matters) directly in `folder`.
std::vector<FileItem> ListVideoFolder(const std::string& folder);

// Sort flags of a column: bit 0 ascending, 16 compare as numbers.
inline constexpr int kSortAscending = 1;
inline constexpr int kSortNumeric = 16;
inline int FlipSortFlags(int flags) { return (flags & 240) | (~flags & 1); }
// The list's comparison for `column` (0 caption, 1 time, 2 size) under `flags`: <0, 0, >0.
int CompareFileItems(const FileItem& a, const FileItem& b, int column, int flags);

// Deletes `path` unless it is `beingWritten`; true when the file is gone.
bool DeleteUnlessBeingWritten(const std::string& path, const std::string& beingWritten);

// Free megabytes for the user on the volume of `folder` (or of its nearest existing parent);
// nothing when it cannot be measured.
using FreeSpaceProbe = std::function<std::optional<std::int64_t>(const std::string& folder)>;
std::optional<std::int64_t> FreeMegabytes(const std::string& folder);

// Deletes the oldest recordings and snapshots until the free space is back at `limitMB`,
// measuring after every deletion; true when it is still below afterwards.
bool CleanUpVideoFolder(const std::string& folder, std::int64_t limitMB, const std::string& beingWritten,
                        const FreeSpaceProbe& freeMegabytes = FreeMegabytes);
// The same for the session's video folder and the settings' limit; false without a session.
bool CleanUpVideoFolder(Option& option);

} // namespace orvanta
