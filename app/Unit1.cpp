/*
 * Builds the main window: four sliding pages, the command actions and tray menu, the hotkey list
 * and the capture-area choice, and drives the camera session held in TheOption. Commands from the
 * menu, the tray, global hotkeys and the window-pick mouse watcher all end in RunCommand or the Do
 * methods. These start, pause and stop the session and update the status label, the session
 * controls and the tray. Watcher callbacks arrive on other threads and are re-posted to this
 * window's thread before anything is touched. TheOption must exist when the window is built;
 * Shutdown tears everything down once, in a fixed order, and leaves TheOption null.
 */
#include "app/Unit1.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDesktopServices>
#include <QElapsedTimer>
#include <QFrame>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QRadioButton>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QTreeWidget>
#include <QUrl>
#include <QWindow>

#include <algorithm>

#include "app/FilesPage.h"
#include "app/OverlayOptions.h"
#include "app/RecordingOptions.h"
#include "app/ShortcutSettings.h"
#include "settings/StorageRetention.h"
#include "app/Startup.h"
#include "capture/Usbcamera.h"
#include "platform/UserMessages.h"
#include "resources/Pictures.h"
#include "selection/RegionFrame.h"
#include "selection/WindowHighlight.h"
#include "selection/X11Sync.h"
#include "settings/IniFile.h"
#include "settings/Option.h"

#include <QToolButton>

// The web addresses of the links are settings of the build (CMake cache variables).
#ifndef ORVANTA_HOME_PAGE
#define ORVANTA_HOME_PAGE "https://example.com/orvanta/"
#endif
#ifndef ORVANTA_SUPPORT_PAGE
#define ORVANTA_SUPPORT_PAGE ORVANTA_HOME_PAGE "support"
#endif
#ifndef ORVANTA_TUTORIAL_PAGE
#define ORVANTA_TUTORIAL_PAGE ORVANTA_HOME_PAGE "tutorials"
#endif

