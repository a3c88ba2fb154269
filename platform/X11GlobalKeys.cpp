// Global key presses from XInput2 raw events on the root window: they come from every master
// keyboard whatever window has the focus, and observing them grabs nothing.
#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>
#include <X11/keysym.h>
#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <set>
#include <thread>

#include "platform/GlobalKeys.h"

namespace orvanta::platform {
namespace {

int VirtualKeyOf(KeySym sym) {
  if (sym >= XK_F1 && sym <= XK_F12) return 112 + static_cast<int>(sym - XK_F1);
  if (sym == XK_Escape) return 27;
  if (sym >= XK_a && sym <= XK_z) return 65 + static_cast<int>(sym - XK_a);
  if (sym >= XK_A && sym <= XK_Z) return 65 + static_cast<int>(sym - XK_A);
  if (sym >= XK_0 && sym <= XK_9) return 48 + static_cast<int>(sym - XK_0);
  return 0;
}

class X11GlobalKeys final : public GlobalKeyWatcher {
public:
  X11GlobalKeys(Display* display, int opcode, std::function<void(const GlobalKeyPress&)> onPress)
      : display_(display), opcode_(opcode), onPress_(std::move(onPress)) {
    [[maybe_unused]] const int piped = ::pipe(stop_);
    SeedPressedKeys();
    thread_ = std::thread([this] { Run(); });
  }

  ~X11GlobalKeys() override {
    const char byte = 1;
    [[maybe_unused]] const auto n = ::write(stop_[1], &byte, 1);
    thread_.join();
    ::close(stop_[0]);
    ::close(stop_[1]);
    XCloseDisplay(display_);
  }

private:
  // The modifiers are kept from the raw presses and releases themselves: asking the server at
  // the moment of a press races with the event.
  void SeedPressedKeys() {
    char keys[32];
    XQueryKeymap(display_, keys);
    for (int code = 8; code < 256; ++code) {
      if (keys[code / 8] & (1 << (code % 8))) pressed_.insert(code);
    }
  }

  bool Held(KeySym left, KeySym right) const {
    for (int code : pressed_) {
      const KeySym sym = XkbKeycodeToKeysym(display_, static_cast<KeyCode>(code), 0, 0);
      if (sym == left || sym == right) return true;
    }
    return false;
  }

  void Run() {
    const int fd = ConnectionNumber(display_);
    for (;;) {
      while (XPending(display_) > 0) {
        XEvent event;
        XNextEvent(display_, &event);
        Handle(event);
      }
      pollfd fds[2] = {{fd, POLLIN, 0}, {stop_[0], POLLIN, 0}};
      ::poll(fds, 2, -1);
      if (fds[1].revents & POLLIN) return;
    }
  }

  void Handle(XEvent& event) {
    if (event.type != GenericEvent || event.xcookie.extension != opcode_) return;
    if (!XGetEventData(display_, &event.xcookie)) return;
    const auto* raw = static_cast<const XIRawEvent*>(event.xcookie.data);
    const int code = raw->detail;
    if (event.xcookie.evtype == XI_RawKeyRelease) {
      pressed_.erase(code);
    } else if (event.xcookie.evtype == XI_RawKeyPress) {
      pressed_.insert(code);
      const KeySym sym = XkbKeycodeToKeysym(display_, static_cast<KeyCode>(code), 0, 0);
      GlobalKeyPress press;
      press.virtualKey = VirtualKeyOf(sym);
      press.ctrl = Held(XK_Control_L, XK_Control_R);
      press.alt = Held(XK_Alt_L, XK_Alt_R) || Held(XK_Meta_L, XK_Meta_R);
      press.shift = Held(XK_Shift_L, XK_Shift_R);
      if (press.virtualKey != 0) onPress_(press);
    }
    XFreeEventData(display_, &event.xcookie);
  }

  Display* display_;
  int opcode_;
  std::function<void(const GlobalKeyPress&)> onPress_;
  std::set<int> pressed_;  // watcher thread only
  int stop_[2] = {-1, -1};
  std::thread thread_;
};

} // namespace

std::unique_ptr<GlobalKeyWatcher> WatchGlobalKeys(std::function<void(const GlobalKeyPress&)> onPress) {
  Display* display = XOpenDisplay(nullptr);
  if (!display) return nullptr;
  int opcode = 0, event = 0, error = 0, major = 2, minor = 0;
  if (!XQueryExtension(display, "XInputExtension", &opcode, &event, &error) ||
      XIQueryVersion(display, &major, &minor) != Success) {
    XCloseDisplay(display);
    return nullptr;
  }
  unsigned char mask[XIMaskLen(XI_LASTEVENT)] = {};
  XISetMask(mask, XI_RawKeyPress);
  XISetMask(mask, XI_RawKeyRelease);
  XIEventMask events{XIAllMasterDevices, sizeof mask, mask};
  XISelectEvents(display, DefaultRootWindow(display), &events, 1);
  XSync(display, False);
  return std::make_unique<X11GlobalKeys>(display, opcode, std::move(onPress));
}

} // namespace orvanta::platform
