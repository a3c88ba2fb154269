#pragma once
// Key presses of the whole desktop, whichever application has the focus, observed without
// grabbing: the key still reaches that application.
#include <functional>
#include <memory>

namespace orvanta::platform {

struct GlobalKeyPress {
  int virtualKey = 0;  // Windows virtual-key code: 27 Esc, 48-57 digits, 65-90 letters, 112-123 F1-F12; 0 other
  bool ctrl = false;   // held at the moment of the press
  bool alt = false;
  bool shift = false;
};

class GlobalKeyWatcher {
public:
  virtual ~GlobalKeyWatcher() = default;  // stops watching; no callback runs after it returns
};

// Calls `onPress` for every key press (auto-repeats included), on the watcher's own thread.
// Null when the display offers no way to watch (no X input extension 2.0).
std::unique_ptr<GlobalKeyWatcher> WatchGlobalKeys(std::function<void(const GlobalKeyPress&)> onPress);

} // namespace orvanta::platform
