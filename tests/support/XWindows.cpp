/*
 * Places solid-colour windows and the pointer on the X test display. Each SolidWindow owns its own
 * display connection for its whole life. Override-redirect keeps the window manager from moving or
 * decorating the window, and the background pixel fills it with the colour. After each request
 * XSync waits until the server has done it. The constructor and Move also pause 50 ms so the new
 * pixels are painted.
 */
#include "tests/support/XWindows.h"

#include <X11/Xlib.h>

#include <stdexcept>
#include <thread>

namespace orvanta::test {

SolidWindow::SolidWindow(const RectI& rect, std::uint32_t rgb, bool shown) : display_(XOpenDisplay(nullptr)) {
  if (display_ == nullptr) throw std::runtime_error("no X display");
  XSetWindowAttributes attributes{};
  attributes.override_redirect = True;
  attributes.background_pixel = rgb;  // 24-bit TrueColor: 0xRRGGBB is the pixel value
  // Width and height come from the rect's edges; {0, 0, 320, 240} gives a 320 by 240 window at (0,
  // 0).
  window_ = XCreateWindow(display_, DefaultRootWindow(display_), rect.left, rect.top,
                          static_cast<unsigned>(rect.right - rect.left), static_cast<unsigned>(rect.bottom - rect.top), 0,
                          CopyFromParent, InputOutput, CopyFromParent, CWOverrideRedirect | CWBackPixel, &attributes);
  // A hidden window returns without the settling pause.
  if (!shown) return;
  XMapRaised(display_, window_);
  XSync(display_, False);
  // Let the server paint the background before anyone looks.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
}

void SolidWindow::Show() {
  XMapRaised(display_, window_);
  XSync(display_, False);
}

void SolidWindow::Hide() {
  XUnmapWindow(display_, window_);
  XSync(display_, False);
}

SolidWindow::~SolidWindow() {
  // The window is destroyed and synced before its connection closes.
  XDestroyWindow(display_, window_);
  XSync(display_, False);
  XCloseDisplay(display_);
}

void SolidWindow::Move(int x, int y) {
  XMoveWindow(display_, window_, x, y);
  XRaiseWindow(display_, window_);
  XSync(display_, False);
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
}

// Uses a short-lived connection of its own; with source None, XWarpPointer moves the pointer to
// absolute root coordinates.
void MovePointer(int x, int y) {
  Display* display = XOpenDisplay(nullptr);
  if (!display) return;
  XWarpPointer(display, None, DefaultRootWindow(display), 0, 0, 0, 0, x, y);
  XSync(display, False);
  XCloseDisplay(display);
}

} // namespace orvanta::test