namespace orvanta {

// Each entry is id, action object name, caption and menu image. The action name is Action followed
// by id + 1, and id 11 has no entry, so 17 entries cover ids 0 to 17.
const CommandInfo kCommands[17] = {
    {0, "Action1", "录像", 0},           {1, "Action2", "直播", 2},          {2, "Action3", "暂停/继续", 13},
    {3, "Action4", "停止", 9},           {4, "Action5", "拍照", 7},          {5, "Action6", "全屏拍照", 14},
    {6, "Action7", "拷贝", 1},           {7, "Action8", "全屏拷贝", 15},     {8, "Action9", "正像", 6},
    {9, "Action10", "左右翻转", 12},     {10, "Action11", "上下翻转", 11},   {12, "Action13", "访问官网", 4},
    {13, "Action14", "打开/关闭主界面", 8}, {14, "Action15", "打开/关闭工具栏", 10}, {15, "Action16", "退出程序", 3},
    {16, "Action17", "显示/隐藏选择框", 16}, {17, "Action18", "直播+录像", 17}};

namespace {
constexpr int kClientWidth = 611;
constexpr int kClientHeight = 385;
constexpr int kSlideStep = 80;
// The nine controls that must not change while a session runs (pages 3 and 1).
constexpr const char* kSessionControls[] = {"BitBtn1",           "Edit_port",        "CSpinEdit_maxClient",
                                            "ComboBox_profile",  "ComboBox_profile_fps", "ScrollBar_BitRate",
                                            "ComboBox_captrueType", "CheckBox_WMVAudio", "ComboBox_audiosource"};

// Null before the camera is made and after Shutdown has deleted the settings.
UsbCamera* Camera() { return TheOption ? TheOption->Camera.get() : nullptr; }

// True in any of the four running or paused states, recording or broadcasting; a null camera
// counts as not running.
bool SessionRuns(UsbCamera* c) {
  return c && (c->IsRecording() || c->IsRecordingPaused() || c->IsBroadcasting() || c->IsBroadcastPaused());
}
} // namespace

// Trimmed text reads true or false in any letter case. Otherwise a value ParseIniInteger accepts
// counts as true when non-zero, and anything else gives the fallback. For example " TRUE " gives
// true, and "yes" gives the fallback.
bool ReadsAsTrue(const std::string& text, bool fallback) {
  const QString t = QString::fromStdString(text).trimmed();
  if (t.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0) return true;
  if (t.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0) return false;
  if (const auto number = ParseIniInteger(text)) return *number != 0;
  return fallback;
}

TForm1::TForm1(const std::string& userFolder, QWidget* parent) : QWidget(parent) {
  setObjectName("Form1");
  SetWindowTitle();
  FormCreate(userFolder);
}

TForm1::~TForm1() { Shutdown(); }

void TForm1::SetWindowTitle() {
  // The title comes from the settings, so TheOption must already exist. The title also becomes the
  // application name, replacing the one RunProgram set.
  const QString title = QString::fromStdString(TheOption->Title);
  QApplication::setApplicationName(title);
  setWindowTitle(title + QStringLiteral("(v1.2)"));
}

// Pages are numbered 1 to 4; any other number gives null, which PageLeft and ShowPage check.
QFrame* TForm1::Page(int page) const { return page >= 1 && page <= 4 ? Panels[page - 1] : nullptr; }

void TForm1::CreatePages() {
  setFixedSize(kClientWidth, kClientHeight);
  auto* background = new QLabel(this);
  background->setObjectName("Image1");
  background->setGeometry(0, 0, kClientWidth, kClientHeight);
  background->setStyleSheet("background: #e2e8f0;");
  // The event filters installed here on the background, the pages, their images and the indicators
  // route mouse presses and drags to eventFilter.
  background->installEventFilter(this);
  const QPixmap back = resources::PanelBack();
  for (int i = 0; i < 4; ++i) {
    auto* panel = new QFrame(this);
    panel->setObjectName(QString("Panel0%1").arg(i + 1));
    panel->resize(609, 329);
    panel->setCursor(Qt::PointingHandCursor);
    auto* image = new QLabel(panel);
    image->setObjectName(QString("Image_back0%1").arg(i + 1));
    image->setGeometry(0, 0, 609, 329);
    image->setScaledContents(true);
    image->setPixmap(back);
    image->lower();
    panel->installEventFilter(this);
    image->installEventFilter(this);
    Panels[i] = panel;
    auto* indicator = new QLabel(this);
    indicator->setObjectName(QString("Image_Pagecontrol%1").arg(i + 1));
    indicator->setGeometry(232 + 32 * i, 345, 26, 25);
    indicator->setAlignment(Qt::AlignCenter);
    indicator->setCursor(Qt::PointingHandCursor);
    indicator->installEventFilter(this);
    Indicators[i] = indicator;
  }
  Label_status = new QLabel(this);
  Label_status->setObjectName("Label_status");
  Label_status->setGeometry(8, 350, 210, 20);
  Label_status->setStyleSheet("color: #dc2626;");
  Label_warning = new QLabel(QString::fromUtf8("磁盘空间低！"), this);
  Label_warning->setObjectName("Label_warning");
  Label_warning->setGeometry(380, 350, 90, 20);
  Label_warning->setStyleSheet("color: #dc2626; font-weight: bold;");
  Label_warning->hide();
  // Links: two support contacts and the home page on page 1, three tutorials below the pages.
  const struct {
    QWidget* parent;
    const char* name;
    const char* text;
    const char* hint;
    QString url;
    QRect place;
  } links[] = {
      {Panels[0], "SpeedButton_support1", "在线客服", "联系客服（一）", ORVANTA_SUPPORT_PAGE "#1", {470, 20, 110, 26}},
      {Panels[0], "SpeedButton_support2", "技术支持", "联系客服（二）", ORVANTA_SUPPORT_PAGE "#2", {470, 52, 110, 26}},
      {Panels[0], "SpeedButton_home", "访问官网", "产品主页", ORVANTA_HOME_PAGE, {470, 84, 110, 26}},
      {this, "SpeedButton_tutorial1", "录像", "录像教程", ORVANTA_TUTORIAL_PAGE "#record", {473, 347, 44, 22}},
      {this, "SpeedButton_tutorial2", "直播", "直播教程", ORVANTA_TUTORIAL_PAGE "#broadcast", {519, 347, 44, 22}},
      {this, "SpeedButton_tutorial3", "帮助", "使用帮助", ORVANTA_TUTORIAL_PAGE "#help", {565, 347, 44, 22}},
  };
  for (const auto& link : links) {
    auto* button = new QToolButton(link.parent);
    button->setObjectName(link.name);
    button->setText(QString::fromUtf8(link.text));
    button->setToolTip(QString::fromUtf8(link.hint));
    button->setAutoRaise(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setGeometry(link.place);
    connect(button, &QToolButton::clicked, this, [url = link.url] { QDesktopServices::openUrl(QUrl(url)); });
  }

  Timer_pagemove = new QTimer(this);
  Timer_pagemove->setObjectName("Timer_pagemove");
  // Every 10 ms tick slides the pages kSlideStep pixels until the target page reaches x = 1.
  Timer_pagemove->setInterval(10);
  connect(Timer_pagemove, &QTimer::timeout, this, &TForm1::Timer_pagemoveTimer);

  // Page 4: the files; its view style is a setting.
  Files = new FilesPage(
      Panels[3], [] { return Camera() ? Camera()->Params.VideoFolder : std::string(); },
      [] { return Camera() ? Camera()->FileBeingWritten() : std::string(); });
  auto* listStyle = new QComboBox(Panels[3]);
  listStyle->setObjectName("ComboBox_liststyle");
  listStyle->setGeometry(510, 190, 85, 26);
  listStyle->addItems({QString::fromUtf8("图标显示"), QString::fromUtf8("列表显示")});
  // activated fires only on a user's choice, so setting the index at start-up does not write the
  // setting back.
  connect(listStyle, QOverload<int>::of(&QComboBox::activated), this, [this](int index) {
    TheOption->ListStyle = index;
    Files->ApplyListStyle(index);
  });
  TimerStartDo = new QTimer(this);
  TimerStartDo->setObjectName("TimerStartDo");
  // Fires once a minute; TimerStartDoTimer counts the ticks so the storage check runs less often.
  TimerStartDo->setInterval(60000);
  connect(TimerStartDo, &QTimer::timeout, this, &TForm1::TimerStartDoTimer);

  // Page 1: capture type and the hotkey list; page 2: the preview.
  auto* captureType = new QComboBox(Panels[0]);
  captureType->setObjectName("ComboBox_captrueType");
  captureType->setGeometry(20, 20, 160, 24);
  auto* label = new QLabel(QString::fromUtf8("快捷操作（双击可以按你的喜好重新设置）"), Panels[0]);
  label->setObjectName("Label11");
  label->setGeometry(20, 60, 400, 20);
  ListView_shortcut = new QTreeWidget(Panels[0]);
  ListView_shortcut->setObjectName("ListView_shortcut");
  ListView_shortcut->setGeometry(20, 84, 320, 200);
  ListView_shortcut->setRootIsDecorated(false);
  ListView_shortcut->setEditTriggers(QAbstractItemView::NoEditTriggers);
  ListView_shortcut->setSelectionBehavior(QAbstractItemView::SelectRows);
  connect(ListView_shortcut, &QTreeWidget::itemDoubleClicked, this, [this] { ListView_shortcutDblClick(); });
  auto* spyModeHeading = new QLabel(QString::fromUtf8("区域窗口模式"), Panels[0]);
  spyModeHeading->setObjectName("RadioGroup_spyMode");
  spyModeHeading->setGeometry(360, 130, 100, 20);
  const char* spyModes[] = {"中空", "透明"};
  for (int i = 0; i < 2; ++i) {
    auto* radio = new QRadioButton(QString::fromUtf8(spyModes[i]), Panels[0]);
    radio->setObjectName(QString("RadioGroup_spyMode%1").arg(i));
    radio->setGeometry(360 + 70 * i, 154, 65, 22);
    // Both radios share one handler, which reads radio 0 to tell the two modes apart.
    connect(radio, &QRadioButton::clicked, this, &TForm1::RadioGroup_spyMode0Click);
  }
  VideoPanel_ = new VideoPanel(Panels[1]);
  VideoPanel_->setObjectName("VideoPanel");
  VideoPanel_->setGeometry(14, 20, 251, 218);
  const char* orientations[] = {"正像", "上下翻转", "左右翻转"};
  for (int i = 0; i < 3; ++i) {
    auto* radio = new QRadioButton(QString::fromUtf8(orientations[i]), Panels[1]);
    radio->setObjectName(QString("RadioButton_rote%1").arg(i));
    radio->setGeometry(288 + 100 * i, 280, 95, 20);
    // The radio's index is the orientation number stored in Params. It is written under the
    // session's lock, as RunCommand does, and the menu image follows.
    connect(radio, &QRadioButton::clicked, this, [this, i] {
      if (UsbCamera* c = Camera()) {
        std::lock_guard lock(c->SessionLock);
        c->Params.Orientation = i;
      }
      UpdateOrientationMenuImage();
    });
  }
}

void TForm1::CreateCommands() {
  auto* actionList = new QObject(this);
  actionList->setObjectName("ActionList1");
  for (const CommandInfo& info : kCommands) {
    auto* action = new QAction(resources::MenuImage(info.image), QString::fromUtf8(info.caption), actionList);
    action->setObjectName(info.action);
    connect(action, &QAction::triggered, this, [this, id = info.id] { RunCommand(id); });
    // Actions is indexed by command id, so RunCommand, the menu and Pick address actions by the
    // same numbers as kCommands.
    Actions[info.id] = action;
  }
  PopupMenu1 = new QMenu(this);
  PopupMenu1->setObjectName("PopupMenu1");
  const auto add = [this](int id) { PopupMenu1->addAction(Actions[id]); };
  add(CmdToggleMainWindow);
  add(CmdToggleRegionFrame);
  PopupMenu1->addSeparator();
  add(CmdRecord);
  add(CmdBroadcast);
  add(CmdBroadcastAndRecord);
  add(CmdPauseResume);
  add(CmdStop);
  PopupMenu1->addSeparator();
  add(CmdSnapshot);
  add(CmdSnapshotFullScreen);
  PopupMenu1->addSeparator();
  add(CmdCopy);
  add(CmdCopyFullScreen);
  PopupMenu1->addSeparator();
  // The 画面 submenu starts with image 6, and UpdateOrientationMenuImage re-icons it to show the
  // current orientation.
  N21 = PopupMenu1->addMenu(resources::MenuImage(6), QString::fromUtf8("画面"));
  N21->setObjectName("N21");
  N21->addAction(Actions[CmdUpright]);
  N21->addAction(Actions[CmdFlip]);
  N21->addAction(Actions[CmdMirror]);
  PopupMenu1->addSeparator();
  add(CmdHomePage);
  PopupMenu1->addSeparator();
  add(CmdExit);
}

void TForm1::FormCreate(const std::string& userFolder) {
  // Handlers that test LoadingControls, such as RadioGroup_spyMode0Click, skip their side effects
  // while the controls are being filled.
  LoadingControls = true;
  CreatePages();
  CreateCommands();
  Label_status->setText(QString());
  ListView_shortcut->setHeaderLabels({QString::fromUtf8("快捷操作"), QString::fromUtf8("键定义"),
                                      QString::fromUtf8("控制键Ctrl"), QString::fromUtf8("换挡键Alt")});
  ListView_shortcut->setColumnWidth(0, 100);
  ListView_shortcut->setColumnWidth(1, 60);
  ListView_shortcut->setColumnWidth(2, 70);
  ListView_shortcut->setColumnWidth(3, 70);
  // Each row points at its entry inside TheOption->Hotkeys, so that container must not move its
  // elements while the rows exist.
  for (HotkeyEntry& entry : TheOption->Hotkeys) AddShortcutRow(entry);
  // The camera is made after the page widgets it is given exist, and before anything below that
  // reads Camera().
  TheOption->Camera = std::make_unique<UsbCamera>(&bridge_, VideoPanel_, userFolder, DesktopVideoFolder());
  Options = new RecordingOptions(Panels[0], Panels[2], {Label_warning, [this] { RefillFilesList(); }, {}});
  Overlay = new OverlayOptions(Panels[1]);
  // A failed recording is stopped as a user stop would be, and then its text is shown.
  connect(&bridge_, &SessionBridge::recordingFailed, this, [this](const QString& text) {
    DoStop();  // keeps the file written so far
    platform::DesktopMessages().ShowNotice(text.toStdString());
  });
  InstallHotkeyHook();
  if (ReadsAsTrue(TheOption->TopWindow, false)) setWindowFlag(Qt::WindowStaysOnTopHint, true);
  auto* captureType = findChild<QComboBox*>("ComboBox_captrueType");
  captureType->addItems({QString::fromUtf8("全屏幕"), QString::fromUtf8("屏幕区域"), QString::fromUtf8("窗口")});
  captureType->setCurrentIndex(0);
  connect(captureType, QOverload<int>::of(&QComboBox::activated), this, &TForm1::ComboBox_captrueTypeCloseUp);
  // setChecked emits no clicked signal, so this does not run RadioGroup_spyMode0Click.
  findChild<QRadioButton*>(TheOption->SpyRgnMode == 0 ? "RadioGroup_spyMode0" : "RadioGroup_spyMode1")->setChecked(true);
  UpdateOrientationRadios();
  UpdateOrientationMenuImage();
  Options->LoadSessionSettingsToControls();
  Overlay->FillPage();
  findChild<QComboBox*>("ComboBox_liststyle")->setCurrentIndex(TheOption->ListStyle);
  connect(&bridge_, &SessionBridge::fileCompleted, this, [this](int, const QString& path) { AddNewFile(path); });
  AddTrayIcon();
  RefillFilesList();
  TimerStartDo->start();
  LoadingControls = false;
  // PageWidth is 609, so the pages are laid side by side at x = 1, 611, 1221 and 1831, and page 1
  // starts in view.
  PageWidth = Panels[0]->width();
  for (int i = 0; i < 4; ++i) Panels[i]->move(1 + i * (PageWidth + 1), 1);
  // ShowPage(1) still runs one tick of the slide, and that tick is what first draws the
  // indicators.
  ShowPage(1);
}

// ---------------------------------------------------------------- commands

void TForm1::RunCommand(int command) {
  UsbCamera* camera = Camera();
  switch (command) {
    case CmdRecord: DoRecord(); break;
    case CmdBroadcast: DoBroadcast(false); break;
    case CmdBroadcastAndRecord: DoBroadcast(true); break;
    case CmdPauseResume: DoPauseResume(); break;
    case CmdStop: DoStop(); break;
    case CmdSnapshot: case CmdCopy:
      if (camera) {
        // The request is served from a coming frame of the preview: keep the cover aside for
        // two of its frame periods.
        const int period = static_cast<int>(1000.0 / camera->PreviewFramesPerSecond());
        // At 25 frames per second the period is 40 ms, so the cover stays aside for 2 * 40 + 300 =
        // 380 ms.
        WithRegionCoverAside([camera, command] {
          if (command == CmdSnapshot) camera->RequestFrameSnapshot();
          else camera->RequestFrameCopy();
        }, 2 * period + 300);
      }
      break;
    case CmdSnapshotFullScreen: case CmdCopyFullScreen:
      if (camera) {
        // Full-screen captures are taken at once, so with a delay of 0 the cover comes back on the
        // next turn of the event loop.
        WithRegionCoverAside([camera, command] {
          if (command == CmdSnapshotFullScreen) camera->SnapshotFullScreen();
          else camera->CopyFullScreen();
        }, 0);
      }
      break;
    case CmdUpright: case CmdMirror: case CmdFlip:
      if (camera) {
        std::lock_guard lock(camera->SessionLock);
        // Orientation numbers are 0 for CmdUpright, 1 for CmdFlip and 2 for CmdMirror, the same
        // numbers as the radio indices on page 2.
        camera->Params.Orientation = command == CmdUpright ? 0 : command == CmdMirror ? 2 : 1;
      }
      UpdateOrientationRadios();
      UpdateOrientationMenuImage();
      break;
    case CmdHomePage: QDesktopServices::openUrl(QUrl(QStringLiteral(ORVANTA_HOME_PAGE))); break;
    case CmdToggleMainWindow:
      // close() goes through closeEvent, which only hides the window unless an exit was requested.
      if (isVisible()) close();
      else ShowMainWindow();
      break;
    case CmdExit: RequestExit(); break;
    case CmdToggleRegionFrame:
      if (RegionFrame) RegionFrame->setVisible(!RegionFrame->isVisible());
      break;
    default: break;  // 11, 14 (the toolbar, which this program has not), and unknown numbers
  }
  // Every command ends here, so the tray icon and tip follow a start, pause or stop at once.
  UpdateTrayState();
}

void TForm1::DoRecord() {
  UsbCamera* camera = Camera();
  // Does nothing while a recording runs or is paused; a running broadcast is stopped first.
  if (!camera || camera->IsRecording() || camera->IsRecordingPaused()) return;
  if (camera->IsBroadcasting() || camera->IsBroadcastPaused()) DoStop();
  // Capture mode 0 is the full screen; a screen region and a picked window both use mode 1.
  camera->Params.CaptureMode = findChild<QComboBox*>("ComboBox_captrueType")->currentIndex() == 0 ? 0 : 1;
  // The cover goes to outline-only before the start so it stays out of the captured picture, and
  // it comes back if the start fails.
  if (RegionFrame) RegionFrame->SetOutlineOnly(true);
  if (!camera->StartRecording()) {
    if (RegionFrame) RegionFrame->SetOutlineOnly(false);
    return;
  }
  Label_status->setText(QString::fromUtf8("正在录像"));
  SetSessionControlsEnabled(false);
  HideMainWindow();
}

void TForm1::DoBroadcast(bool alsoRecord) {
  UsbCamera* camera = Camera();
  if (!camera) return;
  if (camera->IsRecording() || camera->IsRecordingPaused()) {
    DoStop();
  } else if (camera->IsBroadcasting() || camera->IsBroadcastPaused()) {
    // The same kind of broadcast already running is left alone. Switching between broadcast alone
    // and broadcast plus recording stops the session and restarts it.
    if (camera->alsoRecord == alsoRecord) return;
    DoStop();
  }
  camera->Params.CaptureMode = findChild<QComboBox*>("ComboBox_captrueType")->currentIndex() == 0 ? 0 : 1;
  if (RegionFrame) RegionFrame->SetOutlineOnly(true);
  if (!camera->StartBroadcast(alsoRecord)) {
    if (RegionFrame) RegionFrame->SetOutlineOnly(false);
    return;
  }
  Label_status->setText(QString::fromUtf8(alsoRecord ? "正在直播+录像" : "正在直播"));
  SetSessionControlsEnabled(false);
  HideMainWindow();
}

void TForm1::DoPauseResume() {
  UsbCamera* camera = Camera();
  if (!camera) return;
  // Only a running or paused session is toggled. The label is then set from the resulting state,
  // or cleared when nothing runs.
  if (SessionRuns(camera)) camera->TogglePause();
  const char* text = "";
  if (camera->IsRecordingPaused()) text = "录像暂停";
  else if (camera->IsBroadcastPaused()) text = camera->alsoRecord ? "直播+录像暂停" : "直播暂停";
  else if (camera->IsRecording()) text = "正在录像";
  else if (camera->IsBroadcasting()) text = camera->alsoRecord ? "正在直播+录像" : "正在直播";
  Label_status->setText(QString::fromUtf8(text));
}

void TForm1::DoStop() {
  UsbCamera* camera = Camera();
  // The session is stopped only if one runs, but the region frame is hidden and made solid again
  // in every case.
  if (SessionRuns(camera)) {
    camera->Stop();
    Label_status->setText(QString());
    SetSessionControlsEnabled(true);
  }
  if (RegionFrame) {
    RegionFrame->hide();
    RegionFrame->SetOutlineOnly(false);
  }
}

void TForm1::SetSessionControlsEnabled(bool enabled) {
  for (const char* name : kSessionControls) {
    if (auto* control = findChild<QWidget*>(name)) control->setEnabled(enabled);
  }
}

void TForm1::HideMainWindow() { hide(); }

void TForm1::ShowMainWindow() {
  show();
  raise();
  activateWindow();
}

void TForm1::UpdateOrientationRadios() {
  const int orientation = Camera() ? Camera()->Params.Orientation : 0;
  for (int i = 0; i < 3; ++i) {
    auto* radio = findChild<QRadioButton*>(QString("RadioButton_rote%1").arg(i));
    if (!radio) continue;
    // With auto-exclusion on, Qt will not uncheck the checked radio, so it is switched off around
    // setChecked.
    radio->setAutoExclusive(false);
    radio->setChecked(i == orientation);
    radio->setAutoExclusive(true);
  }
}

void TForm1::UpdateOrientationMenuImage() {
  const int orientation = Camera() ? Camera()->Params.Orientation : 0;
  // The image numbers are those kCommands gives 正像, 上下翻转 and 左右翻转. An orientation outside 0 to 2
  // leaves the icon as it is.
  const int images[] = {6, 11, 12};
  if (N21 && orientation >= 0 && orientation <= 2) {
    N21->setIcon(resources::MenuImage(images[orientation]));
    N21->setProperty("imageIndex", images[orientation]);
  }
}

// ---------------------------------------------------------------- hotkeys

void TForm1::InstallHotkeyHook() {
  if (Hook) return;
  // The watcher's thread hands each press to the user-interface thread.
  Hook = platform::WatchGlobalKeys([this](const platform::GlobalKeyPress& press) {
    QMetaObject::invokeMethod(this, [this, press] { HotkeyPressed(press); }, Qt::QueuedConnection);
  });
}

// Dropping the watcher ends global hotkeys; presses already posted are ignored by HotkeyPressed's
// check of Hook.
void TForm1::RemoveHotkeyHook() { Hook.reset(); }

void TForm1::HotkeyPressed(const platform::GlobalKeyPress& press) {
  // A press posted before the watcher was removed, or after Shutdown, arrives here and is dropped.
  if (!Hook || !TheOption) return;
  for (const HotkeyEntry& entry : TheOption->Hotkeys) {
    // Alt and Ctrl must agree exactly; Shift is not looked at.
    if (entry.VirtualKey == press.virtualKey && (entry.Alt != 0) == press.alt && (entry.Ctrl != 0) == press.ctrl) {
      // The first matching row wins, so duplicate hotkeys run only the earlier command.
      RunCommand(entry.Command);
      return;
    }
  }
}

void TForm1::AddShortcutRow(HotkeyEntry& entry) {
  auto* row = new QTreeWidgetItem(ListView_shortcut);
  row->setText(0, QString::fromStdU16String(CommandNameText(entry)));
  row->setText(1, QString::fromStdU16String(KeyNameText(entry)));
  row->setText(2, entry.Ctrl ? QString::fromUtf8("√") : QString());
  row->setText(3, entry.Alt ? QString::fromUtf8("√") : QString());
  row->setIcon(0, resources::MenuImage(entry.ImageIndex));
  // The row keeps the entry's address for ListView_shortcutDblClick, which edits that entry in
  // place.
  row->setData(0, Qt::UserRole, QVariant::fromValue(static_cast<void*>(&entry)));
}

void TForm1::ListView_shortcutDblClick() {
  QTreeWidgetItem* row = ListView_shortcut->currentItem();
  if (!row) return;
  auto* entry = static_cast<HotkeyEntry*>(row->data(0, Qt::UserRole).value<void*>());
  TForm_ShortcutSettings dialog(this, *entry);
  dialog.exec();
  // The dialog writes into the entry only when 确定 is pressed. The command name in column 0 never
  // changes, so only the key and the two check marks are redrawn.
  if (!dialog.Confirmed) return;
  row->setText(1, QString::fromStdU16String(KeyNameText(*entry)));
  row->setText(2, entry->Ctrl ? QString::fromUtf8("√") : QString());
  row->setText(3, entry->Alt ? QString::fromUtf8("√") : QString());
}

// ---------------------------------------------------------------- tray

void TForm1::AddTrayIcon() {
  Tray = new QSystemTrayIcon(resources::TrayIcon(false), this);
  Tray->setObjectName("TrayIcon");
  // The tip is cut to 127 characters, the same limit UpdateTrayState keeps.
  Tray->setToolTip(QString::fromStdString(TheOption->Title).left(127));
  Tray->setContextMenu(PopupMenu1);
  // A left click opens the same menu as a right click.
  connect(Tray, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
    if (reason == QSystemTrayIcon::Trigger) PopupMenu1->popup(QCursor::pos());
  });
  TrayClock = new QTimer(this);
  // The clock ticks once a second, and only while a session runs, since UpdateTrayState starts and
  // stops it.
  TrayClock->setInterval(1000);
  connect(TrayClock, &QTimer::timeout, this, &TForm1::UpdateTrayState);
  Tray->show();
}

void TForm1::RemoveTrayIcon() {
  if (Tray) Tray->hide();
}

// While a recording or broadcast runs, the icon carries a red dot and the tip its elapsed time.
void TForm1::UpdateTrayState() {
  if (!Tray) return;
  UsbCamera* camera = Camera();
  const bool running = SessionRuns(camera);
  const QString title = QString::fromStdString(TheOption ? TheOption->Title : std::string());
  if (!running) {
    SessionTime.reset();
    TrayClock->stop();
    Tray->setIcon(resources::TrayIcon(false));
    Tray->setToolTip(title.left(127));
    return;
  }
  // The first call of a session starts the count, the one-second clock and the red-dot icon.
  if (!SessionTime) {
    SessionTime = std::make_unique<QElapsedTimer>();
    SessionTime->start();
    TrayClock->start();
    Tray->setIcon(resources::TrayIcon(true));
  }
  const qint64 s = SessionTime->elapsed() / 1000;
  // For 3725 s this gives 01:02:05; past 99 hours the hours simply take more digits.
  const QString elapsed = QString("%1:%2:%3").arg(s / 3600, 2, 10, QChar('0')).arg(s / 60 % 60, 2, 10, QChar('0')).arg(s % 60, 2, 10, QChar('0'));
  Tray->setToolTip((title + " - " + Label_status->text() + " " + elapsed).left(127));
}

// ---------------------------------------------------------------- capture area

void TForm1::ComboBox_captrueTypeCloseUp(int index) {
  UsbCamera* camera = Camera();
  if (!camera) return;
  // Any change of capture area drops a previously picked window and hides both selection windows
  // first.
  camera->Params.CaptureWindow = 0;
  if (Highlight) Highlight->hide();
  if (RegionFrame) RegionFrame->hide();
  switch (index) {
    case 0:
      camera->Params.CaptureMode = 0;
      camera->Restart();
      break;
    case 1:
      if (!RegionFrame) RegionFrame = CreateRegionFrame();
      RegionFrame->show();
      RegionFrame->raise();
      camera->Params.CaptureMode = 1;
      camera->Restart();
      break;
    case 2:
      // Choosing a window hides the main window and listens to the mouse. Hotkeys stay off until
      // Pick puts them back.
      CloseRegionFrame();
      HideMainWindow();
      StartWindowPick();
      RemoveHotkeyHook();
      break;
    default: break;
  }
}

void TForm1::RadioGroup_spyMode0Click() {
  // The setting is saved even while the controls load; only the rebuild of an existing frame is
  // skipped then.
  TheOption->SpyRgnMode = findChild<QRadioButton*>("RadioGroup_spyMode0")->isChecked() ? 0 : 1;
  if (LoadingControls || !RegionFrame) return;
  CloseRegionFrame();
  // The frame is rebuilt rather than changed in place; the old one deletes itself on close.
  RegionFrame = CreateRegionFrame();
  RegionFrame->show();
  RegionFrame->raise();
}

TForm__spy_rgn* TForm1::CreateRegionFrame() {
  auto* frame = new TForm__spy_rgn(this);
  // A new frame over a region that is being captured starts out of the picture.
  frame->SetOutlineOnly(SessionRuns(Camera()));
  return frame;
}

void TForm1::CloseRegionFrame() {
  if (!RegionFrame) return;
  RegionFrame->close();  // it deletes itself
  RegionFrame = nullptr;
}

void TForm1::CloseHighlightWindow() {
  if (!Highlight) return;
  Highlight->close();
  Highlight = nullptr;
}

void TForm1::WithRegionCoverAside(const std::function<void()>& take, int settleMs) {
  // The cover is only in the way when the frame is visible and drawn solid; otherwise the capture
  // is taken straight away.
  const bool coverShown = RegionFrame && RegionFrame->isVisible() && !RegionFrame->DrawnHollow();
  if (!coverShown) {
    take();
    return;
  }
  RegionFrame->SetOutlineOnly(true);
  take();
  // The frame is the timer's context, so the call is dropped if the frame is deleted first. The
  // cover stays an outline while a session runs.
  QTimer::singleShot(settleMs, RegionFrame.data(), [frame = RegionFrame] {
    if (frame && !SessionRuns(Camera())) frame->SetOutlineOnly(false);
  });
}

void TForm1::StartWindowPick() {
  LastPickWindow = 0;
  LastPickRect.left = -1;  // the first movement always highlights
  if (!Highlight) {
    // The highlight window is made once and then kept hidden until the first movement over another
    // window.
    Highlight = new TForm_spy(this, 100, 100, 300, 300);
    Highlight->show();
  }
  Highlight->hide();
  if (!MouseHook) {
    // The watcher's thread hands each event to the user-interface thread.
    MouseHook = platform::WatchGlobalMouse([this](const platform::GlobalMouseEvent& event) {
      QMetaObject::invokeMethod(this, [this, event] { PickMouseHookProc(event); }, Qt::QueuedConnection);
    });
  }
  if (!MouseHook) StopWindowPick();
}

void TForm1::StopWindowPick() { MouseHook.reset(); }

bool TForm1::IsOwnSelectionWindow(std::uint64_t window) const {
  // Both selection windows are ignored, so moving over the highlight itself never picks it.
  return (Highlight && Highlight->winId() == window) || (RegionFrame && RegionFrame->winId() == window);
}

void TForm1::PickMouseHookProc(const platform::GlobalMouseEvent& event) {
  if (!MouseHook || IsOwnSelectionWindow(event.window)) return;  // ended meanwhile, or our own frames
  // The main window with the frame the window manager draws around it.
  const bool onMainWindow = event.window == winId() || (isVisible() && event.window == TopLevelOf(winId()));
  switch (event.action) {
    case platform::MouseAction::Move: {
      if (onMainWindow) return;
      RectI shown = event.windowRect;
      // Negative left and top are clamped to 0 for the highlight only; Pick uses the unclamped
      // rectangle.
      shown.left = std::max(0, shown.left);
      shown.top = std::max(0, shown.top);
      // An unchanged window and rectangle are skipped, so the highlight is not redrawn on every
      // movement.
      if (event.window == LastPickWindow && shown == LastPickRect) return;
      LastPickWindow = event.window;
      LastPickRect = shown;
      if (!Highlight) return;
      Highlight->hide();
      Highlight->HighlightRect(shown.left, shown.top, shown.right, shown.bottom);
      Highlight->show();
      break;
    }
    case platform::MouseAction::LeftDown: case platform::MouseAction::RightDown:
      // A press on the main window drops the picked window. Record stays disabled after any press
      // until a release over another window completes Pick.
      if (onMainWindow && Camera()) Camera()->Params.CaptureWindow = 0;
      Actions[CmdRecord]->setEnabled(false);
      break;
    case platform::MouseAction::LeftUp: case platform::MouseAction::RightUp:
      if (!onMainWindow) Pick(event);
      break;
  }
}

void TForm1::Pick(const platform::GlobalMouseEvent& event) {
  UsbCamera* camera = Camera();
  if (!camera) return;
  RectI& region = camera->Params.RegionRect;
  region = event.windowRect;  // the whole window, not clipped to the screen
  camera->Params.CaptureWindow = event.window;
  Actions[CmdRecord]->setEnabled(true);
  StopWindowPick();
  CloseHighlightWindow();
  // Even sides: the encoder works on pairs of pixels.
  if ((region.right - region.left) % 2 != 0) --region.right;
  if ((region.bottom - region.top) % 2 != 0) --region.bottom;
  CloseRegionFrame();  // "屏幕区域" chosen while picking made one
  RegionFrame = CreateRegionFrame();
  RegionFrame->show();
  RegionFrame->raise();
  // Capture switches to region mode over the picked window, and then the main window and the
  // hotkeys return.
  camera->Params.CaptureMode = 1;
  camera->Restart();
  ShowMainWindow();
  InstallHotkeyHook();
}

// ---------------------------------------------------------------- files

void TForm1::RefillFilesList() {
  // Without a camera there is no video folder to list, so nothing is refilled.
  if (!Camera()) return;
  Files->RefillFilesList();
  Files->ApplyListStyle(TheOption->ListStyle);
}

void TForm1::AddNewFile(const QString& path) { Files->AddNewFile(path.toStdString()); }

void TForm1::TimerStartDoTimer() {
  // The timer is stopped during the work and then restarted, so the next minute counts from the
  // end of the work.
  TimerStartDo->stop();
  // The counter is reset to 0 once it passes 5, so from then on the check runs on every sixth
  // tick, about six minutes apart.
  if (++StorageTicks > 5) {
    StorageTicks = 0;
    Label_warning->setVisible(TheOption && CleanUpVideoFolder(*TheOption));
    Options->ShowFreeSpace();
    RefillFilesList();
  }
  TimerStartDo->start();
}

// ---------------------------------------------------------------- pages

int TForm1::PageLeft(int page) const { return Page(page) ? Page(page)->x() : 0; }

void TForm1::ShowPage(int page) {
  // TargetPage also records the page shown, which SettleDrag reads as the page a drag began on.
  TargetPage = page;
  if (QFrame* panel = Page(page)) TargetPanel = panel;
  Timer_pagemove->start();
}

void TForm1::MovePages(int dx) {
  for (QFrame* panel : Panels) panel->move(panel->x() + dx, panel->y());
}

void TForm1::Timer_pagemoveTimer() {
  if (!TargetPanel) return;
  bool stop = false;
  // A target right of x = 0 slides left, otherwise right, 80 pixels a tick, and an overshoot past
  // x = 1 is pulled back exactly. From page 1 to page 2: page 2 starts at 611 and after eight
  // ticks is at -29, so all pages then move by 30.
  if (TargetPanel->x() > 0) {
    MovePages(-kSlideStep);
    if (TargetPanel->x() < 1) {
      MovePages(1 - TargetPanel->x());
      stop = true;
    }
  } else {
    MovePages(kSlideStep);
    if (TargetPanel->x() > 1) {
      MovePages(-(TargetPanel->x() - 1));
      stop = true;
    }
  }
  if (TargetPanel->x() == 1) stop = true;
  if (stop) {
    Timer_pagemove->stop();
    for (int i = 0; i < 4; ++i) Indicators[i]->setPixmap(resources::PageIndicator(i + 1 == TargetPage));
  }
}

void TForm1::SettleDrag() {
  // With PageWidth 609, half is 304. From page 1, dragging left by 350 puts page 2 at 611 - 350 =
  // 261 < 304, so page 2 is chosen; a shorter drag slides back to page 1.
  const int half = PageWidth / 2;
  int page = 1;
  const int on = TargetPage;  // the page shown when the drag began
  if (on == 1) page = PageLeft(2) < half ? 2 : 1;
  else if (on == 2) page = PageLeft(3) < half ? 3 : (PageLeft(2) > half ? 1 : 2);
  else if (on == 3) page = PageLeft(4) < half ? 4 : (PageLeft(3) > half ? 2 : 3);
  else page = PageLeft(4) > half ? 3 : 4;
  // DragStartX = -1 marks no drag, so later moves and releases are ignored until the next press.
  DragStartX = -1;
  ShowPage(page);
}

bool TForm1::eventFilter(QObject* watched, QEvent* event) {
  for (int i = 0; i < 4; ++i) {
    if (watched == Indicators[i] && event->type() == QEvent::MouseButtonPress) {
      ShowPage(i + 1);
      return true;
    }
  }
  if (watched->objectName() == "Image1" && event->type() == QEvent::MouseButtonPress) {
    // Dragging the background moves the window, as dragging its caption does.
    if (QWindow* window = windowHandle()) window->startSystemMove();
    return true;
  }
  const bool onPage = watched->objectName().startsWith("Panel0") || watched->objectName().startsWith("Image_back0");
  if (onPage) {
    auto* mouse = static_cast<QMouseEvent*>(event);
    switch (event->type()) {
      // Positions are in the watched page's own coordinates, and that page moves with the drag.
      // Each move's offset from DragStartX is therefore the motion since the previous event.
      // Presses, moves and releases on a page are all consumed.
      case QEvent::MouseButtonPress: DragStartX = mouse->position().toPoint().x(); return true;
      case QEvent::MouseMove:
        if ((mouse->buttons() & Qt::LeftButton) && DragStartX >= 0) MovePages(mouse->position().toPoint().x() - DragStartX);
        return true;
      case QEvent::MouseButtonRelease: if (DragStartX >= 0) SettleDrag(); return true;
      default: break;
    }
  }
  return QWidget::eventFilter(watched, event);
}

// ---------------------------------------------------------------- exit

void TForm1::RequestExit() {
  // ExitRequested makes any later closeEvent shut down rather than only hide.
  ExitRequested = true;
  // Shutdown runs before hide and quit, so the session is closed and the settings are saved before
  // the event loop ends.
  Shutdown();
  hide();
  QApplication::quit();
}

void TForm1::closeEvent(QCloseEvent* event) {
  // A user close only hides the window, and the program keeps running from the tray.
  if (!ExitRequested) {
    HideMainWindow();
    event->ignore();
    return;
  }
  Shutdown();
  event->accept();
  QApplication::quit();
}

void TForm1::Shutdown() {
  // Runs once: the flag and a null TheOption both make later calls return.
  if (shutDown_ || TheOption == nullptr) return;
  shutDown_ = true;
  // The tray, the hotkeys and the mouse watcher go first, so no new command reaches the session
  // while it closes.
  RemoveTrayIcon();
  RemoveHotkeyHook();
  StopWindowPick();
  if (TheOption->Camera && !TheOption->Camera->IsClosed()) TheOption->Camera->Close();  // finishes a recording
  delete TheOption;  // saves "Corvix.ini", "config.bin" and, through the session, "0.bin"
  TheOption = nullptr;
  // The lock is released only after the settings have been written.
  if (InstanceMutex) InstanceMutex->Release();
  CloseHighlightWindow();
  SuppressRegionUpdates = true;  // the frame must not reach for the session that is gone
  CloseRegionFrame();
}

} // namespace orvanta
