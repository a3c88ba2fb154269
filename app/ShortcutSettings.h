#pragma once
// The dialog that sets the key and the Alt and Ctrl modifiers of one hotkey row.
#include <QDialog>

class QCheckBox;
class QComboBox;

namespace orvanta {

struct HotkeyEntry;

class TForm_ShortcutSettings : public QDialog {
  Q_OBJECT

public:
  TForm_ShortcutSettings(QWidget* owner, HotkeyEntry& entry);
  bool Confirmed = false;  // the user pressed "确定"

private:
  void BitBtn2Click();
  HotkeyEntry& entry_;
  QComboBox* comboBox_hookkey;
  QCheckBox* checkBox_hookAlt;
  QCheckBox* checkBox_hookCtrl;
};

// "Esc", "A" to "Z", "0" to "9", "F1" to "F12": the 49 keys a hotkey can use.
QStringList HotkeyKeyNames();

} // namespace orvanta
