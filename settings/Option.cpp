/*
 * Keeps the program's preferences and its seven-entry hotkey table, and moves them between memory
 * and disk. The constructor first fills Hotkeys with DefaultHotkeys and then reads each ini key
 * with a fallback. After that, LoadHotkeys overwrites the entries that config.bin holds in full.
 * The destructor writes the same keys back, calls SaveHotkeys and only then resets Camera. Hotkey
 * records are fixed 44-byte layouts whose offsets EncodeHotkeyEntry and DecodeHotkeyEntry share,
 * and VirtualKeyOfName recomputes VirtualKey wherever KeyName is set here, including after each
 * record read from the file.
 */
#include "settings/Option.h"

#include <algorithm>
#include <ctime>
#include <string>

#include "capture/CaptureDevices.h"
#include "capture/Usbcamera.h"
#include "platform/FileStore.h"
#include "settings/BinaryIo.h"
#include "settings/IniFile.h"

namespace orvanta {

Option* TheOption = nullptr;

namespace {

// Clears the whole array, then copies at most N - 1 units, so the last unit is always zero and
// longer text is cut. For KeyName (N = 4) the name "F10" fits exactly, while a fourth unit would
// be dropped.
template <std::size_t N>
void SetText(char16_t (&field)[N], std::u16string_view text) {
  std::fill(std::begin(field), std::end(field), u'\0');
  std::copy_n(text.begin(), std::min(text.size(), N - 1), field);
}

template <std::size_t N>
std::u16string TextOf(const char16_t (&field)[N]) {
  // Stops at the first zero unit, or takes all N units if none is zero, so a field without a
  // terminator never reads past the array.
  return std::u16string(field, std::find(field, field + N, u'\0'));
}

// Starts from a value-initialised entry, so Alt, Ctrl and Padding are zero. VirtualKeyOfName has
// to run after KeyName is set; for example "F2" yields 113.
HotkeyEntry MakeEntry(std::u16string_view command, std::u16string_view key, int commandId, int image) {
  HotkeyEntry e{};
  SetText(e.CommandName, command);
  SetText(e.KeyName, key);
  e.Command = commandId;
  e.ImageIndex = image;
  VirtualKeyOfName(e);
  return e;
}

// Today's date in the user's short date format.
std::string TodayShortDate() {
  // Formats with "%x", the locale's date form. strftime returns 0 when the text does not fit,
  // which gives an empty string.
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char text[64];
  const std::size_t n = std::strftime(text, sizeof text, "%x", &local);
  return std::string(text, n);
}

} // namespace

// Takes the first matching rule: a single unit is used as its own code ("A" gives 65), "Esc" gives
// 27, "F1" to "F9" give 112 to 120, and "F10" to "F12" give 121 to 123. Any other name, an empty
// one included, leaves VirtualKey as it was.
void VirtualKeyOfName(HotkeyEntry& entry) {
  const std::u16string name = KeyNameText(entry);
  if (name.size() == 1) {
    entry.VirtualKey = name[0];
  } else if (name == u"Esc") {
    entry.VirtualKey = 27;
  } else if (name.size() == 2 && name[0] == u'F' && name[1] >= u'1' && name[1] <= u'9') {
    entry.VirtualKey = 112 + (name[1] - u'1');
  } else if (name == u"F10") {
    entry.VirtualKey = 121;
  } else if (name == u"F11") {
    entry.VirtualKey = 122;
  } else if (name == u"F12") {
    entry.VirtualKey = 123;
  }
}

std::u16string KeyNameText(const HotkeyEntry& entry) { return TextOf(entry.KeyName); }
std::u16string CommandNameText(const HotkeyEntry& entry) { return TextOf(entry.CommandName); }

void SetKeyName(HotkeyEntry& entry, std::u16string_view name) {
  SetText(entry.KeyName, name);
  VirtualKeyOfName(entry);
}

// Writes every unit of both arrays, including those after the terminator, so each record is always
// 44 bytes in the header's field order.
void EncodeHotkeyEntry(const HotkeyEntry& entry, std::string& out) {
  BinaryWriter w;
  for (char16_t unit : entry.CommandName) w.U16(unit);
  for (char16_t unit : entry.KeyName) w.U16(unit);
  w.I32(entry.VirtualKey);
  w.U8(entry.Alt);
  w.U8(entry.Ctrl);
  // The padding is written as zeros whatever the entry holds; it fills bytes 34 and 35 so that
  // Command lands at 36.
  w.Zeros(2);
  w.I32(entry.Command);
  w.I32(entry.ImageIndex);
  out += w.Data();
}

HotkeyEntry DecodeHotkeyEntry(std::string_view r) {
  HotkeyEntry e{};
  // Reads at the header's offsets: names at 0 and 20, VirtualKey at 28, flags at 32 and 33,
  // Command at 36 and ImageIndex at 40. Bytes 34 and 35 are skipped.
  for (std::size_t i = 0; i < 10; ++i) e.CommandName[i] = BinaryReader::DecodeU16(r, 2 * i);
  for (std::size_t i = 0; i < 4; ++i) e.KeyName[i] = BinaryReader::DecodeU16(r, 20 + 2 * i);
  // Forces the terminators, so a record with no zero unit still gives texts of at most 9 and 3
  // units.
  e.CommandName[9] = e.KeyName[3] = u'\0';
  e.VirtualKey = static_cast<std::int32_t>(BinaryReader::DecodeU32(r, 28));
  e.Alt = r[32] != 0;
  e.Ctrl = r[33] != 0;
  e.Command = static_cast<std::int32_t>(BinaryReader::DecodeU32(r, 36));
  e.ImageIndex = static_cast<std::int32_t>(BinaryReader::DecodeU32(r, 40));
  return e;
}

// Has seven entries, matching kHotkeyCount, which the constructor's std::copy into Hotkeys relies
// on.
std::vector<HotkeyEntry> DefaultHotkeys() {
  return {
      MakeEntry(u"录像", u"F2", 0, 0),
      MakeEntry(u"直播", u"F3", 1, 2),
      MakeEntry(u"暂停/继续", u"F4", 2, 13),
      MakeEntry(u"停止", u"F5", 3, 9),
      MakeEntry(u"拍照", u"F6", 4, 7),
      MakeEntry(u"拷贝", u"F7", 6, 1),
      MakeEntry(u"直播+录像", u"F8", 17, 17),
  };
}

Option::Option(std::filesystem::path iniPath) : IniPath(std::move(iniPath)) {
  // Defaults go in first, so any entry that config.bin lacks keeps its default after LoadHotkeys.
  const auto defaults = DefaultHotkeys();
  std::copy(defaults.begin(), defaults.end(), Hotkeys);
  Title = std::string(kProductTitle);

  const auto read = [this](std::string_view key, std::string_view fallback) {
    return ReadSetting(kSettingsSection, key, fallback, IniPath);
  };
  // Reads with an empty fallback and then parses, so a missing key and a value that
  // ParseIniInteger rejects both give `fallback`.
  const auto readInt = [&](std::string_view key, int fallback) {
    return ParseIniInteger(read(key, "")).value_or(fallback);
  };
  // Flags stay as their ini text ("True" or "False" by default) and are written back unchanged.
  StartMode = read("startMode", "False");
  StartPowOn = read("start_powon", "True");
  TopWindow = read("TopWindow", "False");
  TaskbarShowHide = read("Taskbar_Show_Hide", "False");
  DesktopShowHide = read("Desktop_Show_Hide", "False");
  DisableTaskManager = read("DisableTaskManager", "False");
  DisableTaskSwitching = read("DisableTaskSwitching", "False");
  AppToAll = read("AppToAll", "False");
  PowerOff = read("PowerOff", "False");
  PowerOffDaily = read("PowerOff_daily", "False");
  // The default power-off day is the date at construction.
  PowerOffDay = read("PowerOff_day", TodayShortDate());
  PowerOffTime = read("PowerOff_time", "00:00:00");

  LoadHotkeys();

  HistoryDays = readInt("historyDays", 7);
  SpyRgnMode = readInt("spy_rgn_mode", 0);
  // Out-of-range values are corrected differently: a stored 5 becomes 1 for SpyRgnMode but 0 for
  // ListStyle.
  if (SpyRgnMode < 0 || SpyRgnMode > 1) SpyRgnMode = 1;
  ListStyle = readInt("ComboBox_liststyle", 0);
  if (ListStyle < 0 || ListStyle > 1) ListStyle = 0;
  DiskSpaceLimitMB = readInt("diskspaceLimited", 500);

  EnumAudioCaptureDevices(AudioDeviceIds, AudioDeviceNames);
}

Option::~Option() {
  const auto write = [this](std::string_view key, std::string_view text) {
    WriteSetting(kSettingsSection, key, text, IniPath);
  };
  write("startMode", StartMode);
  write("TopWindow", TopWindow);
  write("start_powon", StartPowOn);
  write("Taskbar_Show_Hide", TaskbarShowHide);
  write("Desktop_Show_Hide", DesktopShowHide);
  write("DisableTaskManager", DisableTaskManager);
  write("DisableTaskSwitching", DisableTaskSwitching);
  write("AppToAll", AppToAll);
  write("diskspaceLimited", std::to_string(DiskSpaceLimitMB));
  write("PowerOff", PowerOff);
  write("PowerOff_daily", PowerOffDaily);
  write("PowerOff_day", PowerOffDay);
  write("PowerOff_time", PowerOffTime);
  write("historyDays", std::to_string(HistoryDays));

  SaveHotkeys();

  write("spy_rgn_mode", std::to_string(SpyRgnMode));
  write("ComboBox_liststyle", std::to_string(ListStyle));

  AudioDeviceNames.clear();
  AudioDeviceIds.clear();
  // The session is destroyed only after every setting and config.bin have been written.
  Camera.reset();
}

// Places config.bin in the ini file's folder; for example "conf/Corvix.ini" gives
// "conf/config.bin".
std::filesystem::path Option::ConfigFile() const { return IniPath.parent_path() / "config.bin"; }

void ReadHotkeyTable(std::string_view fileBytes, HotkeyEntry (&entries)[kHotkeyCount]) {
  BinaryReader in(fileBytes);
  // A file shorter than the 108-byte reserved block changes nothing.
  if (!in.Bytes(kConfigReservedBytes)) return;
  for (HotkeyEntry& entry : entries) {
    const auto record = in.Bytes(sizeof(HotkeyEntry));
    // A short last record ends the loop. A file of 108 + 100 bytes therefore replaces the first
    // two entries and leaves the other five as they were.
    if (!record) break;
    entry = DecodeHotkeyEntry(*record);
    VirtualKeyOfName(entry);  // the stored VirtualKey is not trusted
  }
}

std::string WriteHotkeyTable(const HotkeyEntry (&entries)[kHotkeyCount]) {
  // Writes the reserved block as zeros, then seven 44-byte records: 108 + 308 = 416 bytes.
  std::string bytes(kConfigReservedBytes, '\0');
  for (const HotkeyEntry& entry : entries) EncodeHotkeyEntry(entry, bytes);
  return bytes;
}

void Option::LoadHotkeys() {
  // A missing or unreadable file leaves the table as the constructor filled it.
  if (const auto bytes = platform::ReadWholeFile(ConfigFile())) ReadHotkeyTable(*bytes, Hotkeys);
}

bool Option::SaveHotkeys() const {
  // Returns the writer's result; the destructor ignores it.
  return platform::WriteFileAtomically(ConfigFile(), WriteHotkeyTable(Hotkeys));
}

} // namespace orvanta
