#include "platform/X11Errors.h"

#include <X11/Xlib.h>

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

} // namespace orvanta::platform
