/*
 * Builds the hotkey dialog over one HotkeyEntry and writes the choices back into it only when 确定
 * is pressed. The constructor fills the controls from the entry. BitBtn2Click stores Alt, Ctrl and
 * the key name, sets Confirmed and closes with accept, so a caller checks Confirmed after exec to
 * learn whether the entry changed.
 */
#include "app/ShortcutSettings.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>

#include "settings/Option.h"

namespace orvanta {

QStringList HotkeyKeyNames() {
  // Esc first, then 26 letters, 10 digits and F1 to F12: 1 + 26 + 10 + 12 = 49 names, in the order
  // the combo box lists them.
  QStringList names{"Esc"};
  for (char c = 'A'; c <= 'Z'; ++c) names << QString(QChar(c));
  for (char c = '0'; c <= '9'; ++c) names << QString(QChar(c));
  for (int f = 1; f <= 12; ++f) names << QString("F%1").arg(f);
  return names;
}

TForm_ShortcutSettings::TForm_ShortcutSettings(QWidget* owner, HotkeyEntry& entry) : QDialog(owner), entry_(entry) {
  setObjectName("Form_ShortcutSettings");
  setWindowTitle(QString::fromUtf8("快捷键设置"));
  setFixedSize(425, 93);
  auto* label = new QLabel(QString::fromUtf8("字母、数字及功能键"), this);
  label->setGeometry(12, 14, 130, 22);
  label->setStyleSheet("color: #1d4ed8;");
  comboBox_hookkey = new QComboBox(this);
  comboBox_hookkey->setObjectName("comboBox_hookkey");
  comboBox_hookkey->setGeometry(145, 12, 90, 26);
  comboBox_hookkey->setStyleSheet("color: #dc2626; font-weight: bold;");
  comboBox_hookkey->addItems(HotkeyKeyNames());
  // findText gives -1 for a key name that is not in the list, which leaves the combo box with
  // nothing chosen.
  comboBox_hookkey->setCurrentIndex(comboBox_hookkey->findText(QString::fromStdU16String(KeyNameText(entry))));
  checkBox_hookAlt = new QCheckBox(QString::fromUtf8("Ａｌｔ键"), this);
  checkBox_hookAlt->setObjectName("checkBox_hookAlt");
  checkBox_hookAlt->setGeometry(250, 14, 80, 22);
  checkBox_hookAlt->setChecked(entry.Alt != 0);
  checkBox_hookCtrl = new QCheckBox(QString::fromUtf8("Ｃｔｒｌ键"), this);
  checkBox_hookCtrl->setObjectName("checkBox_hookCtrl");
  checkBox_hookCtrl->setGeometry(335, 14, 85, 22);
  checkBox_hookCtrl->setChecked(entry.Ctrl != 0);
  auto* ok = new QPushButton(QString::fromUtf8("确定"), this);
  ok->setObjectName("BitBtn2");
  ok->setGeometry(170, 55, 85, 28);
  connect(ok, &QPushButton::clicked, this, &TForm_ShortcutSettings::BitBtn2Click);
}

void TForm_ShortcutSettings::BitBtn2Click() {
  entry_.Alt = checkBox_hookAlt->isChecked() ? 1 : 0;
  entry_.Ctrl = checkBox_hookCtrl->isChecked() ? 1 : 0;
  SetKeyName(entry_, comboBox_hookkey->currentText().toStdU16String());
  Confirmed = true;
  accept();
}

} // namespace orvanta
