// The region frame and the window picker on the test desktop, driven with real X input
// (xdotool): the frame's shape and handles, a frame moved during a recording, the transparent
// cover kept out of the picture, and picking windows.
#include <gtest/gtest.h>

#include <QAction>
#include <QComboBox>
#include <QApplication>
#include <QLabel>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTest>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <chrono>
#include <functional>
#include <thread>

#include "app/Unit1.h"
#include "capture/Usbcamera.h"
#include "settings/Option.h"
#include "tests/support/Process.h"
#include "tests/support/XWindows.h"

namespace orvanta {
namespace {

constexpr std::uint32_t kLime = 0x00ff00;

// The window's place as the X server has it.
QRect ServerGeometry(WId window) {
  Display* display = XOpenDisplay(nullptr);
  XWindowAttributes attributes{};
  int x = 0, y = 0;
  Window child;
  XGetWindowAttributes(display, window, &attributes);
  XTranslateCoordinates(display, window, DefaultRootWindow(display), 0, 0, &x, &y, &child);
  XCloseDisplay(display);
  return {x, y, attributes.width, attributes.height};
}

std::uint32_t ScreenPixel(int x, int y) {
  Display* display = XOpenDisplay(nullptr);
  XImage* image = XGetImage(display, DefaultRootWindow(display), x, y, 1, 1, AllPlanes, ZPixmap);
  const auto pixel = static_cast<std::uint32_t>(XGetPixel(image, 0, 0)) & 0xffffff;
  XDestroyImage(image);
  XCloseDisplay(display);
  return pixel;
}

bool PumpUntil(const std::function<bool()>& done, int ms = 5000) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    QApplication::processEvents(QEventLoop::AllEvents, 20);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

void Pump(int ms) { QTest::qWait(ms); }

// Real input through XTEST. Relative moves are what raw motion events see.
void Xdotool(const std::string& args) { test::Shell("xdotool " + args); }

void PointAt(int x, int y) { Xdotool("mousemove " + std::to_string(x - 1) + " " + std::to_string(y - 1) + " mousemove_relative 1 1"); }

// Mean colour of every frame of a recording, 0xRRGGBB.
std::vector<std::uint32_t> FrameColours(const std::string& path) {
  const std::string rgb = test::Shell("ffmpeg -v error -i '" + path +
                                      "' -map 0:v -vf scale=1:1:flags=area -pix_fmt rgb24 -fps_mode passthrough -f rawvideo - 2>/dev/null");
  std::vector<std::uint32_t> colours;
  for (std::size_t i = 0; i + 2 < rgb.size(); i += 3) {
    const auto c = [&](std::size_t k) { return static_cast<std::uint32_t>(static_cast<unsigned char>(rgb[i + k])); };
    colours.push_back(c(0) << 16 | c(1) << 8 | c(2));
  }
  return colours;
}

// Each channel within `tolerance` (the encoder rounds colours a little).
bool Near(std::uint32_t a, std::uint32_t b, int tolerance = 40) {
  for (int shift : {16, 8, 0}) {
    if (std::abs(static_cast<int>((a >> shift) & 0xff) - static_cast<int>((b >> shift) & 0xff)) > tolerance) return false;
  }
  return true;
}

std::string Hex(std::uint32_t c) {
  char text[8];
  std::snprintf(text, sizeof text, "%06x", c);
  return text;
}

std::string VideoSize(const std::string& path) {
  return test::Shell("ffprobe -v error -select_streams v:0 -show_entries stream=width,height -of csv=p=0 '" + path + "'");
}

// Saved for a person to look at when ORVANTA_SCREENSHOTS names a folder.
void Screenshot(const std::string& name) {
  if (const char* folder = std::getenv("ORVANTA_SCREENSHOTS")) {
    test::Shell(std::string("import -window root -crop 700x600+0+0 '") + folder + "/" + name + ".png'");
  }
}

class RegionSelection : public ::testing::Test {
protected:
  void SetUp() override {
    if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "needs the test display (scripts/test-env.sh)";
    TheOption = new Option(folder.Path() / "Corvix.ini");
    form = std::make_unique<TForm1>(folder.Path().string() + "/");
    camera = TheOption->Camera.get();
    camera->Params.VideoFolder = (folder.Path() / "videos").string() + "/";
    camera->Params.FrameRateIndex = 9;
  }
  void TearDown() override {
    if (form) form->RequestExit();  // deletes TheOption
    form.reset();
    Xdotool("mousemove 1000 700");
  }
  // As the user chooses in the list.
  void ChooseCaptureType(int index) {
    form->findChild<QComboBox*>("ComboBox_captrueType")->setCurrentIndex(index);
    form->ComboBox_captrueTypeCloseUp(index);
  }
  TForm__spy_rgn* ShowRegionFrame() {
    ChooseCaptureType(1);
    TForm__spy_rgn* frame = form->regionFrame();
    EXPECT_TRUE(frame && PumpUntil([&] { return ServerGeometry(frame->winId()) == frame->geometry(); }));
    Pump(200);  // painted
    return frame;
  }
  std::string Record(int ms) {
    form->DoRecord();
    EXPECT_TRUE(camera->IsRecording());
    const std::string path = camera->OutputPath;
    Pump(ms);
    form->DoStop();
    return path;
  }

