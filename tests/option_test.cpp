/*
 * Tests how Option loads and saves its INI file and a binary hotkey table, config.bin, in a
 * temporary folder of its own for each test. The helpers build that table by hand: a 108-byte
 * zeroed header, then 44-byte records of fixed-width UTF-16LE texts and little-endian integers.
 * Constructing an Option reads whatever files exist, and its destruction writes both back, so the
 * tests close an inner scope before reading them. The last test checks how key names map to
 * virtual-key codes through SetKeyName.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "settings/IniFile.h"
#include "settings/Option.h"
#include "tests/support/Process.h"

namespace orvanta {
namespace {
namespace fs = std::filesystem;

// Writes exactly count UTF-16 units, low byte first, cutting longer text and padding shorter text
// with zero units; Units(u"F2", 4) gives 'F', 0, '2', 0 and four zero bytes.
std::string Units(std::u16string_view text, std::size_t count) {
  std::string out;
  for (std::size_t i = 0; i < count; ++i) {
    const char16_t unit = i < text.size() ? text[i] : u'\0';
    out.push_back(static_cast<char>(unit & 0xFF));
    out.push_back(static_cast<char>(unit >> 8));
  }
  return out;
}

// Little-endian through an unsigned cast, so 113 becomes 0x71 0 0 0 and a negative value keeps its
// two's-complement bytes.
std::string Int32(std::int32_t v) {
  std::string out;
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((static_cast<std::uint32_t>(v) >> (8 * i)) & 0xFF));
  return out;
}

// One 44-byte "config.bin" record, written out by hand.
std::string Record(std::u16string_view command, std::u16string_view key, int vk, bool alt, bool ctrl, int id,
                   int image) {
  // Sizes: 20 bytes of command, 8 of key name, 4 of key code, the Alt and Ctrl bytes, 2 of
  // padding, then 4 each for id and image, 44 in all.
  return Units(command, 10) + Units(key, 4) + Int32(vk) + std::string{static_cast<char>(alt), static_cast<char>(ctrl)} +
         std::string(2, '\0') + Int32(id) + Int32(image);
}

// Seven records with key codes 113 to 119 after the header, 108 + 7 * 44 = 416 bytes.
const std::string kDefaultConfigBin =
    std::string(108, '\0') + Record(u"录像", u"F2", 113, false, false, 0, 0) +
    Record(u"直播", u"F3", 114, false, false, 1, 2) + Record(u"暂停/继续", u"F4", 115, false, false, 2, 13) +
    Record(u"停止", u"F5", 116, false, false, 3, 9) + Record(u"拍照", u"F6", 117, false, false, 4, 7) +
    Record(u"拷贝", u"F7", 118, false, false, 6, 1) + Record(u"直播+录像", u"F8", 119, false, false, 17, 17);

class OptionTest : public ::testing::Test {
protected:
  fs::path Ini() const { return folder_.Path() / "Corvix.ini"; }
  fs::path Config() const { return folder_.Path() / "config.bin"; }
  void WriteFile(const fs::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
  }

private:
  test::TempFolder folder_;
};

// Without any files the Option holds defaults and creates no INI while alive; its destruction
// writes config.bin equal to kDefaultConfigBin and an INI whose first and last keys are pinned,
// the PowerOff_day value between them left open.
TEST_F(OptionTest, FirstStartHasDefaultsAndExitWritesEveryFile) {
  {
    Option option(Ini());
    EXPECT_EQ(option.Title, "Orvanta屏幕录像/直播");
    EXPECT_EQ(option.DiskSpaceLimitMB, 500);
    EXPECT_EQ(option.SpyRgnMode, 0);
    EXPECT_EQ(option.ListStyle, 0);
    EXPECT_EQ(option.HistoryDays, 7);
    EXPECT_EQ(option.StartPowOn, "True");
    EXPECT_EQ(option.TopWindow, "False");
    EXPECT_EQ(option.PowerOffTime, "00:00:00");
    EXPECT_FALSE(option.PowerOffDay.empty());
    EXPECT_EQ(option.AudioDeviceIds.size(), option.AudioDeviceNames.size());
    for (std::size_t i = 0; i < kHotkeyCount; ++i) {
      EXPECT_EQ(option.Hotkeys[i].VirtualKey, 113 + static_cast<int>(i));
      EXPECT_EQ(option.Hotkeys[i].Alt + option.Hotkeys[i].Ctrl, 0);
    }
    EXPECT_FALSE(fs::exists(Ini()));
  }
  EXPECT_EQ(test::ReadText(Config()), kDefaultConfigBin);
  const std::string ini = test::ReadText(Ini());
  // A fresh file lists the keys in the order they are written at exit.
  EXPECT_TRUE(ini.starts_with("[Settings]\nstartMode=False\nTopWindow=False\nstart_powon=True\n"
                              "Taskbar_Show_Hide=False\nDesktop_Show_Hide=False\nDisableTaskManager=False\n"
                              "DisableTaskSwitching=False\nAppToAll=False\ndiskspaceLimited=500\nPowerOff=False\n"
                              "PowerOff_daily=False\nPowerOff_day="))
      << ini;
  EXPECT_TRUE(ini.ends_with("\nPowerOff_time=00:00:00\nhistoryDays=7\nspy_rgn_mode=0\nComboBox_liststyle=0\n")) << ini;
}

// Text settings are kept as written, even a non-boolean one; out-of-range numbers are clamped (5
// to 1, -1 to 0), an unparsable one falls back to 500, and the saved file holds these corrected
// values.
TEST_F(OptionTest, KeptKeysAndClampsRoundTrip) {
  WriteFile(Ini(), "[Settings]\nTopWindow=True\nstartMode=abc\nPowerOff_day=2026/12/01\nspy_rgn_mode=5\n"
                   "ComboBox_liststyle=-1\ndiskspaceLimited=not a number\nhistoryDays=30\n");
  {
    Option option(Ini());
    EXPECT_EQ(option.TopWindow, "True");
    EXPECT_EQ(option.StartMode, "abc");
    EXPECT_EQ(option.SpyRgnMode, 1);
    EXPECT_EQ(option.ListStyle, 0);
    EXPECT_EQ(option.DiskSpaceLimitMB, 500);
    EXPECT_EQ(option.HistoryDays, 30);
  }
  const std::string ini = test::ReadText(Ini());
  const std::pair<const char*, const char*> expected[] = {
      {"TopWindow", "True"}, {"startMode", "abc"}, {"PowerOff_day", "2026/12/01"}, {"spy_rgn_mode", "1"},
      {"ComboBox_liststyle", "0"}, {"diskspaceLimited", "500"}, {"historyDays", "30"}};
  for (const auto& [key, value] : expected) EXPECT_EQ(FindProfileString(ini, "Settings", key), value) << key;
}

TEST_F(OptionTest, ConfigBinEntriesAreTakenWithTheirKeyCodeRecomputed) {
  std::string bytes = kDefaultConfigBin;
  // Entry 1: "Q" with Alt and a stale key code; entry 2: "F13", which keeps its stored code.
  bytes.replace(108 + 44, 44, Record(u"直播", u"Q", 999, true, false, 1, 2));
  bytes.replace(108 + 88, 44, Record(u"暂停/继续", u"F13", 555, false, true, 2, 13));
  WriteFile(Config(), bytes);
  Option option(Ini());
  EXPECT_EQ(option.Hotkeys[1].VirtualKey, 81);
  EXPECT_EQ(option.Hotkeys[1].Alt, 1);
  EXPECT_EQ(KeyNameText(option.Hotkeys[1]), u"Q");
  EXPECT_EQ(option.Hotkeys[2].VirtualKey, 555);
  EXPECT_EQ(option.Hotkeys[2].Ctrl, 1);
}

TEST_F(OptionTest, ShortOrGarbageConfigBinReplacesOnlyCompleteEntries) {
  std::string two = std::string(108, '\0') + Record(u"x", u"A", 0, false, false, 0, 0) +
                    Record(u"y", u"B", 0, false, false, 1, 2) + std::string(30, 'z');
  // Texts without their terminator are cut to their fields.
  std::string unterminated = std::string(108, '\0') + std::string(44, '\x41');
  // Fifty bytes hold no complete record; two records plus 30 stray bytes give two, since 30 is
  // short of 44; the unterminated record gives one. Entries past those taken keep their defaults.
  const std::pair<std::string, std::size_t> cases[] = {{std::string(50, '\x7f'), 0}, {two, 2}, {unterminated, 1}};
  for (const auto& [content, taken] : cases) {
    WriteFile(Config(), content);
    Option option(Ini());
    const auto defaults = DefaultHotkeys();
    for (std::size_t i = taken; i < kHotkeyCount; ++i) {
      EXPECT_EQ(KeyNameText(option.Hotkeys[i]), KeyNameText(defaults[i])) << i;
      EXPECT_EQ(option.Hotkeys[i].VirtualKey, defaults[i].VirtualKey) << i;
    }
    if (taken == 2) {
      // Recomputed from the name "B", though its stored code is 0.
      EXPECT_EQ(option.Hotkeys[1].VirtualKey, 66);
    }
    if (content == unterminated) {
      // The four-unit key field, filled with 0x41 bytes, keeps only three of its units.
      EXPECT_EQ(KeyNameText(option.Hotkeys[0]), u"\x4141\x4141\x4141");
    }
  }
}

// Only exact, case-sensitive names map: letters and digits to their ASCII codes and F1 to F12 to
// 112 to 123, so "F10" gives 121; any other name leaves the -1 set beforehand.
TEST(VirtualKeyOfName, MapsNamesAndKeepsUnknownOnes) {
  const std::pair<std::u16string, int> cases[] = {
      {u"A", 65}, {u"Z", 90}, {u"0", 48}, {u"9", 57}, {u"Esc", 27}, {u"F1", 112}, {u"F9", 120},
      {u"F10", 121}, {u"F11", 122}, {u"F12", 123}, {u"F13", -1}, {u"esc", -1}, {u"f1", -1}, {u"", -1}, {u"F0", -1}};
  for (const auto& [name, code] : cases) {
    HotkeyEntry entry{};
    entry.VirtualKey = -1;
    SetKeyName(entry, name);
    EXPECT_EQ(entry.VirtualKey, code) << std::string(name.begin(), name.end());
  }
}

} // namespace
} // namespace orvanta
