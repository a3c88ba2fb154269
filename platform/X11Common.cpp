#include "platform/X11Common.h"

#include <atomic>
#include <mutex>

namespace orvanta::platform {
namespace {
std::atomic<int> errors{0};
int CountXError(Display*, XErrorEvent*) {
  errors.fetch_add(1, std::memory_order_relaxed);
  return 0;
}
} // namespace

void InstallX11ErrorHandler() {
  static std::once_flag once;
  std::call_once(once, [] { XSetErrorHandler(CountXError); });
}

int X11ErrorCount() { return errors.load(std::memory_order_relaxed); }

std::optional<RectI> ScreenRectOf(Display* display, Window window) {
  const int errorsBefore = X11ErrorCount();
  XWindowAttributes attributes{};
  int x = 0, y = 0;
  Window child;
  const bool ok = XGetWindowAttributes(display, window, &attributes) &&
                  XTranslateCoordinates(display, window, DefaultRootWindow(display), 0, 0, &x, &y, &child);
  XSync(display, False);
  if (!ok || X11ErrorCount() != errorsBefore) return std::nullopt;
  return RectI{x, y, x + attributes.width, y + attributes.height};
}

} // namespace orvanta::platform
