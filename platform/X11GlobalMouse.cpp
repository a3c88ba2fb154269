// The global mouse from XInput2 raw button and motion events. Raw events carry no screen
// position: the pointer and the window under it are asked for when the event is read.
#include "platform/GlobalMouse.h"
#include "platform/X11Common.h"
#include "platform/X11RawEvents.h"

namespace orvanta::platform {
namespace {

class X11GlobalMouse final : public GlobalMouseWatcher {
public:
  X11GlobalMouse(std::unique_ptr<X11RawEvents> events, std::function<void(const GlobalMouseEvent&)> onEvent)
      : events_(std::move(events)), onEvent_(std::move(onEvent)) {
    wmState_ = XInternAtom(display(), "WM_STATE", False);
    events_->Start([this](Display*, int evtype, const XIRawEvent& raw) { Handle(evtype, raw); },
                   [this] { FlushMove(); });
  }
  ~X11GlobalMouse() override { events_.reset(); }

private:
  Display* display() const { return events_->display(); }

  void Handle(int evtype, const XIRawEvent& raw) {
    if (evtype == XI_RawMotion) {
      moved_ = true;
      return;
    }
    const bool down = evtype == XI_RawButtonPress;
    MouseAction action;
    if (raw.detail == Button1) action = down ? MouseAction::LeftDown : MouseAction::LeftUp;
    else if (raw.detail == Button3) action = down ? MouseAction::RightDown : MouseAction::RightUp;
    else return;  // middle button, wheel
    FlushMove();
    Report(action);
  }

  void FlushMove() {
    if (!moved_) return;
    moved_ = false;
    Report(MouseAction::Move);
  }

  void Report(MouseAction action) {
    GlobalMouseEvent event;
    event.action = action;
    if (!WindowUnderPointer(event)) return;
    onEvent_(event);
  }

  bool HasWmState(Window window) {
    Atom type = None;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    const int status = XGetWindowProperty(display(), window, wmState_, 0, 0, False, AnyPropertyType, &type, &format,
                                          &items, &after, &data);
    if (data) XFree(data);
    return status == Success && type != None;
  }

  // The top-level child of the root under the pointer, then down to the window that carries
  // WM_STATE: the application's window inside the manager's frame. Without one on the way (the
  // pointer on the frame's border, or a window the manager does not handle) the top-level.
  bool WindowUnderPointer(GlobalMouseEvent& event) {
    Display* d = display();
    const Window root = DefaultRootWindow(d);
    const int errorsBefore = X11ErrorCount();
    Window rootReturn = None, child = None;
    int x = 0, y = 0;
    unsigned int mask = 0;
    if (!XQueryPointer(d, root, &rootReturn, &child, &event.x, &event.y, &x, &y, &mask)) return false;
    Window found = root;
    if (child != None) {
      found = child;
      for (Window w = child; w != None;) {
        if (HasWmState(w)) {
          found = w;
          break;
        }
        Window next = None;
        if (!XQueryPointer(d, w, &rootReturn, &next, &x, &y, &x, &y, &mask)) break;
        w = next;
      }
    }
    const auto rect = ScreenRectOf(d, found);
    if (!rect || X11ErrorCount() != errorsBefore) return false;  // it vanished meanwhile
    event.window = found;
    event.windowRect = *rect;
    return true;
  }

  std::unique_ptr<X11RawEvents> events_;
  std::function<void(const GlobalMouseEvent&)> onEvent_;
  Atom wmState_ = None;
  bool moved_ = false;  // reading thread only
};

} // namespace

std::unique_ptr<GlobalMouseWatcher> WatchGlobalMouse(std::function<void(const GlobalMouseEvent&)> onEvent) {
  auto events = X11RawEvents::Open({XI_RawMotion, XI_RawButtonPress, XI_RawButtonRelease});
  if (!events) return nullptr;
  return std::make_unique<X11GlobalMouse>(std::move(events), std::move(onEvent));
}

} // namespace orvanta::platform
