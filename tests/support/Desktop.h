#pragma once
// Looking at and acting on the test display as a user or the desktop would.
#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace orvanta::test {

using WindowId = unsigned long;

// The mapped top-level client windows (those with a title, larger than an icon) of process `pid`.
std::vector<WindowId> VisibleWindowsOf(pid_t pid);
// Waits until process `pid` shows a window; nothing when none appears in time.
std::optional<WindowId> WaitForWindowOf(pid_t pid, std::chrono::milliseconds timeout = std::chrono::seconds(20));
std::string WindowTitle(WindowId window);
// Whether the window is mapped and shown now.
bool WindowShown(WindowId window);
// Width and height of the window's client area.
std::pair<int, int> WindowSize(WindowId window);
// Asks the window manager to close the window, as its close button does.
void RequestClose(WindowId window);
// Activates the window and types the key (xdotool key syntax, e.g. "Return").
void PressKey(WindowId window, const std::string& key);

} // namespace orvanta::test
