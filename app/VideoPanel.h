#pragma once
// The preview panel: shows the capture session's frames scaled into it, live.
#include <QImage>
#include <QWidget>

#include <atomic>
#include <mutex>

#include "platform/FrameView.h"

namespace orvanta {

class VideoPanel : public QWidget, public platform::FrameView {
  Q_OBJECT

public:
  explicit VideoPanel(QWidget* parent = nullptr);

  // Streaming thread: scales the frame to the panel and asks for a repaint.
  void ShowFrame(const std::uint8_t* pixels, int width, int height, int stride) override;
  void ClearFrame() override;

  // The picture shown now (for tests); null when the panel is empty.
  QImage CurrentImage() const;
  int FramesShown() const { return framesShown_.load(); }

protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

private:
  mutable std::mutex mutex_;  // guards image_
  QImage image_;
  std::atomic<int> panelWidth_{0};
  std::atomic<int> panelHeight_{0};
  std::atomic<bool> repaintPending_{false};
  std::atomic<bool> shown_{false};  // no scaling while nobody can see the panel
  std::atomic<int> framesShown_{0};
};

} // namespace orvanta
