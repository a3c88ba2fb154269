/*
 * Builds the sound controls on page 1 and the recording, broadcast and storage controls on page 3.
 * Each control's handler writes its value into the camera's Params or into TheOption as soon as it
 * changes. LoadSessionSettingsToControls fills the controls from the session and resets stored
 * values that fall outside what the controls allow. Free-space display and cleanup both go through
 * hooks_.freeMegabytes.
 */
#include "app/RecordingOptions.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QScrollBar>
#include <QSpinBox>

#include "capture/Usbcamera.h"
#include "settings/IniFile.h"
#include "settings/NetworkAddresses.h"
#include "settings/Option.h"
#include "settings/StorageRetention.h"

#ifndef ORVANTA_WEB_SERVICE
#define ORVANTA_WEB_SERVICE "http://ip.orvanta.example/WebService.asmx"
#endif

namespace orvanta {

namespace {
UsbCamera* Camera() { return TheOption ? TheOption->Camera.get() : nullptr; }

QLabel* Label(QWidget* parent, const char* name, const char* text, QRect place) {
  auto* label = new QLabel(QString::fromUtf8(text), parent);
  label->setObjectName(name);
  label->setGeometry(place);
  return label;
}
} // namespace

// Below 1024 the value is shown in M, below 1048576 in whole G, and above that in whole T, each
// truncated by integer division. For example, 1536 gives 1G and 1048576 gives 1T.
QString FreeSpaceText(std::int64_t m) {
  if (m < 1024) return QString::fromUtf8("剩余空间: %1M").arg(m);
  if (m < 1048576) return QString::fromUtf8("剩余空间: %1G").arg(m / 1024);
  return QString::fromUtf8("剩余空间: %1T").arg(m / 1024 / 1024);
}

RecordingOptions::RecordingOptions(QWidget* page1, QWidget* page3, Hooks hooks) : QObject(page3), hooks_(std::move(hooks)) {
  // Without an injected hook, the free space comes from FreeMegabytes.
  if (!hooks_.freeMegabytes) hooks_.freeMegabytes = FreeMegabytes;
  // Page 1: the sound.
  CheckBox_WMVAudio = new QCheckBox(QString::fromUtf8("包括音频"), page1);
  CheckBox_WMVAudio->setObjectName("CheckBox_WMVAudio");
  CheckBox_WMVAudio->setGeometry(200, 20, 90, 24);
  ComboBox_audiosource = new QComboBox(page1);
  ComboBox_audiosource->setObjectName("ComboBox_audiosource");
  ComboBox_audiosource->setGeometry(290, 20, 170, 24);
  const auto storeDevice = [this] {
    const int index = ComboBox_audiosource->currentIndex();
    const auto& ids = TheOption->AudioDeviceIds;
    // An index outside the id list, such as -1 for an empty combo, stores an empty device id.
    Camera()->Params.AudioDeviceId = index >= 0 && index < static_cast<int>(ids.size()) ? ids[static_cast<std::size_t>(index)] : "";
  };
  // Ticking the box also records the current device, so a device is stored even if the combo was
  // never touched.
  connect(CheckBox_WMVAudio, &QCheckBox::clicked, this, [this, storeDevice](bool on) {
    Camera()->Params.WithAudio = on;
    storeDevice();
  });
  connect(ComboBox_audiosource, QOverload<int>::of(&QComboBox::activated), this, storeDevice);

  // Page 3: recording.
  Label(page3, "Label19", "录像参数设置", {14, 8, 200, 20});
  Label(page3, "Label_profile_video", "视频大小", {14, 34, 60, 22});
  ComboBox_profile = new QComboBox(page3);
  ComboBox_profile->setObjectName("ComboBox_profile");
  ComboBox_profile->setGeometry(74, 32, 90, 24);
  ComboBox_profile->addItems({QString::fromUtf8("原始大小"), "1/4", "2/4", "3/4"});
  connect(ComboBox_profile, QOverload<int>::of(&QComboBox::activated), this, [](int i) { Camera()->Params.SizeIndex = i; });
  Label(page3, "Label1", "帧率", {180, 34, 40, 22});
  ComboBox_profile_fps = new QComboBox(page3);
  ComboBox_profile_fps->setObjectName("ComboBox_profile_fps");
  ComboBox_profile_fps->setGeometry(220, 32, 90, 24);
  // Index 0 is 1 FPS, so FrameRateIndex i means i + 1 frames per second.
  for (int fps = 1; fps <= 50; ++fps) ComboBox_profile_fps->addItem(QString("%1 FPS").arg(fps));
  connect(ComboBox_profile_fps, QOverload<int>::of(&QComboBox::activated), this,
          [](int i) { Camera()->Params.FrameRateIndex = i; });
  Label(page3, "Label2", "视频质量（码率）", {14, 62, 150, 20});
  Label_profile_BitRate_value = Label(page3, "Label_profile_BitRate_value", "", {210, 62, 100, 20});
  Label_profile_BitRate_value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  ScrollBar_BitRate = new QScrollBar(Qt::Horizontal, page3);
  ScrollBar_BitRate->setObjectName("ScrollBar_BitRate");
  ScrollBar_BitRate->setGeometry(14, 84, 296, 18);
  // The value is the bit rate in kbps. valueChanged also fires on setValue, so loading writes the
  // value to Params too.
  ScrollBar_BitRate->setRange(222, 2227);
  ScrollBar_BitRate->setPageStep(0);
  ScrollBar_BitRate->setFocusPolicy(Qt::StrongFocus);  // the arrow keys and Home/End move it too
  Label(page3, "Label_bad", "差", {14, 104, 30, 18});
  Label(page3, "Label_medium", "中等", {145, 104, 40, 18});
  Label(page3, "Label_good", "好", {290, 104, 20, 18});
  connect(ScrollBar_BitRate, &QScrollBar::valueChanged, this, [this](int value) {
    Label_profile_BitRate_value->setText(QString("%1kbps").arg(value));
    if (Camera()) Camera()->Params.BitRateKbps = value;
  });

  // Page 3: broadcast.
  Label(page3, "Label20", "屏幕直播参数设置", {330, 8, 200, 20});
  Label(page3, "Label_port", "直播端口", {330, 34, 60, 22});
  Edit_port = new QLineEdit(page3);
  Edit_port->setObjectName("Edit_port");
  Edit_port->setGeometry(392, 32, 70, 24);
  // Only digits can be typed. textEdited fires for user edits only, so the setText during loading
  // does not write back.
  Edit_port->setValidator(new QRegularExpressionValidator(QRegularExpression("[0-9]*"), Edit_port));
  connect(Edit_port, &QLineEdit::textEdited, this, [this](const QString& text) {
    bool ok = false;
    // toUInt fails on an empty box or on a number too large for uint, and Port then stays as it
    // was.
    const uint port = text.toUInt(&ok);
    if (!ok) return;  // an empty box changes nothing
    Camera()->Params.Port = port;
    ShowBroadcastUrls();
  });
  Label(page3, "Label_clients", "允许最多客户端", {470, 34, 90, 22});
  CSpinEdit_maxClient = new QSpinBox(page3);
  CSpinEdit_maxClient->setObjectName("CSpinEdit_maxClient");
  CSpinEdit_maxClient->setGeometry(556, 32, 46, 24);
  CSpinEdit_maxClient->setRange(1, 20);
  connect(CSpinEdit_maxClient, QOverload<int>::of(&QSpinBox::valueChanged), this,
          [](int value) { if (Camera()) Camera()->Params.MaxClients = value; });
  Label(page3, "Label_local", "内网直播地址", {330, 62, 80, 22});
  Label_Locahost = new QLineEdit(page3);
  Label_Locahost->setObjectName("Label_Locahost");
  Label(page3, "Label_public", "外网直播地址", {330, 88, 80, 22});
  Label_publicIP = new QLineEdit(page3);
  Label_publicIP->setObjectName("Label_publicIP");
  // Read-only and frameless, so the addresses can be selected and copied but not edited.
  for (QLineEdit* box : {Label_Locahost, Label_publicIP}) {
    box->setReadOnly(true);
    box->setFrame(false);
    box->setStyleSheet("color: #1d4ed8; background: transparent;");
  }
  Label_Locahost->setGeometry(410, 62, 190, 22);
  Label_publicIP->setGeometry(410, 88, 140, 22);
  BitBtn2 = new QPushButton(QString::fromUtf8("获得"), page3);
  BitBtn2->setObjectName("BitBtn2");
  BitBtn2->setGeometry(552, 86, 50, 26);
  connect(BitBtn2, &QPushButton::clicked, this, &RecordingOptions::GetPublicAddress);

  // Page 3: storage.
  Label(page3, "Label13", "删除历史录像文件，当录像所在盘空间低于", {14, 140, 250, 22});
  CSpinEdit_diskspacelimited = new QSpinBox(page3);
  CSpinEdit_diskspacelimited->setObjectName("CSpinEdit_diskspacelimited");
  CSpinEdit_diskspacelimited->setGeometry(264, 138, 80, 24);
  CSpinEdit_diskspacelimited->setRange(300, 200000);
  Label(page3, "Label14", "MB", {348, 140, 30, 22});
  connect(CSpinEdit_diskspacelimited, QOverload<int>::of(&QSpinBox::valueChanged), this, [this](int value) {
    // Re-checks the range. Each accepted value is saved and triggers a cleanup at once.
    if (!TheOption || value < 300 || value > 200000) return;
    TheOption->DiskSpaceLimitMB = value;
    RunCleanUp();
  });
  Label_disksize1 = Label(page3, "Label_disksize1", "剩余空间500M", {400, 130, 200, 36});
  Label_disksize1->setStyleSheet("color: #1e293b; font-size: 18px;");
  Label(page3, "Label18", "录像存放目录", {14, 176, 90, 22});
  Edit_VideoPath = new QLineEdit(page3);
  Edit_VideoPath->setObjectName("Edit_VideoPath");
  Edit_VideoPath->setReadOnly(true);
  Edit_VideoPath->setGeometry(104, 174, 400, 24);
  BitBtn1 = new QPushButton(QString::fromUtf8("重设"), page3);
  BitBtn1->setObjectName("BitBtn1");
  BitBtn1->setGeometry(512, 172, 60, 28);
  connect(BitBtn1, &QPushButton::clicked, this, [this] {
    // The dialog starts in the current folder. Cancelling returns an empty string and changes
    // nothing.
    const QString folder = QFileDialog::getExistingDirectory(BitBtn1->window(), QString::fromUtf8("选择文件夹"),
                                                             Edit_VideoPath->text());
    if (!folder.isEmpty()) ChooseVideoFolder(folder);
  });
}

void RecordingOptions::LoadSessionSettingsToControls() {
  UsbCamera* camera = Camera();
  if (!camera) return;
  CDataClass& p = camera->Params;
  for (const auto& name : TheOption->AudioDeviceNames) ComboBox_audiosource->addItem(QString::fromStdString(name));
  int selected = -1;
  for (std::size_t i = 0; i < TheOption->AudioDeviceIds.size(); ++i) {
    if (TheOption->AudioDeviceIds[i] == p.AudioDeviceId) selected = static_cast<int>(i);  // the last match wins
  }
  // With no matching id, the first device is chosen when the list has one; otherwise nothing is
  // selected.
  ComboBox_audiosource->setCurrentIndex(selected >= 0 ? selected : (ComboBox_audiosource->count() > 0 ? 0 : -1));
  // Signals are blocked so that loading the limit does not trigger a cleanup.
  CSpinEdit_diskspacelimited->blockSignals(true);
  CSpinEdit_diskspacelimited->setValue(TheOption->DiskSpaceLimitMB);
  CSpinEdit_diskspacelimited->blockSignals(false);
  ComboBox_profile->setCurrentIndex(p.SizeIndex >= 0 && p.SizeIndex < 4 ? p.SizeIndex : 0);
  // An out-of-range stored rate is reset to 1335 in Params itself, not only in the control.
  if (p.BitRateKbps < 222 || p.BitRateKbps > 2227) p.BitRateKbps = 1335;
  ScrollBar_BitRate->setValue(p.BitRateKbps);
  // Set explicitly because setValue emits nothing when the bar already holds that value, which
  // would leave the label empty.
  Label_profile_BitRate_value->setText(QString("%1kbps").arg(ScrollBar_BitRate->value()));
  // Index 4 is 5 FPS.
  if (p.FrameRateIndex >= 30 || p.FrameRateIndex < 0) p.FrameRateIndex = 4;  // only 1 to 30 survive a restart
  ComboBox_profile_fps->setCurrentIndex(p.FrameRateIndex);
  Edit_port->setText(QString::number(p.Port));
  // Blocked so the spin box's clamping to 1..20 is not written back into Params.
  CSpinEdit_maxClient->blockSignals(true);
  CSpinEdit_maxClient->setValue(p.MaxClients);
  CSpinEdit_maxClient->blockSignals(false);
  Edit_VideoPath->setText(QString::fromStdString(p.VideoFolder));
  CheckBox_WMVAudio->setChecked(p.WithAudio);
  Label_publicIP->clear();
  Label_Locahost->clear();
  // The local address is looked up on every load; the public one is fetched only by "获得".
  LocalAddress = FindLocalAddress();
  ShowBroadcastUrls();
  ShowFreeSpace();
}

void RecordingOptions::ShowBroadcastUrls() {
  // Without a camera, the URLs are built with port 0.
  const std::uint32_t port = Camera() ? Camera()->Params.Port : 0;
  Label_Locahost->setText(QString::fromStdString(BroadcastUrl(LocalAddress, port)));
  // The public URL stays blank until a non-empty address has been fetched.
  if (!PublicAddress.empty()) Label_publicIP->setText(QString::fromStdString(BroadcastUrl(PublicAddress, port)));
}

void RecordingOptions::GetPublicAddress() {
  // The result replaces PublicAddress, and ShowBroadcastUrls shows it only if it is non-empty.
  PublicAddress = orvanta::GetPublicAddress({ORVANTA_WEB_SERVICE, "http://tempuri.org/", 4000});
  ShowBroadcastUrls();
}

void RecordingOptions::ShowFreeSpace() {
  UsbCamera* camera = Camera();
  if (!camera) return;
  // When the hook cannot tell the free space, the label keeps its previous text.
  if (const auto free = hooks_.freeMegabytes(camera->Params.VideoFolder)) Label_disksize1->setText(FreeSpaceText(*free));
}

void RecordingOptions::RunCleanUp() {
  if (!TheOption || !TheOption->Camera) return;
  const bool low = CleanUpVideoFolder(TheOption->Camera->Params.VideoFolder, TheOption->DiskSpaceLimitMB,
                                      TheOption->Camera->FileBeingWritten(), hooks_.freeMegabytes);
  // The warning label is shown while the cleanup reports low space and hidden otherwise.
  if (hooks_.warning) hooks_.warning->setVisible(low);
}

void RecordingOptions::ChooseVideoFolder(const QString& folder) {
  UsbCamera* camera = Camera();
  if (!camera) return;
  {
    std::lock_guard lock(camera->SessionLock);  // the frame tap reads it for snapshots
    camera->Params.VideoFolder = WithFinalSeparator(folder.toStdString());
  }
  // Shows the stored form with its final separator, which can differ from the dialog's text.
  Edit_VideoPath->setText(QString::fromStdString(camera->Params.VideoFolder));
  // The free space and the file list follow the new folder before the cleanup runs on it.
  ShowFreeSpace();
  if (hooks_.refillFilesList) hooks_.refillFilesList();
  RunCleanUp();
}

} // namespace orvanta
