#pragma once
// The recording options: the sound source on page 1, and on page 3 the picture size, frame
// rate and bit rate, the broadcast port, client limit and addresses, the storage limit, the
// free space and the video folder. Each control writes its setting at once.
#include <QObject>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollBar;
class QSpinBox;
class QWidget;

namespace orvanta {

// "剩余空间: %dM", "%dG" or "%dT" for `megabytes`.
QString FreeSpaceText(std::int64_t megabytes);

class RecordingOptions : public QObject {
  Q_OBJECT

public:
  struct Hooks {
    QLabel* warning = nullptr;              // Label_warning
    std::function<void()> refillFilesList;  // after a new folder
    std::function<std::optional<std::int64_t>(const std::string&)> freeMegabytes;  // injectable for tests
  };
  RecordingOptions(QWidget* page1, QWidget* page3, Hooks hooks);

  void LoadSessionSettingsToControls();
  void ShowFreeSpace();
  void ShowBroadcastUrls();
  void ChooseVideoFolder(const QString& folder);  // what "重设" does once a folder is chosen
  void GetPublicAddress();                         // "获得"

  std::string LocalAddress;
  std::string PublicAddress;

private:
  void RunCleanUp();

  Hooks hooks_;
  QCheckBox* CheckBox_WMVAudio;
  QComboBox* ComboBox_audiosource;
  QComboBox* ComboBox_profile;
  QComboBox* ComboBox_profile_fps;
  QLabel* Label_profile_BitRate_value;
  QScrollBar* ScrollBar_BitRate;
  QLineEdit* Edit_port;
  QSpinBox* CSpinEdit_maxClient;
  QLineEdit* Label_Locahost;
  QLineEdit* Label_publicIP;
  QPushButton* BitBtn2;
  QSpinBox* CSpinEdit_diskspacelimited;
  QLabel* Label_disksize1;
  QLineEdit* Edit_VideoPath;
  QPushButton* BitBtn1;
};

} // namespace orvanta
