#pragma once
// XInput2 raw events of all master devices, selected on the root window of a connection of
// their own and read on a thread of their own. Raw events observe without grabbing: the key or
// click still reaches the application under it.
#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>

#include <functional>
#include <initializer_list>
#include <memory>
#include <thread>

namespace orvanta::platform {

class X11RawEvents {
public:
  // Called on the reading thread for each raw event; `display` is that thread's connection.
  // `drained` runs each time the queue has been emptied, before the thread waits again.
  using Handler = std::function<void(Display* display, int evtype, const XIRawEvent& event)>;

  // Null when the display cannot be opened or has no X input extension 2.0.
  static std::unique_ptr<X11RawEvents> Open(std::initializer_list<int> evtypes);
  ~X11RawEvents();  // stops the thread; no handler runs after it returns

  Display* display() const { return display_; }
  // Starts reading; call once.
  void Start(Handler handler, std::function<void()> drained = {});

private:
  X11RawEvents(Display* display, int opcode);
  void Run();

  Display* display_;
  int opcode_;
  Handler handler_;
  std::function<void()> drained_;
  int stop_[2] = {-1, -1};
  std::thread thread_;
};

} // namespace orvanta::platform
