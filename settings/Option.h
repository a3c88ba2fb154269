#pragma once
// The settings store and application context: the ini preferences ("Corvix.ini"), the hotkey
// table ("config.bin"), the audio device lists and the capture session. Only the constructor
// and the destructor touch the files. Used on the user-interface thread only.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace orvanta {

class UsbCamera;

// One global hotkey; these 44 bytes are also its record in "config.bin" (little-endian).
struct HotkeyEntry {
  char16_t CommandName[10];  // zero-terminated
  char16_t KeyName[4];       // "Esc", "A".."Z", "0".."9", "F1".."F12"; zero-terminated
  std::int32_t VirtualKey;   // Windows virtual-key code derived from KeyName
  std::uint8_t Alt;          // 1: Alt must be held
  std::uint8_t Ctrl;         // 1: Ctrl must be held
  std::uint8_t Padding[2];
  std::int32_t Command;      // CommandId that the hotkey runs
  std::int32_t ImageIndex;   // image of the command in the menu image list
};
static_assert(sizeof(HotkeyEntry) == 44);
static_assert(offsetof(HotkeyEntry, KeyName) == 20 && offsetof(HotkeyEntry, VirtualKey) == 28 &&
              offsetof(HotkeyEntry, Alt) == 32 && offsetof(HotkeyEntry, Command) == 36 &&
              offsetof(HotkeyEntry, ImageIndex) == 40);

inline constexpr std::size_t kHotkeyCount = 7;
inline constexpr std::size_t kConfigReservedBytes = 108;
inline constexpr std::size_t kConfigFileSize = kConfigReservedBytes + kHotkeyCount * sizeof(HotkeyEntry);
inline constexpr std::string_view kSettingsSection = "Settings";
inline constexpr std::string_view kProductTitle = "Orvanta屏幕录像/直播";

// Sets VirtualKey from KeyName; an unknown name keeps the previous VirtualKey.
void VirtualKeyOfName(HotkeyEntry& entry);
std::u16string KeyNameText(const HotkeyEntry& entry);
std::u16string CommandNameText(const HotkeyEntry& entry);
// Stores up to three units of `name` and applies VirtualKeyOfName.
void SetKeyName(HotkeyEntry& entry, std::u16string_view name);

void EncodeHotkeyEntry(const HotkeyEntry& entry, std::string& out);
// `record` holds at least 44 bytes. The texts are kept zero-terminated whatever the bytes say.
HotkeyEntry DecodeHotkeyEntry(std::string_view record);

// Takes the entries that the bytes of "config.bin" hold completely, after the reserved block.
void ReadHotkeyTable(std::string_view fileBytes, HotkeyEntry (&entries)[kHotkeyCount]);
// The 416 bytes of "config.bin".
std::string WriteHotkeyTable(const HotkeyEntry (&entries)[kHotkeyCount]);

// The default table: F2 to F8.
std::vector<HotkeyEntry> DefaultHotkeys();

class Option {
public:
  // Loads "Corvix.ini" at `iniPath`, "config.bin" beside it and the audio device lists.
  explicit Option(std::filesystem::path iniPath);
  // Saves the ini keys and "config.bin", then destroys the capture session (which saves its
  // parameters). A file that cannot be written is skipped; the rest is still saved.
  ~Option();
  Option(const Option&) = delete;
  Option& operator=(const Option&) = delete;

  std::filesystem::path ConfigFile() const;

  std::filesystem::path IniPath;
  HotkeyEntry Hotkeys[kHotkeyCount];
  std::string Title;
  std::int32_t DiskSpaceLimitMB = 500;
  std::vector<std::string> AudioDeviceNames;
  std::vector<std::string> AudioDeviceIds;
  std::unique_ptr<UsbCamera> Camera;
  std::int32_t SpyRgnMode = 0;
  std::int32_t ListStyle = 0;
  std::string StartMode;
  std::string TopWindow;
  std::string StartPowOn;
  std::string TaskbarShowHide;
  std::string DesktopShowHide;
  std::string DisableTaskManager;
  std::string DisableTaskSwitching;
  std::string AppToAll;
  std::string PowerOff;
  std::string PowerOffDaily;
  std::string PowerOffDay;
  std::string PowerOffTime;
  std::int32_t HistoryDays = 7;

private:
  void LoadHotkeys();
  bool SaveHotkeys() const;
};

// The one application context, set by start-up right after construction.
extern Option* TheOption;

} // namespace orvanta
