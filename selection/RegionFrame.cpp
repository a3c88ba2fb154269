#include "selection/RegionFrame.h"

#include <QCloseEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QThread>
#include <QTimer>

#include <algorithm>

#include "capture/Usbcamera.h"
#include "selection/X11Sync.h"
#include "settings/Option.h"

namespace orvanta {

bool SuppressRegionUpdates = false;

namespace {

UsbCamera* Camera() { return TheOption ? TheOption->Camera.get() : nullptr; }

bool SessionRuns() {
  const UsbCamera* c = Camera();
  return c && (c->IsRecording() || c->IsRecordingPaused() || c->IsBroadcasting() || c->IsBroadcastPaused());
}

bool TransparentMode() { return TheOption && TheOption->SpyRgnMode == 1; }

// Corner squares resize in both directions, edges in one.
constexpr Qt::CursorShape kHandleCursors[8] = {Qt::SizeFDiagCursor, Qt::SizeHorCursor, Qt::SizeBDiagCursor,
                                               Qt::SizeVerCursor,   Qt::SizeFDiagCursor, Qt::SizeHorCursor,
                                               Qt::SizeBDiagCursor, Qt::SizeVerCursor};
// Which edges each handle moves.
struct Edges {
  bool left, top, right, bottom;
};
constexpr Edges kHandleEdges[8] = {{true, true, false, false},  {true, false, false, false},
                                   {true, false, false, true},  {false, false, false, true},
                                   {false, false, true, true},  {false, false, true, false},
                                   {false, true, true, false},  {false, true, false, false}};

void PaintLime(QWidget* widget) {
  QPalette palette = widget->palette();
  palette.setColor(QPalette::Window, QColor(0, 255, 0));
  widget->setPalette(palette);
  widget->setAutoFillBackground(true);
}

} // namespace

QRegion HollowFrameRegion(int w, int h) {
  constexpr int m = TForm__spy_rgn::kMargin;
  QRegion region(0, 0, w, h);
  region = region.xored(QRect(m, 0, w - 2 * m, h));
  region = region.xored(QRect(0, m, m, h - 2 * m));
  region = region.xored(QRect(w - m, m, m, h - 2 * m));
  region += QRect(m - 2, m, 2, h - 2 * m);
  region += QRect(w - m, m, 2, h - 2 * m);
  region += QRect(m, m - 2, w - 2 * m, 2);
  region += QRect(m, h - m, w - 2 * m, 2);
  return region;
}

// Not handled by the window manager: a manager keeps its windows on the screen, and the frame of
// a region at the screen's edge lies partly off it. So the frame keeps itself on top.
TForm__spy_rgn::TForm__spy_rgn(QWidget* owner)
    : QWidget(owner, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::X11BypassWindowManagerHint) {
  setObjectName("Form__spy_rgn");
  setAttribute(Qt::WA_DeleteOnClose);
  setAttribute(Qt::WA_ShowWithoutActivating);
  auto* keepOnTop = new QTimer(this);
  keepOnTop->setInterval(1000);
  connect(keepOnTop, &QTimer::timeout, this, [this] {
    if (isVisible() && !moving_ && !Dragging) raise();
  });
  keepOnTop->start();
  PaintLime(this);
  setCursor(Qt::PointingHandCursor);
  QFont font;
  font.setFamilies({QString::fromUtf8("微软雅黑"), QStringLiteral("Microsoft YaHei"), QStringLiteral("WenQuanYi Micro Hei")});
  font.setPixelSize(12);
  Label_size = new QLabel(this);
  Label_size->setObjectName("Label_size");
  Label_local = new QLabel(this);
  Label_local->setObjectName("Label_local");
  for (QLabel* label : {Label_size, Label_local}) label->setFont(font);
  for (int i = 0; i < 8; ++i) {
    auto* panel = new QWidget(this);
    panel->setObjectName(QString("Panel%1").arg(i + 1));
    PaintLime(panel);
    panel->setCursor(kHandleCursors[i]);
    panel->installEventFilter(this);
    Panels[i] = panel;
  }
  Build();
}

TForm__spy_rgn::~TForm__spy_rgn() = default;

bool TForm__spy_rgn::DrawnHollow() const { return !TransparentMode() || outlineOnly_; }

RectI TForm__spy_rgn::Region() const {
  const QRect g = geometry();
  return {g.x() + kMargin, g.y() + kMargin, g.x() + g.width() - kMargin, g.y() + g.height() - kMargin};
}

void TForm__spy_rgn::Build() {
  SuppressRegionUpdates = true;
  Changed = Dragging = false;
  GrabX = GrabY = 0;
  const RectI r = Camera() ? Camera()->Params.RegionRect : RectI{60, 60, 300, 300};
  setGeometry(r.left - kMargin, r.top - kMargin, r.right - r.left + 2 * kMargin, r.bottom - r.top + 2 * kMargin);
  ApplyLook();
  SuppressRegionUpdates = false;
  SetHint();
}

void TForm__spy_rgn::ApplyLook() {
  const bool hollow = DrawnHollow();
  PlaceHandles();
  Label_size->setVisible(!hollow);
  Label_local->setVisible(!hollow);
  if (!hollow) FillLabels();
  setMask(hollow ? HollowFrameRegion(width(), height())
                 : QRegion(kMargin, kMargin, width() - 2 * kMargin, height() - 2 * kMargin));
  // Translucent where a compositor runs; opaque otherwise.
  setWindowOpacity(hollow ? 1.0 : 80.0 / 255.0);
}

// The handles sit on the visible edges: the window's in hollow mode, the region's otherwise.
void TForm__spy_rgn::PlaceHandles() {
  const int o = DrawnHollow() ? 0 : kMargin;
  const int w = width() - 2 * o, h = height() - 2 * o;
  const QRect places[8] = {{o, o, 8, 8},          {o, o + 8, 4, h - 16},         {o, o + h - 8, 8, 8},
                           {o + 8, o + h - 4, w - 16, 4}, {o + w - 8, o + h - 8, 8, 8}, {o + w - 4, o + 8, 4, h - 16},
                           {o + w - 8, o, 8, 8},  {o + 8, o, w - 16, 4}};
  for (int i = 0; i < 8; ++i) Panels[i]->setGeometry(places[i]);
}

void TForm__spy_rgn::FillLabels() {
  const RectI r = Region();
  Label_size->setText(QString("%1 x %2").arg(r.right - r.left).arg(r.bottom - r.top));
  Label_size->adjustSize();
  Label_size->move(kMargin + (r.right - r.left - Label_size->width()) / 2,
                   kMargin + (r.bottom - r.top - Label_size->height()) / 2);
  Label_local->setText(QString("%1 , %2").arg(r.left).arg(r.top));
  Label_local->adjustSize();
  Label_local->move(kMargin + 10, kMargin + 10);
}

void TForm__spy_rgn::SetHint() {
  const RectI r = Camera() ? Camera()->Params.RegionRect : Region();
  setToolTip(QString("(%1,%2)-(%3,%4)").arg(r.left).arg(r.top).arg(r.right).arg(r.bottom));
}

void TForm__spy_rgn::StoreRegion() {
  if (UsbCamera* camera = Camera()) camera->Params.RegionRect = Region();
}

void TForm__spy_rgn::SetOutlineOnly(bool outline) {
  if (outlineOnly_ == outline) return;
  outlineOnly_ = outline;
  if (!TransparentMode()) return;
  const bool suppressed = SuppressRegionUpdates;
  SuppressRegionUpdates = true;
  ApplyLook();
  SuppressRegionUpdates = suppressed;
  if (outline && isVisible()) {
    // The cover must be off the screen before the next picture is taken, and what lay under
    // it repainted.
    WaitForDisplayServer();
    QThread::msleep(100);
  }
}

void TForm__spy_rgn::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  FormResize();
}

