#pragma once
// The user's standard folders (the XDG user directories on Linux). Paths end without "/".
#include <filesystem>

namespace orvanta::platform {

// The Documents folder, created when missing.
std::filesystem::path DocumentsFolder();
// The Desktop folder, created when missing.
std::filesystem::path DesktopFolder();

} // namespace orvanta::platform
