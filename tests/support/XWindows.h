#pragma once
// Windows of one solid colour at known places on the test display, and the pointer.
#include <cstdint>
#include <memory>

#include "capture/Cdataclass.h"

struct _XDisplay;

namespace orvanta::test {

// An undecorated window that the window manager leaves where it is put, filled with one colour.
class SolidWindow {
public:
  // Shown at once unless `shown` is false (then Show() maps it).
  SolidWindow(const RectI& rect, std::uint32_t rgb, bool shown = true);
  ~SolidWindow();
  SolidWindow(const SolidWindow&) = delete;
  SolidWindow& operator=(const SolidWindow&) = delete;

  std::uint64_t Id() const { return window_; }
  void Move(int x, int y);  // and raises it above the others
  // Maps or unmaps the window and returns when the server has done it (no settling pause).
  void Show();
  void Hide();

private:
  _XDisplay* display_;
  unsigned long window_ = 0;
};

// Puts the pointer at (x, y) of the screen.
void MovePointer(int x, int y);

} // namespace orvanta::test
