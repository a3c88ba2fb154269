/*
 * Lists the .jpg and .wmv files directly inside a folder as display rows, orders them for the
 * list, and frees disk space by deleting them in name order. MakeFileItem turns one path into a
 * row with its name, modification time and size text. ListVideoFolder builds such rows for a
 * folder, and CompareFileItems orders rows by column under the sort flags. CleanUpVideoFolder
 * measures free space through a probe (FreeMegabytes unless a test passes another) and deletes
 * files through DeleteUnlessBeingWritten, in case-insensitive name order. It re-measures after
 * each deletion.
 */
#include "settings/StorageRetention.h"

#include <sys/stat.h>
#include <sys/statvfs.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>

#include "capture/Usbcamera.h"
#include "settings/Option.h"

namespace orvanta {

namespace fs = std::filesystem;

namespace {

// Takes everything from the last dot, dot included: "a.b.wmv" gives ".wmv". A name without a dot
// gives an empty string, which matches neither kind.
std::string Extension(const std::string& name) {
  const auto dot = name.rfind('.');
  return dot == std::string::npos ? std::string() : name.substr(dot);
}

// Compares byte by byte after tolower. When one text is a prefix of the other, the shorter sorts
// first, so "abc" comes before "ABCD".
int CompareTextIgnoringCase(const std::string& a, const std::string& b) {
  const auto lower = [](unsigned char c) { return static_cast<unsigned char>(std::tolower(c)); };
  const std::size_t n = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i) {
    const int d = lower(static_cast<unsigned char>(a[i])) - lower(static_cast<unsigned char>(b[i]));
    if (d != 0) return d < 0 ? -1 : 1;
  }
  return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

// A number with the user's decimal separator, leading blanks allowed; nothing otherwise.
std::optional<double> Number(const std::string& text) {
  // strtod skips leading white space itself, and afterwards only trailing spaces are accepted. "
  // 12.50 " gives 12.5, while "12 kb" gives nothing.
  const char* begin = text.c_str();
  char* end = nullptr;
  const double value = std::strtod(begin, &end);
  if (end == begin) return std::nullopt;
  while (*end == ' ') ++end;
  if (*end != '\0') return std::nullopt;
  return value;
}

} // namespace

FileItem MakeFileItem(const std::string& path) {
  FileItem item;
  item.path = path;
  item.caption = fs::path(path).filename().string();
  const std::string extension = Extension(item.caption);
  // Only exact lower-case extensions are classified, so "X.WMV" gets -1.
  item.image = extension == ".jpg" ? 1 : extension == ".wmv" ? 0 : -1;
  struct stat info {};
  // If stat fails, time stays empty.
  if (::stat(path.c_str(), &info) == 0) {
    std::tm local{};
    localtime_r(&info.st_mtime, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
    item.time = text;
  }
  std::ifstream file(path, std::ios::binary | std::ios::ate);
  if (file) {
    char text[32];
    // Opening at the end makes tellg the byte count; multiplying by 1/1024 gives kilobytes, so
    // 2048 bytes give " 2.00".
    std::snprintf(text, sizeof text, "%5.2f", static_cast<double>(file.tellg()) * 0.0009765625);
    item.size = text;
  }
  return item;
}

std::vector<FileItem> ListVideoFolder(const std::string& folder) {
  std::vector<FileItem> items;
  std::error_code ec;
  // With the error_code overload, a missing or unreadable folder yields an empty list instead of
  // throwing.
  for (const auto& entry : fs::directory_iterator(folder, ec)) {
    if (entry.is_directory(ec)) continue;
    const std::string extension = Extension(entry.path().filename().string());
    if (extension == ".jpg" || extension == ".wmv") items.push_back(MakeFileItem(entry.path().string()));
  }
  return items;
}

int CompareFileItems(const FileItem& a, const FileItem& b, int column, int flags) {
  const auto value = [column](const FileItem& item) -> const std::string& {
    return column == 0 ? item.caption : column == 1 ? item.time : item.size;
  };
  // Ascending compares a against b; otherwise the operands are swapped, which reverses the order.
  const FileItem& first = (flags & kSortAscending) ? a : b;
  const FileItem& second = (flags & kSortAscending) ? b : a;
  if (flags & kSortNumeric) {
    const auto x = Number(value(first)), y = Number(value(second));
    // Text that is not a number compares equal to anything.
    if (!x || !y || *x == *y) return 0;
    return *x > *y ? 1 : -1;
  }
  return CompareTextIgnoringCase(value(first), value(second));
}

bool DeleteUnlessBeingWritten(const std::string& path, const std::string& beingWritten) {
  std::error_code ec;
  // An empty beingWritten skips the check. If either path does not exist, equivalent reports false
  // and removal is attempted.
  if (!beingWritten.empty() && fs::equivalent(path, beingWritten, ec)) return false;
  // Returns false when the file was already absent or removal failed.
  return fs::remove(path, ec) && !ec;
}

std::optional<std::int64_t> FreeMegabytes(const std::string& folder) {
  // A video folder not made yet lies on the volume of its nearest existing parent.
  fs::path at = folder;
  std::error_code ec;
  while (!at.empty() && !fs::exists(at, ec) && at.has_parent_path() && at.parent_path() != at) at = at.parent_path();
  struct statvfs info {};
  // Walks up towards the root. If no usable path remains, or statvfs fails, the space is unknown.
  if (at.empty() || ::statvfs(at.c_str(), &info) != 0) return std::nullopt;
  // f_bavail counts the blocks free for ordinary users, each f_frsize bytes: 262144 blocks of 4096
  // bytes give 1024 MB.
  return static_cast<std::int64_t>(info.f_bavail) * static_cast<std::int64_t>(info.f_frsize) / 1024 / 1024;
}

bool CleanUpVideoFolder(const std::string& folder, std::int64_t limitMB, const std::string& beingWritten,
                        const FreeSpaceProbe& freeMegabytes) {
  // When the probe cannot measure, nothing is deleted and the final measurement decides the
  // result.
  const auto free = freeMegabytes(folder);
  if (free && *free < limitMB) {
    std::vector<std::string> names;
    for (const FileItem& item : ListVideoFolder(folder)) names.push_back(item.caption);
    // Time-named files: name order is age order, oldest first (case does not matter).
    std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
      return CompareTextIgnoringCase(a, b) < 0;
    });
    for (const std::string& name : names) {
      // A refused deletion still leads to a new measurement, so the file being written is passed
      // over instead of ending the loop.
      DeleteUnlessBeingWritten((fs::path(folder) / name).string(), beingWritten);
      const auto now = freeMegabytes(folder);
      if (!now || *now >= limitMB) break;
    }
  }
  const auto after = freeMegabytes(folder);
  // True only when the space is measurable and still short; for example, a limit of 500 with 320
  // left after every file has been tried.
  return after && *after < limitMB;
}

bool CleanUpVideoFolder(Option& option) {
  // Without a capture session there is no folder, so the result is false.
  if (!option.Camera) return false;
  return CleanUpVideoFolder(option.Camera->Params.VideoFolder, option.DiskSpaceLimitMB,
                            option.Camera->FileBeingWritten());
}

} // namespace orvanta
