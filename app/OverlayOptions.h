#pragma once
// Page 2: the caption, its position and font; the date/time stamp, its format, position and
// font; the picture's orientation. Every change shows in the frames from the next one on.
#include <QObject>

#include "capture/Cdataclass.h"
#include "overlay/Cautofont.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QSpinBox;
class QToolButton;
class QWidget;

namespace orvanta {

// The position after an arrow step of (dx, dy): kept inside a W x H frame for a text of
// `size`, and never below 0.
PointI MoveOverlay(PointI position, int dx, int dy, std::int32_t frameWidth, std::int32_t frameHeight, TextExtent size);

class OverlayOptions : public QObject {
  Q_OBJECT

public:
  explicit OverlayOptions(QWidget* page2);
  void FillPage();
  // Arrows: caption (true) or stamp (false), by the step of CSpinEdit3.
  void Move(bool caption, int dx, int dy);
  void ConfirmCaption();  // "确定"
  // The font and colour chosen for the caption or the stamp.
  void ApplyFont(bool caption, const LOGFONTW& font, Rgb8 colour);
  void SetTimeOn(bool on);

private:
  void ChooseFont(bool caption);
  QLineEdit* Edit1;
  QSpinBox* CSpinEdit3;
  QCheckBox* CheckBox_timer;
  QComboBox* ComboBox_TimerFormat;
  QWidget* StampControls[6] = {};
};

} // namespace orvanta
