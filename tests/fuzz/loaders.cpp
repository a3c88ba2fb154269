/*
 * Defines the loader properties, each of which aborts the process when broken. Each check parses
 * arbitrary bytes, then saves, reloads and compares, so the written form must be stable.
 * CheckIniText works on text with one probe key. CheckConfigBin fills a fixed-size hotkey table
 * over the defaults. CheckSessionBin loads a CDataClass record and also requires the corrected and
 * dropped items to hold their fixed values.
 */
#include "tests/fuzz/loaders.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "capture/Cdataclass.h"
#include "settings/IniFile.h"
#include "settings/Option.h"

// Prints the file, line and condition text, then aborts, so both a fuzzer and a gtest run stop on
// the breach. The do-while(false) wrapper makes the macro a single statement that works after an
// unbraced if.
#define FUZZ_CHECK(condition)                                                    \
  do {                                                                           \
    if (!(condition)) {                                                          \
      std::fprintf(stderr, "%s:%d: property broken: %s\n", __FILE__, __LINE__, #condition); \
      std::abort();                                                              \
    }                                                                            \
  } while (false)

namespace orvanta::fuzz {

void CheckIniText(std::string_view data) {
  // Both values are taken before writing, so the checks below can show that setting the probe key
  // leaves other keys and sections alone.
  const auto before = FindProfileString(data, "Settings", "a");
  const auto otherBefore = FindProfileString(data, "Other", "a");
  for (const char* key : {"diskspaceLimited", "spy_rgn_mode"}) {
    // The parsed integer is thrown away; only the absence of a crash on arbitrary text is being
    // tested.
    if (const auto text = FindProfileString(data, "Settings", key)) ParseIniInteger(*text);
  }
  const std::string written = SetProfileString(data, "Settings", "probe", "value 1");
  FUZZ_CHECK(FindProfileString(written, "Settings", "probe") == std::optional<std::string>("value 1"));
  FUZZ_CHECK(FindProfileString(written, "Settings", "a") == before);
  FUZZ_CHECK(FindProfileString(written, "Other", "a") == otherBefore);
  // Writing the same key again changes nothing more.
  FUZZ_CHECK(SetProfileString(written, "Settings", "probe", "value 1") == written);
}

void CheckConfigBin(std::string_view data) {
  HotkeyEntry table[kHotkeyCount];
  // Both tables start from the defaults, so whatever ReadHotkeyTable leaves unset is the same in
  // both passes.
  auto defaults = DefaultHotkeys();
  std::copy(defaults.begin(), defaults.end(), table);
  ReadHotkeyTable(data, table);
  const std::string saved = WriteHotkeyTable(table);
  FUZZ_CHECK(saved.size() == kConfigFileSize);
  HotkeyEntry again[kHotkeyCount];
  std::copy(defaults.begin(), defaults.end(), again);
  ReadHotkeyTable(saved, again);
  // The table read back from the saved bytes must save to the very same bytes.
  FUZZ_CHECK(WriteHotkeyTable(again) == saved);
  for (const HotkeyEntry& entry : again) FUZZ_CHECK(KeyNameText(entry).size() <= 3);
}

void CheckSessionBin(std::string_view data) {
  CDataClass record;
  record.Deserialize(data);
  // Any input must yield a port of at least 80 and the two dropped items at their defaults.
  FUZZ_CHECK(record.Port >= 80);
  FUZZ_CHECK(record.RegionRect == (RectI{60, 60, 300, 300}));
  FUZZ_CHECK(record.Reserved8 == 50);
  const std::string saved = record.Serialize();
  CDataClass reloaded;
  reloaded.Deserialize(saved);
  FUZZ_CHECK(reloaded.Serialize() == saved);
}

} // namespace orvanta::fuzz
