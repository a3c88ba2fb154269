/*
 * Places a red tool window over a rectangle and masks it down to a ring just outside the
 * rectangle, so the window being picked stays visible and reachable through the middle.
 * HighlightRect stores the rectangle, takes its geometry from Placement and rebuilds the mask on
 * every call; the left button drags the frame by hand.
 */
#include "selection/WindowHighlight.h"

#include <QMouseEvent>

#include <algorithm>

namespace orvanta {

// Not handled by the window manager: it must sit exactly where it is put, above everything,
// and never take the focus from the window being picked.
TForm_spy::TForm_spy(QWidget* owner, int left, int top, int right, int bottom)
    : QWidget(owner, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::X11BypassWindowManagerHint) {
  setObjectName("Form_spy");
  setAttribute(Qt::WA_DeleteOnClose);
  setAttribute(Qt::WA_ShowWithoutActivating);
  QPalette palette = this->palette();
  palette.setColor(QPalette::Window, QColor(255, 0, 0));
  setPalette(palette);
  setAutoFillBackground(true);
  HighlightRect(left, top, right, bottom);
}

// Example: left 0, top 10, right 100, bottom 50 gives x 0 (clamped from -3), y 7, width 100 - 0 +
// 3 = 103 and height 50 - 7 + 3 = 46.
QRect TForm_spy::Placement(const RectI& r) {
  const int left = std::max(0, r.left - kLine);
  const int top = std::max(0, r.top - kLine);
  return {left, top, r.right - left + kLine, r.bottom - top + kLine};
}

void TForm_spy::HighlightRect(int left, int top, int right, int bottom) {
  rect_ = {left, top, right, bottom};
  const QRect place = Placement(rect_);
  setGeometry(place);
  const QRegion outer(0, 0, place.width(), place.height());
  // The full window XOR its inner rectangle leaves a ring kLine wide at each edge.
  setMask(outer.xored(QRegion(kLine, kLine, place.width() - 2 * kLine, place.height() - 2 * kLine)));
  raise();
}

void TForm_spy::mousePressEvent(QMouseEvent* event) {
  // grab_ keeps the offset of the cursor from the window's corner so that a drag keeps that
  // offset.
  if (event->button() == Qt::LeftButton) grab_ = event->globalPosition().toPoint() - pos();
}

void TForm_spy::mouseMoveEvent(QMouseEvent* event) {
  if (event->buttons() & Qt::LeftButton) move(event->globalPosition().toPoint() - grab_);
}

} // namespace orvanta
