#pragma once
// The thin red frame that follows the window under the mouse while the user picks a window.
#include <QWidget>

#include "capture/Cdataclass.h"

namespace orvanta {

class TForm_spy : public QWidget {
  Q_OBJECT

public:
  static constexpr int kLine = 3;  // width of the red line, drawn just outside the rectangle

  TForm_spy(QWidget* owner, int left, int top, int right, int bottom);
  // Frames the rectangle (screen coordinates) from now on.
  void HighlightRect(int left, int top, int right, int bottom);
  RectI Highlighted() const { return rect_; }

  // The window's place for a rectangle: 3 pixels outside it, the left and top not below 0.
  static QRect Placement(const RectI& rect);

protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;

private:
  RectI rect_{};
  QPoint grab_;
};

} // namespace orvanta
