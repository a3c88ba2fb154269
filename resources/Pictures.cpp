#include "resources/Pictures.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

namespace orvanta::resources {

namespace {
QPixmap Canvas(int w, int h) {
  QPixmap pixmap(w, h);
  pixmap.fill(Qt::transparent);
  return pixmap;
}
} // namespace

QPixmap PanelBack() {
  QPixmap pixmap(609, 329);
  QPainter p(&pixmap);
  QLinearGradient gradient(0, 0, 0, 329);
  gradient.setColorAt(0, QColor(246, 248, 251));
  gradient.setColorAt(1, QColor(226, 232, 240));
  p.fillRect(pixmap.rect(), gradient);
  p.setPen(QColor(203, 213, 225));
  p.drawRect(0, 0, 608, 328);
  return pixmap;
}

QPixmap PageIndicator(bool current) {
  QPixmap pixmap = Canvas(16, 16);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(QColor(37, 99, 235), 1.5));
  p.setBrush(current ? QColor(37, 99, 235) : QColor(255, 255, 255));
  p.drawEllipse(QRectF(2.5, 2.5, 11, 11));
  return pixmap;
}

QIcon MenuImage(int index) {
  // One colour per kind of command, a simple glyph for each.
  QPixmap pixmap = Canvas(16, 16);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  const QColor red(220, 38, 38), blue(37, 99, 235), grey(71, 85, 105), green(22, 163, 74);
  p.setPen(Qt::NoPen);
  switch (index) {
    case 0: p.setBrush(red); p.drawEllipse(QRectF(3, 3, 10, 10)); break;                      // record
    case 2: case 17:                                                                          // broadcast
      p.setPen(QPen(index == 2 ? blue : red, 1.6));
      p.setBrush(Qt::NoBrush);
      p.drawArc(QRectF(2, 2, 12, 12), 30 * 16, 120 * 16);
      p.drawArc(QRectF(5, 5, 6, 6), 30 * 16, 120 * 16);
      p.setPen(Qt::NoPen);
      p.setBrush(index == 2 ? blue : red);
      p.drawEllipse(QRectF(6.5, 9, 3, 3));
      break;
    case 13: p.setBrush(grey); p.drawRect(4, 3, 3, 10); p.drawRect(9, 3, 3, 10); break;       // pause
    case 9: p.setBrush(grey); p.drawRect(4, 4, 8, 8); break;                                  // stop
    case 7: case 14:                                                                          // snapshot
      p.setBrush(index == 7 ? blue : green);
      p.drawRoundedRect(QRectF(2, 5, 12, 8), 1.5, 1.5);
      p.setBrush(Qt::white);
      p.drawEllipse(QRectF(6, 7, 4, 4));
      break;
    case 1: case 15:                                                                          // copy
      p.setPen(QPen(index == 1 ? blue : green, 1.4));
      p.setBrush(Qt::NoBrush);
      p.drawRect(QRectF(2.5, 2.5, 8, 8));
      p.drawRect(QRectF(5.5, 5.5, 8, 8));
      break;
    case 6: case 11: case 12: {                                                               // orientation
      p.setPen(QPen(grey, 1.6));
      QPainterPath arrow;
      if (index == 11) { arrow.moveTo(8, 2); arrow.lineTo(8, 14); arrow.moveTo(5, 5); arrow.lineTo(8, 2); arrow.lineTo(11, 5); }
      else if (index == 12) { arrow.moveTo(2, 8); arrow.lineTo(14, 8); arrow.moveTo(5, 5); arrow.lineTo(2, 8); arrow.lineTo(5, 11); }
      else { arrow.addRect(4, 3, 8, 10); }
      p.drawPath(arrow);
      break;
    }
    case 3: p.setPen(QPen(red, 2)); p.drawLine(4, 4, 12, 12); p.drawLine(12, 4, 4, 12); break;  // exit
    case 8: case 10: p.setPen(QPen(grey, 1.4)); p.setBrush(Qt::NoBrush); p.drawRect(QRectF(2.5, 3.5, 11, 9)); break;
    case 16: p.setPen(QPen(blue, 1.4, Qt::DashLine)); p.setBrush(Qt::NoBrush); p.drawRect(QRectF(2.5, 2.5, 11, 11)); break;
    default: p.setBrush(blue); p.drawEllipse(QRectF(4, 4, 8, 8)); break;                      // home page and others
  }
  return QIcon(pixmap);
}

QIcon TrayIcon(bool active) {
  QPixmap pixmap = Canvas(32, 32);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(30, 41, 59));
  p.drawRoundedRect(QRectF(2, 6, 28, 20), 4, 4);
  p.setBrush(QColor(148, 163, 184));
  p.drawEllipse(QRectF(9, 9, 14, 14));
  p.setBrush(QColor(30, 41, 59));
  p.drawEllipse(QRectF(12, 12, 8, 8));
  if (active) {
    p.setBrush(QColor(239, 68, 68));
    p.setPen(QPen(Qt::white, 1.5));
    p.drawEllipse(QRectF(19, 1, 12, 12));
  }
  return QIcon(pixmap);
}

} // namespace orvanta::resources
