/*
 * Inspects and drives the X test display the way a user or the desktop would. Each call opens its
 * own display connection and closes it again through the unique_ptr deleter. VisibleWindowsOf
 * walks the window tree depth-first from the root and keeps viewable windows whose _NET_WM_PID is
 * the given process, that have a title and that are at least 100 by 60. A temporary error handler
 * swallows errors from windows that vanish mid-walk. Closing is requested from the window manager
 * with a _NET_CLOSE_WINDOW client message, and key presses go through the xdotool command.
 */
#include "tests/support/Desktop.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <memory>
#include <thread>

#include "tests/support/Process.h"

namespace orvanta::test {
namespace {

using DisplayPtr = std::unique_ptr<Display, decltype(&XCloseDisplay)>;

// Holds nullptr when no display can be opened; callers check for that before use.
DisplayPtr Open() { return DisplayPtr(XOpenDisplay(nullptr), XCloseDisplay); }

// Returning 0 lets Xlib carry on, where the default handler would end the process.
int IgnoreErrors(Display*, XErrorEvent*) { return 0; }  // windows vanish between queries

// Reads a single 32-bit CARDINAL and yields nothing unless exactly one item of format 32 came
// back. Xlib hands out format-32 data as longs, hence the read through unsigned long.
std::optional<unsigned long> CardinalProperty(Display* d, Window w, const char* name) {
  Atom type;
  int format;
  unsigned long count, after;
  unsigned char* data = nullptr;
  std::optional<unsigned long> value;
  if (XGetWindowProperty(d, w, XInternAtom(d, name, False), 0, 1, False, XA_CARDINAL, &type, &format,
                         &count, &after, &data) == Success && data != nullptr && count == 1 && format == 32) {
    value = *reinterpret_cast<unsigned long*>(data);
  }
  // Data returned by Xlib is freed whether or not it matched.
  if (data) XFree(data);
  return value;
}

// The length is counted in 32-bit units, so up to 16384 bytes are read; `count` is then the number
// of bytes. The result is empty when the property is missing.
std::string Utf8Property(Display* d, Window w, const char* name) {
  Atom type;
  int format;
  unsigned long count, after;
  unsigned char* data = nullptr;
  std::string value;
  if (XGetWindowProperty(d, w, XInternAtom(d, name, False), 0, 4096, False,
                         XInternAtom(d, "UTF8_STRING", False), &type, &format, &count, &after,
                         &data) == Success && data != nullptr) {
    value.assign(reinterpret_cast<char*>(data), count);
  }
  if (data) XFree(data);
  return value;
}

// Once a window matches, its children are not searched, so only the outermost matching window of a
// subtree is kept.
void Collect(Display* d, Window w, pid_t pid, std::vector<WindowId>& out) {
  XWindowAttributes attributes;
  // A window that is not viewable is skipped together with its whole subtree, since none of its
  // children can be viewable.
  if (!XGetWindowAttributes(d, w, &attributes) || attributes.map_state != IsViewable) return;
  // Windows and dialogs only: a notification-area icon is a small window of the process too.
  if (CardinalProperty(d, w, "_NET_WM_PID") == static_cast<unsigned long>(pid) &&
      !Utf8Property(d, w, "_NET_WM_NAME").empty() && attributes.width >= 100 && attributes.height >= 60) {
    out.push_back(w);
    return;
  }
  Window root, parent, *children = nullptr;
  unsigned int n = 0;
  // If the window is gone, the query fails and no children are visited.
  if (XQueryTree(d, w, &root, &parent, &children, &n)) {
    for (unsigned int i = 0; i < n; ++i) Collect(d, children[i], pid, out);
    if (children) XFree(children);
  }
}

} // namespace

std::vector<WindowId> VisibleWindowsOf(pid_t pid) {
  std::vector<WindowId> windows;
  auto d = Open();
  if (!d) return windows;
  // The previous handler is saved so it can be restored after the walk.
  auto* previous = XSetErrorHandler(IgnoreErrors);
  Collect(d.get(), DefaultRootWindow(d.get()), pid, windows);
  // XSync makes the server report any errors from the walk now, while the ignoring handler is
  // still installed.
  XSync(d.get(), False);
  XSetErrorHandler(previous);
  return windows;
}

// Polls every 100 ms and returns the first window found. The do-while checks once even with a zero
// timeout.
std::optional<WindowId> WaitForWindowOf(pid_t pid, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  do {
    if (auto windows = VisibleWindowsOf(pid); !windows.empty()) return windows.front();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  } while (std::chrono::steady_clock::now() < deadline);
  return std::nullopt;
}

// Empty when there is no display or the window has no title.
std::string WindowTitle(WindowId window) {
  auto d = Open();
  if (!d) return {};
  return Utf8Property(d.get(), window, "_NET_WM_NAME");
}

bool WindowShown(WindowId window) {
  auto d = Open();
  if (!d) return false;
  // The same ignoring handler and XSync, because the window may already be destroyed; that case
  // yields false.
  auto* previous = XSetErrorHandler(IgnoreErrors);
  XWindowAttributes attributes{};
  const bool viewable = XGetWindowAttributes(d.get(), window, &attributes) && attributes.map_state == IsViewable;
  XSync(d.get(), False);
  XSetErrorHandler(previous);
  return viewable;
}

std::pair<int, int> WindowSize(WindowId window) {
  auto d = Open();
  XWindowAttributes attributes{};
  // {0, 0} when there is no display or the window cannot be queried.
  if (!d || !XGetWindowAttributes(d.get(), window, &attributes)) return {0, 0};
  return {attributes.width, attributes.height};
}

void RequestClose(WindowId window) {
  auto d = Open();
  if (!d) return;
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  // Sent to the root window with the substructure masks, so the window manager receives it rather
  // than the client.
  event.xclient.message_type = XInternAtom(d.get(), "_NET_CLOSE_WINDOW", False);
  event.xclient.format = 32;
  // CurrentTime stands in as the request's timestamp.
  event.xclient.data.l[0] = CurrentTime;
  event.xclient.data.l[1] = 2;  // source: a pager, i.e. the user acting through the desktop
  XSendEvent(d.get(), DefaultRootWindow(d.get()), False,
             SubstructureRedirectMask | SubstructureNotifyMask, &event);
  // Flushes the request to the server before the connection closes at return.
  XFlush(d.get());
}

void PressKey(WindowId window, const std::string& key) {
  const std::string id = std::to_string(window);
  // `--sync` waits until the window is active. The `;` lets the key be sent even if activation
  // fails, and `--clearmodifiers` keeps held modifiers out of the keystroke.
  Shell("xdotool windowactivate --sync " + id + " >/dev/null 2>&1; xdotool key --clearmodifiers " + key);
}

} // namespace orvanta::test
