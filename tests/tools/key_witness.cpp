// A plain application window that takes the keyboard focus and writes the name of every key it
// receives, one a line: the witness that global hotkeys leave keys to the focused application.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdio>

int main() {
  Display* display = XOpenDisplay(nullptr);
  if (!display) return 1;
  const Window window = XCreateSimpleWindow(display, DefaultRootWindow(display), 300, 300, 400, 200, 0, 0, 0xEEEEEE);
  XStoreName(display, window, "key witness");
  XSelectInput(display, window, KeyPressMask | StructureNotifyMask);
  XMapWindow(display, window);
  for (;;) {
    XEvent event;
    XNextEvent(display, &event);
    if (event.type == MapNotify) {
      std::printf("ready\n");
      std::fflush(stdout);
    } else if (event.type == KeyPress) {
      const KeySym sym = XLookupKeysym(&event.xkey, 0);
      const char* name = XKeysymToString(sym);
      std::printf("%s%s\n", (event.xkey.state & ControlMask) ? "ctrl+" : "", name ? name : "?");
      std::fflush(stdout);
    }
  }
}
