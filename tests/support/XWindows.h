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
  SolidWindow(const RectI& rect, std::uint32_t rgb);
  ~SolidWindow();
  SolidWindow(const SolidWindow&) = delete;
  SolidWindow& operator=(const SolidWindow&) = delete;

  std::uint64_t Id() const { return window_; }
  void Move(int x, int y);  // and raises it above the others

private:
  _XDisplay* display_;
  unsigned long window_ = 0;
};

// Puts the pointer at (x, y) of the screen.
void MovePointer(int x, int y);

} // namespace orvanta::test
