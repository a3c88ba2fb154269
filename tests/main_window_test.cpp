// The main window in this process: page arithmetic, the command table and its status texts,
// the menu, the hotkey list and dialog.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QCheckBox>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QLineEdit>
#include <QScrollBar>
#include <QTest>
#include <QTreeWidget>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "app/FilesPage.h"
#include "app/OverlayOptions.h"
#include "app/RecordingOptions.h"
#include "app/ShortcutSettings.h"
#include "app/Unit1.h"
#include "capture/Usbcamera.h"
#include "resources/Pictures.h"
#include "settings/Option.h"
#include "tests/support/Process.h"

namespace orvanta {
namespace {

// The fixture builds the global TheOption on an INI in a temporary folder and a TForm1 rooted
// there. It gives the camera a small 160 by 120 region and a free TCP port so sessions started by
// the tests do not clash with other processes.
class MainWindow : public ::testing::Test {
protected:
  void SetUp() override {
    // When SetUp skips, TearDown still runs, which is why TearDown tests form before using it.
    if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "needs the test display (scripts/test-env.sh)";
    TheOption = new Option(folder.Path() / "Corvix.ini");
    form = std::make_unique<TForm1>(folder.Path().string() + "/");
    camera = TheOption->Camera.get();
    camera->Params.CaptureMode = 1;
    camera->Params.RegionRect = {0, 0, 160, 120};
    camera->Params.Port = test::FreeTcpPort();
    timer = form->findChild<QTimer*>("Timer_pagemove");
  }
  void TearDown() override {
    if (form) form->RequestExit();  // deletes TheOption
    form.reset();
  }
  // Runs the slide timer by hand until it stops; the number of ticks.
  int Slide() {
    int ticks = 0;
    // The cap of 100 keeps a timer that never stops from hanging the test; such a case then shows
    // up as a wrong tick count.
    while (timer->isActive() && ticks < 100) {
      form->Timer_pagemoveTimer();
      ++ticks;
    }
    return ticks;
  }
  // Sends press, move and release directly to Panel01 with QApplication::sendEvent, which delivers
  // them at once, so the drag ends before this returns.
  void Drag(int dx) {
    QWidget* page = form->findChild<QWidget*>("Panel01");
    const QPointF start(400, 100), end(400 + dx, 100);
    QMouseEvent press(QEvent::MouseButtonPress, start, page->mapToGlobal(start), Qt::LeftButton, Qt::LeftButton, {});
    QApplication::sendEvent(page, &press);
    QMouseEvent move(QEvent::MouseMove, end, page->mapToGlobal(end), Qt::NoButton, Qt::LeftButton, {});
    QApplication::sendEvent(page, &move);
    // The page moved with the mouse: the release comes at the same place within it.
    QMouseEvent release(QEvent::MouseButtonRelease, start, page->mapToGlobal(start), Qt::LeftButton, Qt::NoButton, {});
    QApplication::sendEvent(page, &release);
  }
  QString Status() const { return form->findChild<QLabel*>("Label_status")->text(); }

