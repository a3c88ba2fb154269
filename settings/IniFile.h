#pragma once
// Ini text with the semantics of the Windows profile-string functions that users of such
// files rely on: section and key names match without regard to ASCII case, blanks around
// names and values are ignored, the first matching section and key win, a value wrapped in
// a pair of matching quotes is read without them, and writing a key keeps every other line
// of the file (other sections, unknown keys, comments, line endings) exactly as it was.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace orvanta {

// The value of `key` in `section` of the ini text, or nothing when absent.
std::optional<std::string> FindProfileString(std::string_view text, std::string_view section,
                                             std::string_view key);

// The ini text with `key` in `section` set to `value`; the section and key are added at the
// end when missing. Line breaks inside `value` become blanks so that a value can never
// inject lines into the file.
std::string SetProfileString(std::string_view text, std::string_view section,
                             std::string_view key, std::string_view value);

// One read of one key: opens the file, reads, closes. `fallback` when file or key is absent.
std::string ReadSetting(std::string_view section, std::string_view key, std::string_view fallback,
                        const std::filesystem::path& iniPath);

// One write of one key: reads the file, changes the key and replaces the file atomically.
// False when the file cannot be written.
bool WriteSetting(std::string_view section, std::string_view key, std::string_view text,
                  const std::filesystem::path& iniPath);

// Decimal integer with an optional sign; nothing for any other text or an int32 overflow.
std::optional<int> ParseIniInteger(std::string_view text);

} // namespace orvanta
