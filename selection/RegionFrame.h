#pragma once
// The lime frame that marks the captured region on the desktop. The user drags it to move the
// region and its handles to resize it; every change goes into RegionRect of the session and to
// the running capture.
//
// Hollow mode shows four corner squares and a two-pixel line just outside each side of the
// region. Transparent mode covers the region with a translucent window that shows its size
// and place. The X window itself always reaches 20 pixels around the region and only its
// shape changes, so that the frame can step out of the region in one request: while the
// region is being recorded, broadcast or photographed the transparent cover is drawn as the
// hollow outline, because on X11 a window over the region is part of the screen's pixels.
#include <QWidget>

#include "capture/Cdataclass.h"

class QLabel;

namespace orvanta {

// Set while a frame is being built or closed: its resize and move handling is silenced.
extern bool SuppressRegionUpdates;

class TForm__spy_rgn : public QWidget {
  Q_OBJECT

public:
  static constexpr int kMargin = 20;     // the window reaches this far around the region
  static constexpr int kMinimumSide = 100;  // of the window, in hollow mode; 60 for the region

  // Reads RegionRect and SpyRgnMode and takes its place; the caller shows it.
  explicit TForm__spy_rgn(QWidget* owner);
  ~TForm__spy_rgn() override;

  // True: drawn as the hollow outline whatever the mode (the region is being captured).
  void SetOutlineOnly(bool outline);
  bool OutlineOnly() const { return outlineOnly_; }
  // Drawn as the hollow outline now (hollow mode, or transparent mode stepping aside).
  bool DrawnHollow() const;
  // The region the frame marks now, in screen coordinates.
  RectI Region() const;

  void FormResize();
  void OnMoved();

  QLabel* Label_size = nullptr;
  QLabel* Label_local = nullptr;
  QWidget* Panels[8] = {};  // Panel1 .. Panel8
  bool Changed = false;
  bool Dragging = false;
  int GrabX = 0, GrabY = 0;

protected:
  void resizeEvent(QResizeEvent* event) override;
  void moveEvent(QMoveEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  void Build();
  void ApplyLook();
  void PlaceHandles();
  void FillLabels();
  void SetHint();
  void StoreRegion();
  void Panel1MouseDown(int handle, QMouseEvent* event);
  void Panel1MouseMove(int handle, QMouseEvent* event);
  void Panel1MouseUp();

  bool outlineOnly_ = false;
  bool moving_ = false;       // the frame itself is being dragged
  QPoint moveGrab_;           // where in the window it was taken
  QPoint resizeGrabGlobal_;   // where a handle was taken, on the screen
  QRect resizeStart_;         // the window then
};

// The hollow frame's visible parts for a window of width w and height h: four 20 x 20 corner
// squares and a two-pixel line outside each side of the region.
QRegion HollowFrameRegion(int w, int h);

} // namespace orvanta
