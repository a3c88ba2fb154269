#pragma once
// Mouse movements and button presses of the whole desktop, observed without grabbing: the click
// still reaches the window under the pointer.
#include <cstdint>
#include <functional>
#include <memory>

#include "capture/Cdataclass.h"

namespace orvanta::platform {

enum class MouseAction { Move, LeftDown, LeftUp, RightDown, RightUp };

struct GlobalMouseEvent {
  MouseAction action = MouseAction::Move;
  int x = 0, y = 0;  // the pointer on the screen
  // The application window under the pointer (the window manager's frame when the pointer is on
  // that frame; the root window on the bare desktop), and its rectangle on the screen.
  std::uint64_t window = 0;
  RectI windowRect{};
};

class GlobalMouseWatcher {
public:
  virtual ~GlobalMouseWatcher() = default;  // stops watching; no callback runs after it returns
};

// Calls `onEvent` on the watcher's own thread for the left and right buttons and for movements
// (several movements read at once are reported as the last one). Null when the display offers
// no way to watch (no X input extension 2.0).
std::unique_ptr<GlobalMouseWatcher> WatchGlobalMouse(std::function<void(const GlobalMouseEvent&)> onEvent);

} // namespace orvanta::platform
