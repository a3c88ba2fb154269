#pragma once
// The main window: four sliding pages, the notification-area icon with the command menu, the
// global hotkeys and the command dispatcher. Closing it only hides it; the program ends through
// RequestExit (the exit command, the end of the desktop session, or a termination signal).
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <string>

#include "app/SessionBridge.h"
#include "app/VideoPanel.h"
#include "platform/GlobalKeys.h"
#include "platform/GlobalMouse.h"
#include "selection/RegionFrame.h"
#include "selection/WindowHighlight.h"

class QAction;
class QElapsedTimer;
class QFrame;
class QLabel;
class QMenu;
class QSystemTrayIcon;
class QTimer;
class QTreeWidget;

namespace orvanta {

class FilesPage;
class RecordingOptions;
class OverlayOptions;
struct HotkeyEntry;

// The user commands; their numbers are stored in the hotkey table.
enum CommandId : int {
  CmdRecord = 0, CmdBroadcast = 1, CmdPauseResume = 2, CmdStop = 3, CmdSnapshot = 4, CmdSnapshotFullScreen = 5,
  CmdCopy = 6, CmdCopyFullScreen = 7, CmdUpright = 8, CmdMirror = 9, CmdFlip = 10, CmdHomePage = 12,
  CmdToggleMainWindow = 13, CmdToggleToolbar = 14, CmdExit = 15, CmdToggleRegionFrame = 16, CmdBroadcastAndRecord = 17
};

struct CommandInfo {
  int id;
  const char* action;   // object name of its action
  const char* caption;
  int image;            // in ImageList_menu
};
// The 17 assigned commands in number order (11 is not assigned).
extern const CommandInfo kCommands[17];

class TForm1 : public QWidget {
  Q_OBJECT

public:
  explicit TForm1(const std::string& userFolder, QWidget* parent = nullptr);
  ~TForm1() override;

  // Sets ExitRequested and closes the window for good: settings are saved, the session ends.
  void RequestExit();
  void SetWindowTitle();

  void RunCommand(int command);
  void DoRecord();
  void DoBroadcast(bool alsoRecord);
  void DoPauseResume();
  void DoStop();
  void SetSessionControlsEnabled(bool enabled);
  void HideMainWindow();
  void ShowMainWindow();
  void UpdateOrientationRadios();
  void UpdateOrientationMenuImage();

  void InstallHotkeyHook();
  void RemoveHotkeyHook();
  // A key press from anywhere on the desktop: the first matching row of the table runs.
  void HotkeyPressed(const platform::GlobalKeyPress& press);
  void AddShortcutRow(HotkeyEntry& entry);
  void ListView_shortcutDblClick();

  // The capture type: 0 the whole screen, 1 the region frame, 2 a window picked with the mouse.
  void ComboBox_captrueTypeCloseUp(int index);
  // The frame style radio buttons ("中空", "透明").
  void RadioGroup_spyMode0Click();
  TForm__spy_rgn* regionFrame() const { return RegionFrame; }
  TForm_spy* highlightWindow() const { return Highlight; }

  // The window picker: a global mouse watcher while the user picks a window.
  void StartWindowPick();
  void StopWindowPick();
  bool Picking() const { return MouseHook != nullptr; }
  bool HotkeysOn() const { return Hook != nullptr; }
  void PickMouseHookProc(const platform::GlobalMouseEvent& event);

  void RefillFilesList();
  void AddNewFile(const QString& path);
  // The storage timer, every 60 s: the clean-up on every sixth tick.
  void TimerStartDoTimer();
  FilesPage* filesPage() const { return Files; }
  RecordingOptions* recordingOptions() const { return Options; }
  OverlayOptions* overlayOptions() const { return Overlay; }

  void ShowPage(int page);
  void Timer_pagemoveTimer();
  int PageLeft(int page) const;
  int CurrentPageWidth() const { return PageWidth; }

  bool ExitRequested = false;
  VideoPanel* videoPanel() const { return VideoPanel_; }
  SessionBridge& sessionBridge() { return bridge_; }
  QMenu* popupMenu() const { return PopupMenu1; }

protected:
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  void FormCreate(const std::string& userFolder);
  void CreatePages();
  void CreateCommands();
  void AddTrayIcon();
  void RemoveTrayIcon();
  void UpdateTrayState();
  void MovePages(int dx);
  void SettleDrag();
  void Shutdown();
  QFrame* Page(int page) const;
  TForm__spy_rgn* CreateRegionFrame();
  void CloseRegionFrame();
  void CloseHighlightWindow();
  void Pick(const platform::GlobalMouseEvent& event);
  bool IsOwnSelectionWindow(std::uint64_t window) const;
  // Runs `take` with the transparent region cover out of the picture, and puts the cover back
  // `settleMs` later.
  void WithRegionCoverAside(const std::function<void()>& take, int settleMs);

  bool shutDown_ = false;
  SessionBridge bridge_;
  VideoPanel* VideoPanel_ = nullptr;
  QLabel* Label_status = nullptr;
  QLabel* Label_warning = nullptr;
  QFrame* Panels[4] = {};
  QLabel* Indicators[4] = {};
  QTimer* Timer_pagemove = nullptr;
  int PageWidth = 609;
  int TargetPage = 1;
  QFrame* TargetPanel = nullptr;
  int DragStartX = -1;
  bool LoadingControls = false;
  QTreeWidget* ListView_shortcut = nullptr;
  QAction* Actions[18] = {};
  QMenu* PopupMenu1 = nullptr;
  QMenu* N21 = nullptr;
  QSystemTrayIcon* Tray = nullptr;
  QTimer* TrayClock = nullptr;
  std::unique_ptr<QElapsedTimer> SessionTime;
  std::unique_ptr<platform::GlobalKeyWatcher> Hook;
  QPointer<TForm__spy_rgn> RegionFrame;
  QPointer<TForm_spy> Highlight;
  std::unique_ptr<platform::GlobalMouseWatcher> MouseHook;
  std::uint64_t LastPickWindow = 0;
  RectI LastPickRect{-1, 0, 0, 0};
  FilesPage* Files = nullptr;
  RecordingOptions* Options = nullptr;
  OverlayOptions* Overlay = nullptr;
  QTimer* TimerStartDo = nullptr;
  int StorageTicks = 0;
};

// Reads an ini boolean text: "True"/"False" in any case, or a number (non-zero is true).
// Any other text gives `fallback`.
bool ReadsAsTrue(const std::string& text, bool fallback);

} // namespace orvanta
