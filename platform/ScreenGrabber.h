#pragma once
// Takes pictures of the screen. One grabber belongs to one thread at a time: it is made on the
// user-interface thread and may then be handed to a streaming thread for good.
#include <cstdint>
#include <memory>
#include <optional>

#include "capture/Cdataclass.h"

namespace orvanta::platform {

struct ScreenSize {
  std::int32_t width = 0;
  std::int32_t height = 0;
};

class ScreenGrabber {
public:
  virtual ~ScreenGrabber() = default;

  virtual ScreenSize Screen() = 0;
  // The screen rectangle of a top-level window; nothing when there is no such window.
  virtual std::optional<RectI> WindowRect(std::uint64_t window) = 0;
  // Grabs `area` (screen pixels, right and bottom exclusive) into `frame`: 24-bit B,G,R pixels,
  // rows padded to 4 bytes, the bottom row first. What lies outside the screen is black. With
  // `withCursor` the mouse pointer is drawn in where it lies inside the area. False when the
  // display fails; `frame` then holds no picture.
  virtual bool Grab(const RectI& area, bool withCursor, std::uint8_t* frame) = 0;
};

// A grabber on the X display named by $DISPLAY; null when it cannot be opened.
std::unique_ptr<ScreenGrabber> OpenScreenGrabber();

} // namespace orvanta::platform
