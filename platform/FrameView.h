#pragma once
// Where the preview shows frames: the main window's preview panel.
#include <cstdint>

namespace orvanta::platform {

class FrameView {
public:
  virtual ~FrameView() = default;
  // One frame: 24-bit B,G,R pixels, `stride` bytes a row, the bottom row first. Called on the
  // streaming thread; takes what it needs and returns at once, never waiting for the
  // user-interface thread.
  virtual void ShowFrame(const std::uint8_t* pixels, int width, int height, int stride) = 0;
  // The preview stopped: show the empty panel. User-interface thread.
  virtual void ClearFrame() = 0;
};

} // namespace orvanta::platform
