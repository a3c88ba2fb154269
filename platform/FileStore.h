#pragma once
// Whole-file reads and crash-safe whole-file writes for the program's small settings files.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace orvanta::platform {

// The file's bytes, or nothing when it does not exist or cannot be read.
std::optional<std::string> ReadWholeFile(const std::filesystem::path& path);

// Writes a new file beside `path`, flushes it to disk and renames it over `path`, so that
// a reader (or a crash) sees either the old file or the new one, never half of one.
// False when any step fails; the old file is then left as it was.
bool WriteFileAtomically(const std::filesystem::path& path, std::string_view bytes);

enum class NewFileResult { Written, Exists, Failed };
// Creates `path` only when no file of that name exists, and writes `bytes` into it. A file
// that cannot be written whole is removed again.
NewFileResult WriteNewFile(const std::filesystem::path& path, std::string_view bytes);

} // namespace orvanta::platform