  test::TempFolder folder;
  std::unique_ptr<TForm1> form;
  UsbCamera* camera = nullptr;
  QTimer* timer = nullptr;
};

TEST_F(MainWindow, PagesSlideToTheChosenPage) {
  Slide();
  // Pages are 609 wide and placed 610 apart: page 2 starts at 611 = 1 + 610.
  EXPECT_EQ(form->CurrentPageWidth(), 609);
  EXPECT_EQ(form->PageLeft(1), 1);
  EXPECT_EQ(form->PageLeft(2), 611);
  EXPECT_EQ(form->size(), QSize(611, 385));
  form->ShowPage(3);
  // The tick counts fit ceil(distance / 80): 1220 / 80 = 15.25 gives 16, and PageLeft(1) ends at 1
  // - 1220 = -1219.
  EXPECT_EQ(Slide(), 16);  // two pages of 610 at 80 a tick
  EXPECT_EQ(form->PageLeft(3), 1);
  EXPECT_EQ(form->PageLeft(1), -1219);
  const QImage current = resources::PageIndicator(true).toImage();
  for (int i = 1; i <= 4; ++i) {
    const QImage shown = form->findChild<QLabel*>(QString("Image_Pagecontrol%1").arg(i))->pixmap().toImage();
    // Only the indicator of the page now shown carries the current-page image.
    EXPECT_EQ(shown == current, i == 3) << i;
  }
  form->ShowPage(1);
  Slide();
  form->ShowPage(4);
  // 1830 / 80 = 22.875, rounded up to 23 ticks.
  EXPECT_EQ(Slide(), 23);  // from page 1 to page 4
  EXPECT_EQ(form->PageLeft(4), 1);
  form->ShowPage(4);
  EXPECT_EQ(Slide(), 1);  // the page already shown: nothing moves, the indicators refresh
  EXPECT_EQ(form->PageLeft(4), 1);
}

TEST_F(MainWindow, DraggingSettlesByHalfAPage) {
  Slide();
  Drag(-307);
  Slide();
  // 307 pixels settle back and 308 move on, so the threshold lies between the two.
  EXPECT_EQ(form->PageLeft(1), 1) << "307 pixels: back to page 1";
  Drag(-308);
  Slide();
  EXPECT_EQ(form->PageLeft(2), 1) << "308 pixels: on to page 2";
}

TEST_F(MainWindow, OrientationCommandsKeepRadiosAndMenuInStep) {
  // Each case is the command, the Orientation it sets (also the index of the radio button that
  // must be checked) and the imageIndex the "画面" submenu N21 must show.
  const std::tuple<int, int, int> cases[] = {{CmdFlip, 1, 11}, {CmdMirror, 2, 12}, {CmdUpright, 0, 6}};
  QMenu* picture = form->popupMenu()->findChild<QMenu*>("N21");
  for (const auto& [command, orientation, image] : cases) {
    form->RunCommand(command);
    EXPECT_EQ(camera->Params.Orientation, orientation);
    EXPECT_TRUE(form->findChild<QRadioButton*>(QString("RadioButton_rote%1").arg(orientation))->isChecked());
    EXPECT_EQ(picture->property("imageIndex").toInt(), image);
  }
  // Numbers that are not commands must change nothing, and the camera stays in preview.
  for (int nothing : {11, 14, 18, -1, 99}) form->RunCommand(nothing);
  EXPECT_EQ(camera->GetState(), CaptureState::Previewing);
  form->DoPauseResume();
  // Pause/resume and stop without a running session leave the status empty and the camera
  // previewing.
  EXPECT_EQ(Status(), "");
  form->DoStop();
  EXPECT_EQ(camera->GetState(), CaptureState::Previewing);
}

TEST_F(MainWindow, SessionCommandsAndTheirStatusTexts) {
  form->show();
  auto* captureType = form->findChild<QComboBox*>("ComboBox_captrueType");
  // Index 1 is chosen before recording; the combo must then be locked while a session runs and
  // unlocked after stop.
  captureType->setCurrentIndex(1);
  form->RunCommand(CmdRecord);
  EXPECT_EQ(Status(), "正在录像");
  EXPECT_TRUE(camera->IsRecording());
  EXPECT_FALSE(captureType->isEnabled());
  EXPECT_FALSE(form->isVisible());
  const std::string file = camera->OutputPath;
  // A record command while already recording or paused starts nothing, so OutputPath keeps its
  // first file.
  form->RunCommand(CmdRecord);  // again: nothing
  EXPECT_EQ(camera->OutputPath, file);
  form->RunCommand(CmdPauseResume);
  EXPECT_EQ(Status(), "录像暂停");
  form->RunCommand(CmdRecord);  // also while paused: nothing
  EXPECT_TRUE(camera->IsRecordingPaused());
  form->RunCommand(CmdPauseResume);
  EXPECT_EQ(Status(), "正在录像");
  form->RunCommand(CmdBroadcastAndRecord);  // the recording stops, the broadcast starts
  EXPECT_EQ(Status(), "正在直播+录像");
  EXPECT_TRUE(camera->IsBroadcasting());
  form->RunCommand(CmdBroadcastAndRecord);
  EXPECT_TRUE(camera->IsBroadcasting());
  form->RunCommand(CmdPauseResume);
  EXPECT_EQ(Status(), "直播+录像暂停");
  form->RunCommand(CmdPauseResume);
  EXPECT_EQ(Status(), "正在直播+录像");
  // Switching from broadcast-and-record to plain broadcast stops the session and starts a new one
  // without recording, so alsoRecord becomes false.
  form->RunCommand(CmdBroadcast);  // the other kind: stopped and started again
  EXPECT_EQ(Status(), "正在直播");
  EXPECT_FALSE(camera->alsoRecord);
  form->RunCommand(CmdStop);
  EXPECT_EQ(Status(), "");
  EXPECT_TRUE(captureType->isEnabled());
  EXPECT_EQ(camera->GetState(), CaptureState::Previewing);
  EXPECT_FALSE(form->isVisible()) << "stopping does not show the window";
  form->RunCommand(CmdToggleMainWindow);
  EXPECT_TRUE(form->isVisible());
  form->RunCommand(CmdToggleMainWindow);
  EXPECT_FALSE(form->isVisible());
}

TEST_F(MainWindow, MenuInItsOrder) {
  QStringList items;
  // Separators are written as "-" so the whole menu, separators included, compares as one list.
  for (QAction* action : form->popupMenu()->actions()) items << (action->isSeparator() ? "-" : action->text());
  EXPECT_EQ(items, (QStringList{"打开/关闭主界面", "显示/隐藏选择框", "-", "录像", "直播", "直播+录像", "暂停/继续", "停止", "-",
                                "拍照", "全屏拍照", "-", "拷贝", "全屏拷贝", "-", "画面", "-", "访问官网", "-", "退出程序"}));
  QStringList picture;
  for (QAction* action : form->popupMenu()->findChild<QMenu*>("N21")->actions()) picture << action->text();
  EXPECT_EQ(picture, (QStringList{"正像", "上下翻转", "左右翻转"}));
}

TEST_F(MainWindow, HotkeyListAndDialog) {
  auto* list = form->findChild<QTreeWidget*>("ListView_shortcut");
  // The list has seven rows; row 6 shows the broadcast-and-record command on F8, and the dialog
  // offers 49 key names.
  ASSERT_EQ(list->topLevelItemCount(), 7);
  EXPECT_EQ(list->headerItem()->text(2), "控制键Ctrl");
  EXPECT_EQ(list->columnWidth(0), 100);
  EXPECT_EQ(list->topLevelItem(6)->text(0), "直播+录像");
  EXPECT_EQ(list->topLevelItem(6)->text(1), "F8");
  EXPECT_EQ(HotkeyKeyNames().size(), 49);

  HotkeyEntry& entry = TheOption->Hotkeys[4];
  {
    // The dialog edits the entry by reference; BitBtn2 confirms the change, and the entry is
    // checked after the dialog is gone.
    TForm_ShortcutSettings dialog(form.get(), entry);
    EXPECT_EQ(dialog.findChild<QComboBox*>("comboBox_hookkey")->currentText(), "F6");
    EXPECT_EQ(dialog.findChild<QCheckBox*>("checkBox_hookAlt")->text(), "Ａｌｔ键");
    dialog.findChild<QComboBox*>("comboBox_hookkey")->setCurrentText("R");
    dialog.findChild<QCheckBox*>("checkBox_hookCtrl")->setChecked(true);
    dialog.findChild<QPushButton*>("BitBtn2")->click();
    EXPECT_TRUE(dialog.Confirmed);
  }
  EXPECT_EQ(entry.VirtualKey, 82);
  EXPECT_EQ(entry.Ctrl, 1);
  EXPECT_EQ(entry.Alt, 0);
  // The new combination works at once; the old key no longer runs the command.
  const int before = camera->FrameTap.SnapshotRequested ? 1 : 0;
  form->HotkeyPressed({117, false, false, false});  // F6
  EXPECT_EQ(camera->FrameTap.SnapshotRequested ? 1 : 0, before);
  form->HotkeyPressed({82, true, false, true});  // Ctrl+Shift+R
  EXPECT_TRUE(camera->FrameTap.SnapshotRequested);

  TheOption->Hotkeys[0].KeyName[0] = u'X';  // a name not in the list
  TheOption->Hotkeys[0].KeyName[1] = u'9';
  TForm_ShortcutSettings unknown(form.get(), TheOption->Hotkeys[0]);
  // A stored key name missing from the key list leaves the combo with no selection, index -1.
  EXPECT_EQ(unknown.findChild<QComboBox*>("comboBox_hookkey")->currentIndex(), -1);
}

TEST_F(MainWindow, FilesPageListsAndKeepsTheRecordingBeingWritten) {
  FilesPage* files = form->filesPage();
  camera->Params.VideoFolder = (folder.Path() / "videos").string() + "/";
  form->RefillFilesList();
  EXPECT_TRUE(files->Items().empty());
  form->RunCommand(CmdRecord);
  const std::string recording = camera->OutputPath;
  // The full-screen snapshot shows up in the list after events are processed, before any refill.
  form->RunCommand(CmdSnapshotFullScreen);  // announced at once, while recording
  QApplication::processEvents();
  ASSERT_EQ(files->Items().size(), 1u);
  const std::string snapshot = files->Items()[0].path;
  // The file being recorded is listed by a refill, and "删除" and "清空" do not delete it.
  form->RefillFilesList();
  ASSERT_EQ(files->Items().size(), 2u);
  files->DeleteAll();
  EXPECT_TRUE(files->Items().empty());
  EXPECT_TRUE(std::filesystem::exists(recording)) << "the recording being written survives";
  EXPECT_FALSE(std::filesystem::exists(snapshot));
  form->RunCommand(CmdStop);
  QApplication::processEvents();
  ASSERT_EQ(files->Items().size(), 1u);
  // Stopping adds the finished recording at the top, and Label_count follows each change in the
  // list.
  EXPECT_EQ(files->Items()[0].path, recording) << "a finished recording is put at the top";
  EXPECT_EQ(form->findChild<QLabel*>("Label_count")->text(), "1");
  files->Select(0);
  files->DeleteSelected();
  EXPECT_FALSE(std::filesystem::exists(recording));
  EXPECT_EQ(form->findChild<QLabel*>("Label_count")->text(), "0");
}

TEST(OverlayArrows, StayInsideTheFrame) {
  const std::tuple<PointI, int, int, PointI> cases[] = {
      {{5, 10}, -20, 0, {0, 10}},    // left from x = 5 with step 20
      {{510, 10}, 20, 0, {520, 10}},  // a 120-pixel caption in a 640-pixel frame stops at 520
      {{10, 2}, 0, -20, {10, 0}},
      {{10, 440}, 0, 20, {10, 450}},  // 30 high in 480
  };
  // MoveOverlay keeps x within 0 to 640 - 120 = 520 and y within 0 to 480 - 30 = 450: 510 + 20 =
  // 530 is clamped to 520, and 440 + 20 = 460 to 450.
  for (const auto& [from, dx, dy, to] : cases) EXPECT_EQ(MoveOverlay(from, dx, dy, 640, 480, {120, 30}), to);
}

TEST_F(MainWindow, OverlayPageHandlers) {
  OverlayOptions* page = form->overlayOptions();
  // With no saved record, Edit1 shows the caption taken from the window title.
  EXPECT_EQ(form->findChild<QLineEdit*>("Edit1")->text(), "Orvanta屏幕录像");
  camera->Params.CaptionPos = {5, 10};
  page->Move(true, -20, 0);
  EXPECT_EQ(camera->Params.CaptionPos, (PointI{0, 10}));
  // "确定" with an empty box turns the caption off; with text it is back.
  form->findChild<QLineEdit*>("Edit1")->clear();
  page->ConfirmCaption();
  EXPECT_EQ(camera->FrameTap.CaptionOverlay->Enabled, 0);
  form->findChild<QLineEdit*>("Edit1")->setText("abc");
  page->ConfirmCaption();
  EXPECT_EQ(camera->Params.CaptionText, "abc");
  EXPECT_EQ(camera->FrameTap.CaptionOverlay->Enabled, 1);
  // A font with its colour reaches the controller at once.
  LOGFONTW font = DefaultLogFont();
  font.lfHeight = -36;
  font.lfEscapement = 450;
  page->ApplyFont(true, font, {0, 0, 255});
  EXPECT_EQ(camera->Params.CaptionFont.lfHeight, -36);
  // Only lfHeight and the colour are kept; the 450 in lfEscapement is stored as 0.
  EXPECT_EQ(camera->Params.CaptionFont.lfEscapement, 0) << "angles are reset";
  EXPECT_EQ(camera->Params.CaptionColor, (Rgb8{0, 0, 255}));
  // The stamp switch greys out its controls.
  page->SetTimeOn(false);
  EXPECT_FALSE(camera->Params.TimeOn);
  EXPECT_FALSE(form->findChild<QWidget*>("ComboBox_TimerFormat")->isEnabled());
  EXPECT_FALSE(form->findChild<QWidget*>("SpeedButton_TimerUp")->isEnabled());
  EXPECT_FALSE(form->findChild<QWidget*>("SpeedButton_TimerFont")->isEnabled());
  page->SetTimeOn(true);
  EXPECT_TRUE(form->findChild<QWidget*>("SpeedButton_TimerFont")->isEnabled());
  // Without a graph the arrows do nothing, and a font keeps its colour out.
  camera->Close();
  const PointI before = camera->Params.CaptionPos;
  page->Move(true, 20, 20);
  EXPECT_EQ(camera->Params.CaptionPos, before);
  page->ApplyFont(true, DefaultLogFont(), {1, 2, 3});
  EXPECT_EQ(camera->Params.CaptionColor, (Rgb8{0, 0, 255}));
  EXPECT_EQ(camera->Params.CaptionFont.lfHeight, -20);
}

TEST(FreeSpace, Texts) {
  const std::pair<std::int64_t, const char*> cases[] = {
      {1023, "剩余空间: 1023M"}, {1024, "剩余空间: 1G"}, {1048575, "剩余空间: 1023G"}, {1048576, "剩余空间: 1T"}};
  // The input is in megabytes. Below 1024 it is shown in M, below 1048576 in whole G (1048575 /
  // 1024 rounds down to 1023), and from there on in T.
  for (const auto& [mb, text] : cases) EXPECT_EQ(FreeSpaceText(mb), QString::fromUtf8(text)) << mb;
}

TEST_F(MainWindow, RecordingOptionsLoadAndWrite) {
  // Stored values outside what the controls offer come back corrected.
  camera->Params.BitRateKbps = 100;
  camera->Params.FrameRateIndex = 39;  // "40 FPS"
  camera->Params.SizeIndex = 7;
  form->recordingOptions()->LoadSessionSettingsToControls();
  // A bit rate of 100 lies outside the range offered and comes back as 1335, the same value the
  // default record holds.
  EXPECT_EQ(camera->Params.BitRateKbps, 1335);
  EXPECT_EQ(form->findChild<QLabel*>("Label_profile_BitRate_value")->text(), "1335kbps");
  // Frame rate index 39 is outside the list and comes back as 4, shown as "5 FPS"; the profile
  // combo falls to index 0 while SizeIndex itself keeps 7.
  EXPECT_EQ(camera->Params.FrameRateIndex, 4);
  EXPECT_EQ(form->findChild<QComboBox*>("ComboBox_profile_fps")->currentText(), "5 FPS");
  EXPECT_EQ(form->findChild<QComboBox*>("ComboBox_profile")->currentIndex(), 0);
  EXPECT_EQ(camera->Params.SizeIndex, 7) << "the field keeps its value";
  // The port: typing 9000 updates the local URL; an empty box changes nothing.
  auto* port = form->findChild<QLineEdit*>("Edit_port");
  auto* local = form->findChild<QLineEdit*>("Label_Locahost");
  port->clear();
  QTest::keyClicks(port, "9000");
  // Each typed digit updates the port at once, and the local URL ends with the new port.
  EXPECT_EQ(camera->Params.Port, 9000u);
  EXPECT_TRUE(local->text().startsWith("mms://") && local->text().endsWith(":9000")) << local->text().toStdString();
  QTest::keyClick(port, Qt::Key_A);  // not a digit: refused by the box
  EXPECT_EQ(port->text(), "9000");
  port->selectAll();
  QTest::keyClick(port, Qt::Key_Backspace);
  // Clearing the box leaves the port and the URL at their last values instead of setting a port of
  // zero.
  EXPECT_EQ(camera->Params.Port, 9000u);
  EXPECT_TRUE(local->text().endsWith(":9000"));
  // Bit rate from the scroll bar; the size list.
  form->findChild<QScrollBar*>("ScrollBar_BitRate")->setValue(2000);
  EXPECT_EQ(camera->Params.BitRateKbps, 2000);
  EXPECT_EQ(form->findChild<QLabel*>("Label_profile_BitRate_value")->text(), "2000kbps");
  // A new video folder gets its final separator.
  form->recordingOptions()->ChooseVideoFolder(QString::fromStdString((folder.Path() / "elsewhere").string()));
  // The chosen folder is stored with a final "/" added, and Edit_VideoPath shows the same string.
  EXPECT_EQ(camera->Params.VideoFolder, (folder.Path() / "elsewhere").string() + "/");
  EXPECT_EQ(form->findChild<QLineEdit*>("Edit_VideoPath")->text().toStdString(), camera->Params.VideoFolder);
}

} // namespace
} // namespace orvanta