void TForm__spy_rgn::FormResize() {
  if (SuppressRegionUpdates || SessionRuns()) return;
  if (width() % 2 != 0 || height() % 2 != 0) {
    resize(width() + width() % 2, height() + height() % 2);  // this runs again with even sides
    return;
  }
  ApplyLook();
  // Only a real change of size counts: showing the window also reports its size.
  const RectI before = Camera() ? Camera()->Params.RegionRect : RectI{};
  StoreRegion();
  SetHint();
  if (Region() != before) Changed = true;
}

void TForm__spy_rgn::moveEvent(QMoveEvent* event) {
  QWidget::moveEvent(event);
  OnMoved();
}

void TForm__spy_rgn::OnMoved() {
  if (SuppressRegionUpdates) return;
  StoreRegion();
  if (!DrawnHollow()) FillLabels();
  SetHint();
  if (UsbCamera* camera = Camera()) camera->UpdateCaptureArea();
}

// Dragging the visible frame (or a label) moves the window with the mouse.
void TForm__spy_rgn::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  moving_ = true;
  moveGrab_ = event->globalPosition().toPoint() - pos();
}

void TForm__spy_rgn::mouseMoveEvent(QMouseEvent* event) {
  if (moving_ && (event->buttons() & Qt::LeftButton)) move(event->globalPosition().toPoint() - moveGrab_);
}

