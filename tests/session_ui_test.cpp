// The capture session with the user interface's side of it: the live preview panel, the
// clipboard (read back with xclip while the program owns it) and the completion notices.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QImage>
#include <QSignalSpy>
#include <QThread>

#include <future>
#include <thread>

#include "app/SessionBridge.h"
#include "app/VideoPanel.h"
#include "capture/Usbcamera.h"
#include "tests/support/CaptureDoubles.h"
#include "tests/support/Process.h"
#include "tests/support/XWindows.h"

namespace orvanta {
namespace {

using namespace std::chrono_literals;

// Runs the event loop until `done` holds or the time is up.
bool PumpUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout = 10s) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    // Each pass lets the event loop deliver queued events and signals for at most 20 ms and then
    // checks `done` again, so panel updates and signal spies can change while the test waits; a
    // plain sleep would deliver nothing queued for this thread.
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  }
  return true;
}

// The sessions made by Open are locals of each test and hold pointers to `bridge` and `panel`, so
// they are destroyed before these members are.
class SessionWithUi : public ::testing::Test {
protected:
  void SetUp() override {
    // Without an X server the tests skip; main then selects the offscreen platform so that
    // QApplication can still start.
    if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "needs the test display (scripts/test-env.sh)";
    // The pointer goes to a corner outside both the captured area and the panel.
    test::MovePointer(1900, 20);
    // 251 x 218 is not the 2:1 shape of the 200 x 100 region, so the first test can check that
    // scaling keeps the aspect ratio.
    panel.setGeometry(1500, 100, 251, 218);
    panel.show();
    // The stored parameters in the session's folder get an empty caption and TimeOn false, because
    // the colour checks below expect plain screen pixels.
    CDataClass stored(folder.Path() / "0.bin");
    stored.CaptionText = "";
    stored.TimeOn = false;
    stored.SaveParameters();
  }
  // Region mode over (100,600)-(300,700), which is 200 x 100, the area where the tests place their
  // solid windows.
  std::unique_ptr<UsbCamera> Open() {
    auto session = std::make_unique<UsbCamera>(&bridge, &panel, folder.Path(), (folder.Path() / "v").string());
    session->Params.CaptureMode = 1;
    session->Params.RegionRect = {100, 600, 300, 700};
    session->Restart();
    return session;
  }

  test::TempFolder folder;
  SessionBridge bridge;
  VideoPanel panel;
};

TEST_F(SessionWithUi, PreviewPanelShowsTheAreaLiveAndScaled) {
  test::SolidWindow red({100, 600, 300, 700}, 0xFF0000);
  auto session = Open();
  ASSERT_TRUE(PumpUntil([&] { return panel.FramesShown() > 3; }));
  QImage shown = panel.CurrentImage();
  // Worked example: filling 218 pixels of height would need a width of 436, so the width is held
  // to 251 and the height is 251 * 100 / 200 = 125.
  EXPECT_EQ(shown.size(), QSize(200, 100).scaled(panel.size(), Qt::KeepAspectRatio));
  EXPECT_EQ(QColor(shown.pixel(shown.width() / 2, shown.height() / 2)), QColor(255, 0, 0));
  // Live: a change on the screen reaches the panel.
  test::SolidWindow blue({100, 600, 300, 700}, 0x0000FF);
  ASSERT_TRUE(PumpUntil([&] {
    const QImage now = panel.CurrentImage();
    return !now.isNull() && QColor(now.pixel(now.width() / 2, now.height() / 2)) == QColor(0, 0, 255);
  }));
  // Hidden (the window in the notification area): no pictures are made for it.
  panel.hide();
  QCoreApplication::processEvents();
  const int framesBefore = panel.FramesShown();
  std::this_thread::sleep_for(400ms);
  EXPECT_EQ(panel.FramesShown(), framesBefore);
  // After Close the panel holds no picture.
  session->Close();
  EXPECT_TRUE(panel.CurrentImage().isNull());
}

TEST_F(SessionWithUi, CopyReachesTheClipboard) {
  test::SolidWindow red({100, 600, 200, 700}, 0xFF0000);
  test::SolidWindow blue({200, 600, 300, 700}, 0x0000FF);
  auto session = Open();
  // With red on the left half and blue on the right half, the two sampled pixels show whether the
  // copy is mirrored or flipped.
  session->RequestFrameCopy();
  ASSERT_TRUE(PumpUntil([] { return !QGuiApplication::clipboard()->image().isNull(); }));
  // Another program reads it while this one owns the clipboard.
  auto png = std::async(std::launch::async, [] {
    return test::Shell("xclip -selection clipboard -t image/png -o");
  });
  ASSERT_TRUE(PumpUntil([&] { return png.wait_for(0ms) == std::future_status::ready; }));
  const std::string bytes = png.get();
  QImage image;
  ASSERT_TRUE(image.loadFromData(reinterpret_cast<const uchar*>(bytes.data()), static_cast<int>(bytes.size()), "PNG"));
  EXPECT_EQ(image.size(), QSize(200, 100));
  EXPECT_EQ(QColor(image.pixel(50, 10)), QColor(255, 0, 0));   // upright, not mirrored or flipped
  EXPECT_EQ(QColor(image.pixel(150, 90)), QColor(0, 0, 255));
  session->Close();
}

TEST_F(SessionWithUi, SnapshotIsAnnouncedOnTheUserInterfaceThread) {
  auto session = Open();
  QSignalSpy spy(&bridge, &SessionBridge::fileCompleted);
  QThread* uiThread = QThread::currentThread();
  QThread* deliveredOn = nullptr;
  // The lambda records the thread on which the notice actually runs.
  QObject::connect(&bridge, &SessionBridge::fileCompleted, &bridge, [&] { deliveredOn = QThread::currentThread(); });
  session->RequestFrameSnapshot();
  ASSERT_TRUE(PumpUntil([&] { return spy.count() == 1; }));
  EXPECT_EQ(spy.at(0).at(0).toInt(), 1);
  const QString path = spy.at(0).at(1).toString();
  // The snapshot lands in the "v" folder given to the session.
  EXPECT_TRUE(path.startsWith(QString::fromStdString((folder.Path() / "v").string() + "/")));
  EXPECT_TRUE(QFile::exists(path));
  EXPECT_EQ(deliveredOn, uiThread);
  session->Close();
}

} // namespace
} // namespace orvanta

int main(int argc, char** argv) {
  // QApplication must exist before any widget can be built, including the fixture's panel, and it
  // is constructed before InitGoogleTest parses argc and argv.
  if (std::getenv("DISPLAY") == nullptr) qputenv("QT_QPA_PLATFORM", "offscreen");  // the tests then skip
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
