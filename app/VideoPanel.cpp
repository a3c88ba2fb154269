#include "app/VideoPanel.h"

#include <QPainter>
#include <QResizeEvent>

namespace orvanta {

VideoPanel::VideoPanel(QWidget* parent) : QWidget(parent) {
  setAttribute(Qt::WA_OpaquePaintEvent);
  panelWidth_ = width();
  panelHeight_ = height();
}

void VideoPanel::resizeEvent(QResizeEvent* event) {
  panelWidth_ = event->size().width();
  panelHeight_ = event->size().height();
  QWidget::resizeEvent(event);
}

void VideoPanel::showEvent(QShowEvent* event) {
  shown_ = true;
  QWidget::showEvent(event);
}

void VideoPanel::hideEvent(QHideEvent* event) {
  shown_ = false;
  QWidget::hideEvent(event);
}

void VideoPanel::ShowFrame(const std::uint8_t* pixels, int width, int height, int stride) {
  if (!shown_) return;  // the window is in the notification area: no picture to make
  const QSize panel(panelWidth_.load(), panelHeight_.load());
  if (pixels == nullptr || width <= 0 || height <= 0 || panel.isEmpty()) return;
  // The frame as Qt sees it (no copy), bottom row first; scaled in two steps, a coarse one
  // then a smooth one, which is cheap at any size and keeps text legible.
  const QImage frame(pixels, width, height, stride, QImage::Format_BGR888);
  const QSize target = QSize(width, height).scaled(panel, Qt::KeepAspectRatio);
  QImage scaled = frame;
  if (width > 2 * target.width() || height > 2 * target.height()) {
    scaled = frame.scaled(target * 2, Qt::IgnoreAspectRatio, Qt::FastTransformation);
  }
  scaled = scaled.scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation).mirrored(false, true);
  {
    std::lock_guard lock(mutex_);
    image_ = std::move(scaled);
  }
  framesShown_.fetch_add(1);
  if (!repaintPending_.exchange(true)) {
    QMetaObject::invokeMethod(this, [this] {
      repaintPending_ = false;
      update();
    }, Qt::QueuedConnection);
  }
}

void VideoPanel::ClearFrame() {
  {
    std::lock_guard lock(mutex_);
    image_ = QImage();
  }
  update();
}

QImage VideoPanel::CurrentImage() const {
  std::lock_guard lock(mutex_);
  return image_;
}

void VideoPanel::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), QColor(128, 128, 128));
  const QImage image = CurrentImage();
  if (!image.isNull()) {
    painter.drawImage(QPoint((width() - image.width()) / 2, (height() - image.height()) / 2), image);
  }
}

} // namespace orvanta