void TForm__spy_rgn::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) moving_ = false;
}

void TForm__spy_rgn::closeEvent(QCloseEvent* event) {
  SuppressRegionUpdates = true;
  event->accept();
}

bool TForm__spy_rgn::eventFilter(QObject* watched, QEvent* event) {
  const auto* at = std::find(std::begin(Panels), std::end(Panels), watched);
  if (at == std::end(Panels)) return QWidget::eventFilter(watched, event);
  const int handle = static_cast<int>(at - std::begin(Panels));
  auto* mouse = static_cast<QMouseEvent*>(event);
  switch (event->type()) {
    case QEvent::MouseButtonPress:
      if (mouse->button() == Qt::LeftButton) Panel1MouseDown(handle, mouse);
      return true;
    case QEvent::MouseMove: Panel1MouseMove(handle, mouse); return true;
    case QEvent::MouseButtonRelease:
      if (mouse->button() == Qt::LeftButton) Panel1MouseUp();
      return true;
    default: return QWidget::eventFilter(watched, event);
  }
}

void TForm__spy_rgn::Panel1MouseDown(int, QMouseEvent* event) {
  if (SessionRuns()) return;  // the size is fixed while the region is recorded or broadcast
  GrabX = event->position().toPoint().x();
  GrabY = event->position().toPoint().y();
  resizeGrabGlobal_ = event->globalPosition().toPoint();
  resizeStart_ = geometry();
  Dragging = true;
}

// The new edges follow the mouse from where the handle was taken; a side never gets shorter
// than the minimum (100 pixels of window in hollow mode, of region in transparent mode).
void TForm__spy_rgn::Panel1MouseMove(int handle, QMouseEvent* event) {
  if (!Dragging) return;
  const int minimum = kMinimumSide + (TransparentMode() ? 2 * kMargin : 0);
  const QRect start = resizeStart_;
  if (start.width() < minimum || start.height() < minimum) return;
  const QPoint d = event->globalPosition().toPoint() - resizeGrabGlobal_;
  const Edges edges = kHandleEdges[handle];
  int left = start.x(), top = start.y(), w = start.width(), h = start.height();
  if (edges.left) {
    w = std::max(minimum, start.width() - d.x());
    left = start.x() + start.width() - w;
  }
  if (edges.right) w = std::max(minimum, start.width() + d.x());
  if (edges.top) {
    h = std::max(minimum, start.height() - d.y());
    top = start.y() + start.height() - h;
  }
  if (edges.bottom) h = std::max(minimum, start.height() + d.y());
  const QRect wanted(left, top, w, h);
  if (wanted != geometry()) setGeometry(wanted);
}

void TForm__spy_rgn::Panel1MouseUp() {
  if (!Dragging) return;  // the press did nothing (a session ran)
  Dragging = false;
  if (!Changed) return;
  SetHint();
  if (UsbCamera* camera = Camera()) camera->Restart();  // the preview takes the new size
  Changed = false;
}

} // namespace orvanta
