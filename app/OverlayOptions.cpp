/*
 * Builds the caption and time-stamp controls on page 2 and writes each change into the camera's
 * Params, and into the matching overlay controller when one exists. Camera() reaches the camera
 * through TheOption, so each handler first checks it and does nothing without one. Moves, caption
 * text and fonts hold the camera's SessionLock while they change Params and the overlays.
 */
#include "app/OverlayOptions.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QFontDialog>
#include <QFontInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QToolButton>

#include <algorithm>

#include "capture/Usbcamera.h"
#include "settings/Option.h"

namespace orvanta {

namespace {
// Null while there is no option object or no camera; callers treat that as nothing to do.
UsbCamera* Camera() { return TheOption ? TheOption->Camera.get() : nullptr; }

LOGFONTW LogFontOf(const QFont& font) {
  LOGFONTW f{};
  // A negative LOGFONT height asks for a character height in pixels. max keeps the magnitude at
  // least 1 when QFontInfo reports no pixel size: a size of -1 becomes a height of -1.
  f.lfHeight = -std::max(1, QFontInfo(font).pixelSize());
  f.lfWeight = font.weight();
  f.lfItalic = font.italic();
  f.lfUnderline = font.underline();
  f.lfStrikeOut = font.strikeOut();
  f.lfQuality = 2;
  SetFaceName(f, font.family().toStdU16String());
  return f;
}
} // namespace

// Each axis is first capped so the text's far edge stays inside the frame, then floored at 0. For
// example, x 600 + 20 with width 640 and a text 100 wide gives min(620, 540) = 540. A text wider
// than the frame makes the cap negative, so the result is 0.
PointI MoveOverlay(PointI p, int dx, int dy, std::int32_t w, std::int32_t h, TextExtent size) {
  p.x = std::min(p.x + dx, w - size.cx);
  p.y = std::min(p.y + dy, h - size.cy);
  return {std::max(p.x, 0), std::max(p.y, 0)};
}

OverlayOptions::OverlayOptions(QWidget* page) : QObject(page) {
  const auto label = [page](const char* name, const char* text, QRect place) {
    auto* l = new QLabel(QString::fromUtf8(text), page);
    l->setObjectName(name);
    l->setGeometry(place);
    return l;
  };
  label("Label16", "画面字幕设置", {288, 19, 120, 20});
  label("Label9", "字幕", {288, 49, 40, 22});
  Edit1 = new QLineEdit(page);
  Edit1->setObjectName("Edit1");
  Edit1->setGeometry(342, 49, 143, 24);
  auto* ok = new QPushButton(QString::fromUtf8("确定"), page);
  ok->setObjectName("SpeedButton14");
  ok->setGeometry(503, 45, 60, 28);
  connect(ok, &QPushButton::clicked, this, &OverlayOptions::ConfirmCaption);
  label("Label12", "位置", {288, 84, 40, 22});
  const char* arrows[] = {"←", "↑", "↓", "→"};
  // Unit directions for left, up, down and right. The arrays are captured by copy, since they are
  // locals of the constructor. The step size is read from CSpinEdit3 at click time, so a changed
  // step applies to later clicks.
  const int dx[] = {-1, 0, 0, 1}, dy[] = {0, -1, 1, 0};
  const char* captionNames[] = {"SpeedButton16", "SpeedButton15", "SpeedButton17", "SpeedButton18"};
  const char* stampNames[] = {"SpeedButton_TimerLeft", "SpeedButton_TimerUp", "SpeedButton_TimerDown", "SpeedButton_TimerRight"};
  for (int i = 0; i < 4; ++i) {
    for (bool caption : {true, false}) {
      auto* button = new QToolButton(page);
      button->setObjectName(caption ? captionNames[i] : stampNames[i]);
      button->setText(QString::fromUtf8(arrows[i]));
      // Caption arrows sit at y 81 and stamp arrows at y 197, 33 pixels apart, at x 342, 375, 408
      // and 441.
      button->setGeometry(342 + 33 * i, caption ? 81 : 197, 28, 28);
      connect(button, &QToolButton::clicked, this, [this, caption, i, dx, dy] {
        Move(caption, dx[i] * CSpinEdit3->value(), dy[i] * CSpinEdit3->value());
      });
      // Only stamp arrows fill StampControls[0..3]; the two stamp labels fill [4] and [5].
      // SetTimeOn depends on all six being set.
      if (!caption) StampControls[i] = button;
    }
  }
  auto* captionFont = new QPushButton(QString::fromUtf8("字体"), page);
  captionFont->setObjectName("SpeedButton12");
  captionFont->setGeometry(503, 81, 60, 28);
  connect(captionFont, &QPushButton::clicked, this, [this] { ChooseFont(true); });
  CheckBox_timer = new QCheckBox(QString::fromUtf8("启用时间显示"), page);
  CheckBox_timer->setObjectName("CheckBox_timer");
  CheckBox_timer->setGeometry(288, 132, 140, 22);
  connect(CheckBox_timer, &QCheckBox::clicked, this, &OverlayOptions::SetTimeOn);
  StampControls[4] = label("Label_timer1", "格式", {288, 167, 40, 22});
  ComboBox_TimerFormat = new QComboBox(page);
  ComboBox_TimerFormat->setObjectName("ComboBox_TimerFormat");
  ComboBox_TimerFormat->setGeometry(342, 165, 235, 24);
  ComboBox_TimerFormat->addItems({"y/m/d h:m:s", "y/m/d/w h:m:s", "w:h:m:s", "h:m:s"});
  connect(ComboBox_TimerFormat, QOverload<int>::of(&QComboBox::activated), this,
          [](int index) { if (Camera()) Camera()->Params.TimeFormat = index; });
  StampControls[5] = label("Label_timer2", "位置", {288, 200, 40, 22});
  auto* stampFont = new QPushButton(QString::fromUtf8("字体"), page);
  stampFont->setObjectName("SpeedButton_TimerFont");
  stampFont->setGeometry(503, 197, 60, 28);
  connect(stampFont, &QPushButton::clicked, this, [this] { ChooseFont(false); });
  label("Label10", "调整灵敏度", {14, 246, 80, 22});
  // Created after the arrow buttons; their lambdas read it only when clicked, and by then this
  // pointer is set.
  CSpinEdit3 = new QSpinBox(page);
  CSpinEdit3->setObjectName("CSpinEdit3");
  CSpinEdit3->setGeometry(105, 244, 60, 24);
  CSpinEdit3->setRange(1, 200);
  CSpinEdit3->setValue(20);
  label("Label17", "画面设置", {288, 256, 120, 20});
}

void OverlayOptions::FillPage() {
  UsbCamera* camera = Camera();
  if (!camera) return;
  Edit1->setText(QString::fromStdString(camera->Params.CaptionText));
  ComboBox_TimerFormat->setCurrentIndex(camera->Params.TimeFormat);
  CheckBox_timer->setChecked(camera->Params.TimeOn);
  // Called directly because setChecked does not emit clicked, so the enabled state would not
  // otherwise follow the loaded value.
  SetTimeOn(camera->Params.TimeOn);
}

void OverlayOptions::SetTimeOn(bool on) {
  if (Camera()) Camera()->Params.TimeOn = on;
  ComboBox_TimerFormat->setEnabled(on);
  for (QWidget* control : StampControls) control->setEnabled(on);
  // The stamp font button is looked up by object name among the page's children, since no member
  // keeps it.
  if (auto* font = ComboBox_TimerFormat->parentWidget()->findChild<QWidget*>("SpeedButton_TimerFont")) font->setEnabled(on);
}

void OverlayOptions::Move(bool caption, int dx, int dy) {
  UsbCamera* camera = Camera();
  if (!camera) return;
  std::lock_guard lock(camera->SessionLock);
  auto& controller = caption ? camera->FrameTap.CaptionOverlay : camera->FrameTap.TimeOverlay;
  if (!controller) return;  // no graph: nothing to move
  PointI& position = caption ? camera->Params.CaptionPos : camera->Params.TimePos;
  // std::abs lets a negative FrameHeight still bound the position by its magnitude.
  position = MoveOverlay(position, dx, dy, camera->FrameTap.FrameWidth, std::abs(camera->FrameTap.FrameHeight),
                         controller->TextSize);
}

void OverlayOptions::ConfirmCaption() {
  UsbCamera* camera = Camera();
  if (!camera) return;
  std::lock_guard lock(camera->SessionLock);
  camera->Params.CaptionText = Edit1->text().toStdString();
  // Params gets the text even without an overlay; PrepareCaption runs only when one exists.
  if (camera->FrameTap.CaptionOverlay) camera->FrameTap.CaptionOverlay->PrepareCaption();
}

void OverlayOptions::ChooseFont(bool caption) {
  // Qt's font dialog has no colour: the colour follows in the same step; cancelling either
  // keeps font and colour as they were.
  bool ok = false;
  // Static, so the last accepted font is remembered across calls and shared by the caption and the
  // stamp. It starts as Tahoma at the default size.
  static QFont last(QStringLiteral("Tahoma"), -1);
  const QFont font = QFontDialog::getFont(&ok, last, Edit1->window(), QString::fromUtf8("字体"));
  if (!ok) return;
  // The colour dialog always opens on red, not on the current colour.
  const QColor colour = QColorDialog::getColor(Qt::red, Edit1->window(), QString::fromUtf8("颜色"));
  if (!colour.isValid()) return;
  // last is updated only after both dialogs have been accepted.
  last = font;
  ApplyFont(caption, LogFontOf(font),
            {static_cast<std::uint8_t>(colour.red()), static_cast<std::uint8_t>(colour.green()),
             static_cast<std::uint8_t>(colour.blue())});
}

// Params always receives the font. When the overlay exists, it gets the colour, is disabled,
// reloads its font and is then prepared or enabled again, all under SessionLock.
void OverlayOptions::ApplyFont(bool caption, const LOGFONTW& font, Rgb8 colour) {
  UsbCamera* camera = Camera();
  if (!camera) return;
  std::lock_guard lock(camera->SessionLock);
  if (caption) {
    camera->Params.CaptionFont = font;
    if (auto& c = camera->FrameTap.CaptionOverlay) {
      c->SetCaptionColor(colour.red, colour.green, colour.blue);
      c->DisableCaption();
      c->ReloadCaptionFont();
      c->PrepareCaption();
    }
  } else {
    camera->Params.TimeFont = font;
    if (auto& t = camera->FrameTap.TimeOverlay) {
      t->SetTimeColor(colour.red, colour.green, colour.blue);
      t->DisableTime();
      t->ReloadTimeFont();
      t->EnableTime();
    }
  }
}

} // namespace orvanta
