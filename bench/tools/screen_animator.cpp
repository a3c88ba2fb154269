// Keeps the screen changing for recording benchmarks, as a busy desktop does: a full-screen
// window where, 30 times a second, a few coloured blocks appear and a bar sweeps across.
// Runs until killed.
#include <X11/Xlib.h>

#include <chrono>
#include <cstdlib>
#include <thread>

int main() {
  Display* display = XOpenDisplay(nullptr);
  if (!display) return 1;
  const int screen = DefaultScreen(display);
  const int width = DisplayWidth(display, screen), height = DisplayHeight(display, screen);
  XSetWindowAttributes attributes{};
  attributes.override_redirect = True;
  attributes.background_pixel = 0x202020;
  const Window window = XCreateWindow(display, RootWindow(display, screen), 0, 0, static_cast<unsigned>(width),
                                      static_cast<unsigned>(height), 0, CopyFromParent, InputOutput, CopyFromParent,
                                      CWOverrideRedirect | CWBackPixel, &attributes);
  XMapRaised(display, window);
  GC gc = XCreateGC(display, window, 0, nullptr);
  unsigned seed = 12345;
  auto next = std::chrono::steady_clock::now();
  for (long frame = 0;; ++frame) {
    for (int i = 0; i < 3; ++i) {
      seed = seed * 1103515245u + 12345u;
      XSetForeground(display, gc, seed & 0xFFFFFF);
      const int x = static_cast<int>((seed >> 8) % static_cast<unsigned>(width));
      const int y = static_cast<int>((seed >> 3) % static_cast<unsigned>(height));
      XFillRectangle(display, window, gc, x, y, 60 + (seed % 200), 40 + ((seed >> 5) % 150));
    }
    XSetForeground(display, gc, static_cast<unsigned long>(frame * 2654435761u) & 0xFFFFFF);
    XFillRectangle(display, window, gc, static_cast<int>((frame * 17) % width), 0, 24, static_cast<unsigned>(height));
    XFlush(display);
    next += std::chrono::milliseconds(33);
    std::this_thread::sleep_until(next);
  }
}
