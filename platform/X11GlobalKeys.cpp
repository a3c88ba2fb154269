// Global key presses from XInput2 raw events on the root window: they come from every master
// keyboard whatever window has the focus, and observing them grabs nothing.
#include <X11/XKBlib.h>
#include <X11/keysym.h>

#include <set>

#include "platform/GlobalKeys.h"
#include "platform/X11RawEvents.h"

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
  X11GlobalKeys(std::unique_ptr<X11RawEvents> events, std::function<void(const GlobalKeyPress&)> onPress)
      : events_(std::move(events)), onPress_(std::move(onPress)) {
    SeedPressedKeys();
    events_->Start([this](Display*, int evtype, const XIRawEvent& raw) { Handle(evtype, raw); });
  }
  ~X11GlobalKeys() override { events_.reset(); }  // the reading thread ends before the rest goes

private:
  Display* display() const { return events_->display(); }

  // The modifiers are kept from the raw presses and releases themselves: asking the server at
  // the moment of a press races with the event.
  void SeedPressedKeys() {
    char keys[32];
    XQueryKeymap(display(), keys);
    for (int code = 8; code < 256; ++code) {
      if (keys[code / 8] & (1 << (code % 8))) pressed_.insert(code);
    }
  }

  bool Held(KeySym left, KeySym right) const {
    for (int code : pressed_) {
      const KeySym sym = XkbKeycodeToKeysym(display(), static_cast<KeyCode>(code), 0, 0);
      if (sym == left || sym == right) return true;
    }
    return false;
  }

  void Handle(int evtype, const XIRawEvent& raw) {
    const int code = raw.detail;
    if (evtype == XI_RawKeyRelease) {
      pressed_.erase(code);
    } else if (evtype == XI_RawKeyPress) {
      pressed_.insert(code);
      const KeySym sym = XkbKeycodeToKeysym(display(), static_cast<KeyCode>(code), 0, 0);
      GlobalKeyPress press;
      press.virtualKey = VirtualKeyOf(sym);
      press.ctrl = Held(XK_Control_L, XK_Control_R);
      press.alt = Held(XK_Alt_L, XK_Alt_R) || Held(XK_Meta_L, XK_Meta_R);
      press.shift = Held(XK_Shift_L, XK_Shift_R);
      if (press.virtualKey != 0) onPress_(press);
    }
  }

  std::unique_ptr<X11RawEvents> events_;
  std::function<void(const GlobalKeyPress&)> onPress_;
  std::set<int> pressed_;  // reading thread only
};

} // namespace

std::unique_ptr<GlobalKeyWatcher> WatchGlobalKeys(std::function<void(const GlobalKeyPress&)> onPress) {
  auto events = X11RawEvents::Open({XI_RawKeyPress, XI_RawKeyRelease});
  if (!events) return nullptr;
  return std::make_unique<X11GlobalKeys>(std::move(events), std::move(onPress));
}

} // namespace orvanta::platform
