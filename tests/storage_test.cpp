/*
 * These tests cover the video folder listing and its cleanup. ListVideoFolder turns recordings and
 * snapshots into items with a caption, an image index, a size and a time. CompareFileItems orders
 * those items by column and sort flags. CleanUpVideoFolder deletes files until the free space
 * reaches a limit, measuring that space with a function passed in by the caller. Make fixes each
 * file's size and time, and FakeDisk ties the reported free space to what is left in the folder.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <utime.h>

#include <filesystem>
#include <fstream>

#include "settings/StorageRetention.h"
#include "tests/support/Process.h"

namespace orvanta {
namespace {
namespace fs = std::filesystem;

// A file of `bytes` bytes last written at `when` (seconds since the epoch).
void Make(const fs::path& path, std::size_t bytes, std::time_t when) {
  // The temporary stream is written and closed within this statement, before utime runs, so no
  // later write can change the time set next.
  std::ofstream(path, std::ios::binary) << std::string(bytes, 'x');
  // The access time and the modification time are both set to `when`.
  utimbuf times{when, when};
  ::utime(path.c_str(), &times);
}

TEST(FilesList, ListsRecordingsAndSnapshotsOnly) {
  test::TempFolder folder;
  const std::time_t t = 1333263489;  // Sunday 1 April 2012, 07:08:09 UTC
  Make(folder.Path() / "20120401 070809.wmv", 102400, t);
  Make(folder.Path() / "20120401 070909.jpg", 101888, t + 60);
  Make(folder.Path() / "notes.txt", 10, t);
  // A lower-case .wmv file is listed while OLD.WMV and the directory named sub.wmv are not, which
  // leaves two items.
  Make(folder.Path() / "OLD.WMV", 10, t);
  fs::create_directory(folder.Path() / "sub.wmv");
  auto items = ListVideoFolder(folder.Path().string());
  ASSERT_EQ(items.size(), 2u);
  std::sort(items.begin(), items.end(), [](auto& a, auto& b) { return a.caption < b.caption; });
  EXPECT_EQ(items[0].caption, "20120401 070809.wmv");
  EXPECT_EQ(items[0].image, 0);
  // Sizes are in KiB with two decimals: 102400 / 1024 = 100.00 and 101888 / 1024 = 99.50.
  EXPECT_EQ(items[0].size, "100.00");
  EXPECT_EQ(items[1].image, 1);
  EXPECT_EQ(items[1].size, "99.50");
  EXPECT_EQ(items[0].time.size(), 19u);  // yyyy-MM-dd hh:mm:ss, local
  EXPECT_LT(CompareFileItems(items[0], items[1], 1, kSortAscending), 0);  // older first ascending
  // Sizes compare as numbers: 99.50 before 100.00 ascending.
  EXPECT_GT(CompareFileItems(items[0], items[1], 2, kSortAscending | kSortNumeric), 0);
  EXPECT_LT(CompareFileItems(items[0], items[1], 2, kSortNumeric), 0);  // descending
  FileItem upper{"ABC.wmv", "", "", ""}, lower{"abd.wmv", "", "", ""};
  EXPECT_LT(CompareFileItems(upper, lower, 0, kSortAscending), 0) << "names ignore case";
  FileItem notNumber{"x", "", "n/a", ""};
  // A size that is not a number compares equal to a numeric one.
  EXPECT_EQ(CompareFileItems(notNumber, items[0], 2, kSortAscending | kSortNumeric), 0);
  // Only the value 1 is toggled and 16 is kept: 1 becomes 0, 17 becomes 16, and 16 becomes 17.
  EXPECT_EQ(FlipSortFlags(1), 0);
  EXPECT_EQ(FlipSortFlags(17), 16);
  EXPECT_EQ(FlipSortFlags(16), 17);
}

// The free space grows by the size of what is deleted.
struct FakeDisk {
  std::int64_t base;
  fs::path folder;
  std::int64_t initialBytes;
  std::optional<std::int64_t> operator()(const std::string&) const {
    std::int64_t bytes = 0;
    for (const auto& e : fs::directory_iterator(folder)) {
      if (e.is_regular_file()) bytes += static_cast<std::int64_t>(e.file_size());
    }
    // Worked example: the folder starts at 6 MiB with base 499, so deleting one 1 MiB file reports
    // 499 + 1 = 500. Integer division drops any partial megabytes.
    return base + (initialBytes - bytes) / (1024 * 1024);
  }
};

TEST(StorageRetention, OldestGoFirstUntilTheLimitIsMet) {
  struct Case {
    const char* name;
    std::int64_t freeMB;
    bool skipNewest;  // the newest is being recorded
    std::vector<std::string> left;
    bool stillBelow;
  };
  // Against a limit of 500 MB: at 499, deleting 000001 reaches 500 and stops; at 500 nothing is
  // deleted; at 400, 000001 and 000002 bring the space to 402, the file being recorded is spared,
  // and the result is still below the limit.
  const Case cases[] = {
      {"OneShort", 499, false, {"20260101 000002.jpg", "20260101 000003.wmv", "keep.txt"}, false},
      {"ExactlyTheLimit", 500, false, {"20260101 000001.wmv", "20260101 000002.jpg", "20260101 000003.wmv", "keep.txt"}, false},
      {"FarShortKeepsTheRecording", 400, true, {"20260101 000003.wmv", "keep.txt"}, true},
  };
  for (const Case& c : cases) {
    test::TempFolder folder;
    for (const char* name : {"20260101 000001.wmv", "20260101 000002.jpg", "20260101 000003.wmv"}) {
      Make(folder.Path() / name, 1024 * 1024, 0);
    }
    Make(folder.Path() / "keep.txt", 3 * 1024 * 1024, 0);
    fs::create_directory(folder.Path() / "sub");
    // The starting 6 MiB is the three 1 MiB media files plus the 3 MiB keep.txt, which is never
    // deleted.
    FakeDisk disk{c.freeMB, folder.Path(), 6 * 1024 * 1024};
    const std::string recording = c.skipNewest ? (folder.Path() / "20260101 000003.wmv").string() : std::string();
    EXPECT_EQ(CleanUpVideoFolder(folder.Path().string(), 500, recording, disk), c.stillBelow) << c.name;
    std::vector<std::string> left;
    for (const auto& e : fs::directory_iterator(folder.Path())) {
      if (e.is_regular_file()) left.push_back(e.path().filename().string());
    }
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, c.left) << c.name;
    EXPECT_TRUE(fs::is_directory(folder.Path() / "sub"));
  }
}

TEST(StorageRetention, UnmeasurableSpaceDeletesNothing) {
  test::TempFolder folder;
  Make(folder.Path() / "20260101 000001.wmv", 10, 0);
  // When the free space cannot be measured, nothing is deleted and the call returns false.
  EXPECT_FALSE(CleanUpVideoFolder(folder.Path().string(), 500, "", [](const std::string&) { return std::nullopt; }));
  EXPECT_TRUE(fs::exists(folder.Path() / "20260101 000001.wmv"));
  EXPECT_TRUE(FreeMegabytes(folder.Path().string()).has_value());
  EXPECT_EQ(FreeMegabytes("/nonexistent/folder").has_value(), true) << "measured on the existing parent";
  // An empty path cannot be measured.
  EXPECT_FALSE(FreeMegabytes("").has_value());
  // A file whose path matches the one being written is not deleted.
  EXPECT_FALSE(DeleteUnlessBeingWritten((folder.Path() / "20260101 000001.wmv").string(),
                                        (folder.Path() / "20260101 000001.wmv").string()));
}

} // namespace
} // namespace orvanta