  test::TempFolder folder;
  std::unique_ptr<TForm1> form;
  UsbCamera* camera = nullptr;
};

TEST_F(RegionSelection, HollowFrameShowsOnlyLinesOutsideTheRegion) {
  test::SolidWindow backdrop({0, 0, 400, 400}, 0x303030);
  TForm__spy_rgn* frame = ShowRegionFrame();
  ASSERT_TRUE(frame);
  EXPECT_EQ(ServerGeometry(frame->winId()), QRect(40, 40, 280, 280));
  EXPECT_EQ(frame->toolTip(), "(60,60)-(300,300)");
  EXPECT_FALSE(frame->Label_size->isVisible());
  Screenshot("hollow");
  // (x, y, lime?): the two-pixel lines at 58-59 and 300-301, the corner squares, nothing else.
  const struct { int x, y; bool lime; } pixels[] = {
      {57, 150, false}, {58, 150, true},  {59, 150, true},  {60, 150, false}, {150, 150, false}, {299, 150, false},
      {300, 150, true}, {301, 150, true}, {302, 150, false}, {150, 58, true},  {150, 301, true},  {150, 45, false},
      {45, 45, true},   {310, 310, true}, {45, 310, true},   {39, 39, false},  {320, 320, false}};
  for (const auto& p : pixels) {
    EXPECT_EQ(ScreenPixel(p.x, p.y) == kLime, p.lime) << p.x << "," << p.y << " is " << Hex(ScreenPixel(p.x, p.y));
  }
  // The capture type list keeps one frame: hidden by "全屏幕", shown again by "屏幕区域".
  ChooseCaptureType(0);
  EXPECT_FALSE(frame->isVisible());
  EXPECT_EQ(camera->Params.CaptureMode, 0);
  ChooseCaptureType(1);
  EXPECT_EQ(form->regionFrame(), frame);
  EXPECT_TRUE(frame->isVisible());
  EXPECT_EQ(camera->Params.CaptureMode, 1);
  form->RunCommand(CmdToggleRegionFrame);
  EXPECT_FALSE(frame->isVisible());
  form->RunCommand(CmdToggleRegionFrame);
  EXPECT_TRUE(frame->isVisible());
  form->RunCommand(CmdStop);
  EXPECT_FALSE(frame->isVisible()) << "stop hides the frame";
}

TEST_F(RegionSelection, HandlesResizeToEvenSidesAndNotBelowTheMinimum) {
  TForm__spy_rgn* frame = ShowRegionFrame();
  ASSERT_TRUE(frame);
  // The right edge handle where it lies in the top-right corner square: (317, 54) on the screen.
  Xdotool("mousemove 317 54 mousedown 1 mousemove_relative 10 0 mousemove_relative 11 0 mouseup 1");
  ASSERT_TRUE(PumpUntil([&] { return ServerGeometry(frame->winId()).width() == 302; }))
      << "301 pixels become 302: " << ServerGeometry(frame->winId()).width();
  EXPECT_EQ(camera->Params.RegionRect, (RectI{60, 60, 322, 300}));
  EXPECT_EQ(frame->toolTip(), "(60,60)-(322,300)");
  EXPECT_FALSE(frame->Changed) << "the release restarted the capture";
  // The bottom-left corner dragged far right and up: 100 x 100 is the least, a 60-pixel region.
  Xdotool("mousemove 43 317 mousedown 1 mousemove_relative 200 0 mousemove_relative 300 -300 mouseup 1");
  ASSERT_TRUE(PumpUntil([&] { return ServerGeometry(frame->winId()).width() == 100; }));
  EXPECT_EQ(ServerGeometry(frame->winId()), QRect(242, 40, 100, 100));
  EXPECT_EQ(camera->Params.RegionRect, (RectI{262, 60, 322, 120}));
}

TEST_F(RegionSelection, MovingTheFrameDuringARecordingMovesTheCapturedArea) {
  test::SolidWindow red({60, 60, 300, 260}, 0xc00000);
  test::SolidWindow blue({660, 60, 900, 260}, 0x0000c0);
  camera->Params.RegionRect = {100, 100, 260, 220};
  TForm__spy_rgn* frame = ShowRegionFrame();
  ASSERT_TRUE(frame);
  form->DoRecord();
  ASSERT_TRUE(camera->IsRecording());
  const std::string path = camera->OutputPath;
  Pump(1500);
  // The handles do nothing while recording: the bottom-right corner stays.
  Xdotool("mousemove 276 236 mousedown 1 mousemove_relative 30 30 mouseup 1");
  Pump(300);
  EXPECT_EQ(ServerGeometry(frame->winId()), QRect(80, 80, 200, 160));
  // The frame dragged by its top-left corner square: the region follows it onto the blue window.
  Xdotool("mousemove 95 95 mousedown 1 mousemove_relative 300 0 mousemove_relative 300 0 mouseup 1");
  ASSERT_TRUE(PumpUntil([&] { return camera->Params.RegionRect == RectI{700, 100, 860, 220}; }))
      << camera->Params.RegionRect.left;
  EXPECT_TRUE(camera->IsRecording());
  Pump(1500);
  form->DoStop();
  EXPECT_EQ(VideoSize(path), "160,120\n");
  const auto colours = FrameColours(path);
  ASSERT_GE(colours.size(), 20u) << test::Shell("ffprobe -v error -select_streams v:0 -show_entries frame=pts_time -of csv=p=0 '" + path + "' | tr '\\n' ' '");
  EXPECT_TRUE(Near(colours.front(), 0xc00000)) << Hex(colours.front());
  EXPECT_TRUE(Near(colours.back(), 0x0000c0)) << Hex(colours.back());
}

TEST_F(RegionSelection, TransparentCoverShowsItsSizeAndStaysOutOfTheRecording) {
  test::SolidWindow backdrop({0, 0, 400, 400}, 0x303030);
  TForm__spy_rgn* frame = ShowRegionFrame();
  ASSERT_TRUE(frame);
  form->findChild<QRadioButton*>("RadioGroup_spyMode1")->click();
  EXPECT_EQ(TheOption->SpyRgnMode, 1);
  TForm__spy_rgn* cover = form->regionFrame();
  ASSERT_TRUE(cover);
  EXPECT_NE(cover, frame) << "rebuilt in the new style";
  ASSERT_TRUE(PumpUntil([&] { return cover->isVisible() && ScreenPixel(100, 200) == kLime; }));
  Screenshot("transparent");
  EXPECT_EQ(cover->Label_size->text(), "240 x 240");
  // Alpha 80 of 255 for a compositor to blend.
  const std::string opacity = test::Shell("xprop -id " + std::to_string(cover->winId()) + " _NET_WM_WINDOW_OPACITY");
  EXPECT_NE(opacity.find("1347440720"), std::string::npos) << opacity;
  EXPECT_EQ(cover->Label_local->text(), "60 , 60");
  EXPECT_TRUE(cover->Label_size->isVisible());
  EXPECT_EQ(camera->Params.RegionRect, (RectI{60, 60, 300, 300}));
  EXPECT_NE(ScreenPixel(58, 150), kLime) << "nothing outside the region";
  // Recording: the cover steps aside to the outline, so the file shows what lies under it.
  form->DoRecord();
  ASSERT_TRUE(camera->IsRecording());
  const std::string path = camera->OutputPath;
  EXPECT_NE(ScreenPixel(100, 200), kLime) << "aside before the first picture";
  EXPECT_TRUE(PumpUntil([&] { return ScreenPixel(58, 150) == kLime; })) << "drawn as the outline";
  Screenshot("transparent-recording");
  Pump(1000);
  form->DoStop();
  const auto colours = FrameColours(path);
  ASSERT_FALSE(colours.empty());
  for (std::uint32_t c : colours) ASSERT_TRUE(Near(c, 0x303030, 24)) << Hex(c);
  // A snapshot of the preview does not show the cover either, and the cover comes back.
  ChooseCaptureType(1);
  ASSERT_TRUE(PumpUntil([&] { return ScreenPixel(100, 200) == kLime; }));
  QSignalSpy saved(&form->sessionBridge(), &SessionBridge::fileCompleted);
  form->RunCommand(CmdSnapshot);
  ASSERT_TRUE(PumpUntil([&] { return saved.count() == 1; }));
  const auto snapshot = FrameColours(saved.at(0).at(1).toString().toStdString());
  ASSERT_EQ(snapshot.size(), 1u);
  EXPECT_TRUE(Near(snapshot[0], 0x303030, 24)) << Hex(snapshot[0]);
  EXPECT_TRUE(PumpUntil([&] { return ScreenPixel(100, 200) == kLime; }));
}

TEST_F(RegionSelection, TransparentCoverIsTranslucentUnderACompositor) {
  test::SolidWindow backdrop({0, 0, 400, 400}, 0x303030);
  test::Process compositor({"/usr/bin/xcompmgr"}, {}, folder.Path() / "xcompmgr.log");
  TheOption->SpyRgnMode = 1;
  TForm__spy_rgn* cover = ShowRegionFrame();
  ASSERT_TRUE(cover);
  // Alpha 80 of 255 over the backdrop: about (33, 113, 33).
  const auto blended = [] {
    const std::uint32_t c = ScreenPixel(100, 200);
    return ((c >> 8) & 0xff) > 90 && ((c >> 8) & 0xff) < 140 && (c >> 16) < 60;
  };
  EXPECT_TRUE(PumpUntil(blended)) << Hex(ScreenPixel(100, 200));
  Screenshot("transparent-composited");
}

TEST_F(RegionSelection, PickingAWindowCapturesExactlyThatWindow) {
  const struct {
    RectI window;
    QRect highlight;  // the red frame's window: 3 pixels outside, not left of or above the screen
    RectI region;     // odd sides made even; not clipped to the screen
  } cases[] = {
      {{501, 301, 802, 502}, {498, 298, 307, 207}, {501, 301, 801, 501}},
      {{-8, -8, 1288, 1008}, {0, 0, 1291, 1011}, {-8, -8, 1288, 1008}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.window.left);
    test::SolidWindow target(c.window, 0x00a0a0);
    form->ShowMainWindow();
    ChooseCaptureType(2);
    EXPECT_TRUE(form->Picking());
    EXPECT_FALSE(form->HotkeysOn());
    EXPECT_FALSE(form->isVisible());
    EXPECT_EQ(form->regionFrame(), nullptr);
    // F2 records, but not while picking.
    Xdotool("key F2");
    Pump(300);
    EXPECT_FALSE(camera->IsRecording());
    PointAt(600, 400);
    TForm_spy* highlight = form->highlightWindow();
    ASSERT_TRUE(highlight);
    ASSERT_TRUE(PumpUntil([&] { return highlight->isVisible() && ServerGeometry(highlight->winId()) == c.highlight; }))
        << ServerGeometry(highlight->winId()).x() << " " << ServerGeometry(highlight->winId()).width();
    Pump(100);
    if (c.window.left > 0) {
      Screenshot("picker");
      EXPECT_EQ(ScreenPixel(c.window.left - 2, 400), 0xff0000u);
      EXPECT_EQ(ScreenPixel(c.window.left, 400), 0x00a0a0u);
    }
    Xdotool("click 1");
    ASSERT_TRUE(PumpUntil([&] { return !form->Picking(); }));
    EXPECT_EQ(camera->Params.RegionRect, c.region);
    EXPECT_EQ(camera->Params.CaptureWindow, target.Id());
    EXPECT_EQ(camera->Params.CaptureMode, 1);
    EXPECT_EQ(form->highlightWindow(), nullptr);
    ASSERT_TRUE(form->regionFrame());
    EXPECT_EQ(form->regionFrame()->Region(), c.region);
    EXPECT_TRUE(form->isVisible());
    EXPECT_TRUE(form->HotkeysOn());
  }
  // A recording of exactly the window picked last.
  test::SolidWindow target({501, 301, 802, 502}, 0x00a0a0);
  ChooseCaptureType(2);
  PointAt(600, 400);
  Xdotool("click 1");
  ASSERT_TRUE(PumpUntil([&] { return !form->Picking(); }));
  const std::string path = Record(1000);
  EXPECT_EQ(VideoSize(path), "300,200\n");
  const auto colours = FrameColours(path);
  ASSERT_FALSE(colours.empty());
  EXPECT_TRUE(Near(colours.back(), 0x00a0a0, 24)) << Hex(colours.back());
}

TEST_F(RegionSelection, PickerIgnoresTheMainWindowAndTakesTheApplicationsOwnWindow) {
  // A window the manager frames: the pick takes the application's window, not the frame.
  QWidget managed;
  managed.setWindowTitle("managed");
  managed.setGeometry(900, 300, 240, 180);
  managed.show();
  ASSERT_TRUE(PumpUntil([&] { return ServerGeometry(managed.winId()).width() == 240; }));
  Pump(300);
  ChooseCaptureType(2);
  form->ShowMainWindow();  // shown again from the tray while picking
  ASSERT_TRUE(PumpUntil([&] { return ServerGeometry(form->winId()).width() == form->width(); }));
  Pump(300);
  camera->Params.CaptureWindow = 42;
  const QRect main = ServerGeometry(form->winId());
  PointAt(main.x() + 300, main.y() + 360);
  Xdotool("mousedown 1");
  ASSERT_TRUE(PumpUntil([&] { return camera->Params.CaptureWindow == 0; }));
  QAction* record = form->findChild<QAction*>("Action1");
  EXPECT_FALSE(record->isEnabled());
  Xdotool("mouseup 1");
  Pump(300);
  EXPECT_TRUE(form->Picking()) << "a release over the main window picks nothing";
  EXPECT_FALSE(record->isEnabled());
  // Its title bar, drawn by the window manager, is the main window too.
  camera->Params.CaptureWindow = 42;
  PointAt(main.x() + 100, main.y() - 6);
  Xdotool("mousedown 1 mouseup 1");
  ASSERT_TRUE(PumpUntil([&] { return camera->Params.CaptureWindow == 0; }));
  Pump(300);
  EXPECT_TRUE(form->Picking());
  const QRect client = ServerGeometry(managed.winId());
  PointAt(client.x() + 100, client.y() + 100);
  Xdotool("click 3");
  ASSERT_TRUE(PumpUntil([&] { return !form->Picking(); }));
  EXPECT_TRUE(record->isEnabled());
  EXPECT_EQ(camera->Params.CaptureWindow, managed.winId());
  EXPECT_EQ(camera->Params.RegionRect, (RectI{client.x(), client.y(), client.x() + 240, client.y() + 180}));
}

} // namespace
} // namespace orvanta
