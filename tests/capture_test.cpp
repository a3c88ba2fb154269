// The capture engine against the real X server of the test display: screen source, pipeline,
// frame tap and capture session.
#include <gtest/gtest.h>

#include <turbojpeg.h>

#include <cstring>
#include <fstream>

#include "capture/FrameTap.h"
#include "capture/Snapshots.h"
#include "capture/Usbcamera.h"
#include "platform/ScreenGrabber.h"
#include "settings/AppError.h"
#include "tests/support/CaptureDoubles.h"
#include "tests/support/Process.h"
#include "tests/support/XWindows.h"

namespace orvanta {
namespace {

using namespace std::chrono_literals;
using test::Bgr;
using test::PixelAt;
using test::SolidWindow;
using test::WaitUntil;

// Colours are packed as 0xRRGGBB; the region test unpacks them with shifts into the red, green and
// blue values that PixelAt results are compared against.
constexpr std::uint32_t kRed = 0xFF0000, kBlue = 0x0000FF, kWhite = 0xFFFFFF;

// Fixture for every test that needs the X display: without DISPLAY it skips the test, otherwise it
// parks the pointer so no test picks up the cursor by accident.
class OnDisplay : public ::testing::Test {
protected:
  void SetUp() override {
    if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "needs the test display (scripts/test-env.sh)";
    test::MovePointer(1900, 20);  // out of every area the tests look at
  }
};

// ---------------------------------------------------------------- screen grabber

class Grabber : public OnDisplay {};

// Shows that a full-screen grab is stored bottom-up with BGR byte order and that a window's right
// and bottom edges are exclusive.
TEST_F(Grabber, FullScreenIsScreenSizedWithTheBottomRowFirst) {
  SolidWindow red({100, 200, 300, 260}, kRed);
  auto grabber = platform::OpenScreenGrabber();
  ASSERT_TRUE(grabber);
  const auto screen = grabber->Screen();
  EXPECT_EQ(screen.width, 1920);
  EXPECT_EQ(screen.height, 1080);
  // Rgb24RowBytes(1920) is 5760, already a multiple of four, so this is the 5760-byte stride used
  // for every row read below.
  std::vector<std::uint8_t> frame(static_cast<std::size_t>(Rgb24RowBytes(1920)) * 1080);
  ASSERT_TRUE(grabber->Grab({0, 0, 1920, 1080}, false, frame.data()));
  // Picture row 230 is memory row 1080 - 1 - 230.
  const std::uint8_t* memoryRow = frame.data() + static_cast<std::size_t>(1080 - 1 - 230) * 5760;
  // Bytes are in BGR order: offset 0 of pixel 150 is blue (0) and offset 2 is red (255), inside
  // the red window that spans x 100..299 and y 200..259.
  EXPECT_EQ(memoryRow[3 * 150 + 0], 0);
  EXPECT_EQ(memoryRow[3 * 150 + 2], 255);
  // PixelAt takes picture coordinates and the frame height, so it does the bottom-up row mapping
  // itself; these four probes sit on each side of the window's left and right edges.
  EXPECT_TRUE(PixelAt(frame.data(), 1080, 5760, 100, 200).Near(255, 0, 0, 0));
  EXPECT_TRUE(PixelAt(frame.data(), 1080, 5760, 299, 259).Near(255, 0, 0, 0));
  EXPECT_FALSE(PixelAt(frame.data(), 1080, 5760, 300, 259).Near(255, 0, 0, 0));
  EXPECT_FALSE(PixelAt(frame.data(), 1080, 5760, 99, 200).Near(255, 0, 0, 0));
}

// Each case grabs an area and checks picture-relative pixels; areas that leave the 1920 x 1080
// screen must come back black where nothing was grabbed.
TEST_F(Grabber, RegionsInsideAndOffTheScreen) {
  SolidWindow red({1800, 1000, 1920, 1080}, kRed);
  SolidWindow blue({400, 300, 501, 351}, kBlue);
  auto grabber = platform::OpenScreenGrabber();
  ASSERT_TRUE(grabber);
  struct Case {
    const char* name;
    RectI area;
    std::vector<std::tuple<int, int, std::uint32_t>> expected;  // picture x, y, colour
  };
  // In the partly off-screen case the area starts at 1850, 1040, so picture x 70 is screen x 1920
  // and picture y 40 is screen y 1080, the first places past the screen edge.
  const Case cases[] = {
      {"InsideOddWidth", {400, 300, 501, 351}, {{0, 0, kBlue}, {100, 50, kBlue}}},
      {"PartlyOffScreenIsBlackBeyond", {1850, 1040, 2050, 1140},
       {{0, 0, kRed}, {69, 39, kRed}, {70, 0, 0}, {0, 40, 0}, {199, 99, 0}}},
      {"EntirelyOffScreen", {3000, 3000, 3100, 3050}, {{0, 0, 0}, {99, 49, 0}}},
      {"LeftOfTheScreen", {-50, 300, 50, 320}, {{0, 0, 0}, {49, 19, 0}}},
  };
  for (const Case& c : cases) {
    // Width and height come from exclusive right and bottom edges, so the odd-width case is 101
    // pixels wide and its rows carry padding.
    const int w = c.area.right - c.area.left, h = c.area.bottom - c.area.top;
    const int rowBytes = Rgb24RowBytes(w);
    // Prefilling with 0x77 proves that black beyond the screen is written by Grab and not left
    // over from the buffer.
    std::vector<std::uint8_t> frame(static_cast<std::size_t>(rowBytes) * h, 0x77);
    ASSERT_TRUE(grabber->Grab(c.area, false, frame.data())) << c.name;
    for (const auto& [x, y, rgb] : c.expected) {
      EXPECT_TRUE(PixelAt(frame.data(), h, rowBytes, x, y).Near(rgb >> 16, (rgb >> 8) & 0xFF, rgb & 0xFF, 0))
          << c.name << " at " << x << "," << y;
    }
  }
}

// WindowRect answers the rectangle of a live window and an empty optional once the window is
// destroyed, or for id 0.
TEST_F(Grabber, WindowRectAndAVanishedWindow) {
  auto grabber = platform::OpenScreenGrabber();
  std::uint64_t id = 0;
  {
    SolidWindow blue({410, 320, 530, 400}, kBlue);
    id = blue.Id();
    EXPECT_EQ(grabber->WindowRect(id), (RectI{410, 320, 530, 400}));
  }
  EXPECT_FALSE(grabber->WindowRect(id));
  EXPECT_FALSE(grabber->WindowRect(0));
}

// The pointer is moved into the white window; a grab without the cursor must be pure white and one
// with it must show more than ten other pixels.
TEST_F(Grabber, PointerIsDrawnWhenAsked) {
  SolidWindow white({600, 600, 700, 700}, kWhite);
  test::MovePointer(650, 650);
  auto grabber = platform::OpenScreenGrabber();
  const RectI area{600, 600, 700, 700};
  const int rowBytes = Rgb24RowBytes(100);
  // Counts the pixels of the 100 x 100 grab that are not white.
  const auto notWhite = [&](bool withCursor) {
    std::vector<std::uint8_t> frame(static_cast<std::size_t>(rowBytes) * 100);
    EXPECT_TRUE(grabber->Grab(area, withCursor, frame.data()));
    int count = 0;
    for (int y = 0; y < 100; ++y) {
      for (int x = 0; x < 100; ++x) count += !PixelAt(frame.data(), 100, rowBytes, x, y).Near(255, 255, 255, 0);
    }
    return count;
  };
  EXPECT_EQ(notWhite(false), 0);
  EXPECT_GT(notWhite(true), 10);
}

// ---------------------------------------------------------------- frame tap

TEST(Orientation, FlipAndMirrorInPlace) {
  // Orientation 1 flips rows top to bottom, 2 mirrors the pixels within each row, and any other
  // value must leave the frame as it is.
  struct Case {
    const char* name;
    int orientation, width, height;
  };
  // MirrorPaddedRows uses width 1366, whose 4098 bytes of pixels are padded to a 4100-byte row, so
  // mirroring must not move the two padding bytes.
  const Case cases[] = {{"FlipOddHeight", 1, 4, 5},      {"FlipEvenHeight", 1, 3, 4}, {"MirrorPaddedRows", 2, 1366, 3},
                        {"MirrorOddWidth", 2, 5, 2},     {"Unknown3", 3, 4, 3},       {"Negative", -1, 4, 3}};
  for (const Case& c : cases) {
    const int rowBytes = Rgb24RowBytes(c.width);
    std::vector<std::uint8_t> frame(static_cast<std::size_t>(rowBytes) * c.height);
    // Every pixel names its place; padding bytes are 0xEE.
    for (int y = 0; y < c.height; ++y) {
      for (int i = 0; i < rowBytes; ++i) {
        // Bytes past width * 3 belong to no pixel and are marked as padding.
        const int x = i / 3;
        frame[static_cast<std::size_t>(y) * rowBytes + i] =
            x < c.width ? static_cast<std::uint8_t>((x * 7 + y * 31 + i % 3) & 0xFF) : 0xEE;
      }
    }
    // The untouched copy gives the expected source of every byte after the in-place transform.
    const auto original = frame;
    // ApplyOrientation is given only one row of scratch space.
    std::vector<std::uint8_t> scratch(rowBytes);
    ApplyOrientation(c.orientation, frame.data(), c.width, c.height, rowBytes, scratch.data());
    for (int y = 0; y < c.height; ++y) {
      for (int i = 0; i < rowBytes; ++i) {
        const int x = i / 3;
        int fromY = y, fromI = i;
        // Mirroring maps pixel x to width - 1 - x but keeps its channel order and leaves padding
        // in place; for width 5, byte 0 must come from byte 12.
        if (x < c.width && c.orientation == 2) fromI = 3 * (c.width - 1 - x) + i % 3;
        // Flipping maps row y to height - 1 - y; with an odd height the middle row stays put.
        if (c.orientation == 1) fromY = c.height - 1 - y;
        ASSERT_EQ(frame[static_cast<std::size_t>(y) * rowBytes + i], original[static_cast<std::size_t>(fromY) * rowBytes + fromI])
            << c.name << " row " << y << " byte " << i;
      }
    }
  }
}

// BufferCB refuses a null buffer with E_POINTER; QueryInterface answers the callback interface and
// IUnknown with the tap itself and rejects any other ID, here a format GUID.
TEST(FrameTapCallback, RefusesANullBufferAndAnswersItsInterfaces) {
  std::mutex lock;
  CSampleGrabberCB tap(lock, std::filesystem::temp_directory_path());
  EXPECT_EQ(tap.BufferCB(0, nullptr, 100), E_POINTER);
  void* out = nullptr;
  EXPECT_EQ(tap.QueryInterface(IID_ISampleGrabberCB, &out), S_OK);
  EXPECT_EQ(out, static_cast<ISampleGrabberCB*>(&tap));
  EXPECT_EQ(tap.QueryInterface(IID_IUnknown, &out), S_OK);
  EXPECT_EQ(tap.QueryInterface(FORMAT_VideoInfo, &out), E_NOINTERFACE);
  // AddRef and Release return the count after their change, so the pair steps up to 2 and back to
  // 1.
  EXPECT_EQ(tap.AddRef(), 2u);
  EXPECT_EQ(tap.Release(), 1u);
}

// Saving twice in the same second must add a _2 suffix instead of overwriting, and a folder that
// does not exist yields an empty name.
TEST(SnapshotNames, SameSecondNeverReplacesAnEarlierFile) {
  test::TempFolder folder;
  std::tm t{};
  // tm_year counts years after 1900 and tm_mon is zero-based, which is why the file name shows
  // 1900 + 112 and month 3 + 1.
  t.tm_year = 112;
  t.tm_mon = 3;
  t.tm_mday = 1;
  t.tm_hour = 7;
  t.tm_min = 8;
  t.tm_sec = 9;
  // The trailing slash matters: the expected paths are the folder followed directly by the file
  // name.
  const std::string dir = folder.Path().string() + "/";
  EXPECT_EQ(SaveTimeNamedFile(dir, t, ".jpg", "first"), dir + "20120401 070809.jpg");
  EXPECT_EQ(SaveTimeNamedFile(dir, t, ".jpg", "second"), dir + "20120401 070809_2.jpg");
  // The first file still holds its own content after the second save.
  EXPECT_EQ(test::ReadText(dir + "20120401 070809.jpg"), "first");
  EXPECT_EQ(SaveTimeNamedFile(dir + "missing/", t, ".jpg", "x"), "");
}

// ---------------------------------------------------------------- pipeline

// A sink that keeps the first pixel and time of every frame, optionally slowly.
class SinkFilter : public BaseFilter {
public:
  // The sink has a single input pin, registered at construction.
  SinkFilter() : pin_(this) { AddPin(&pin_); }
  struct Seen {
    Bgr pixel;
    std::int64_t time;
  };
  // Returns a copy under the lock, so the test thread can read while the streaming thread appends.
  std::vector<Seen> Frames() {
    std::lock_guard lock(mutex_);
    return seen_;
  }
  // True while Receive runs, so a test can tell whether the streaming thread is still inside the
  // sink.
  std::atomic<bool> inside{false};
  // Time Receive sleeps after recording a frame.
  std::chrono::milliseconds delay{0};

private:
  struct InPin : Pin {
    explicit InPin(SinkFilter* owner) : Pin(owner, "In", PinDirection::Input), sink(owner) {}
    // Only RGB24 is accepted, so RenderStream must negotiate that subtype with the source.
    bool Accepts(const MediaType& type) override { return type.subtype == MEDIASUBTYPE_RGB24; }
    HRESULT Receive(MediaSample& sample) override {
      sink->inside = true;
      MediaType type;
      ConnectionMediaType(type);
      // The height comes from the connection type; dividing the sample length by it gives the row
      // stride, for example 232 * 33 / 33 = 232.
      const int h = type.video.bmiHeader.biHeight;
      const Bgr pixel = PixelAt(sample.data, h, static_cast<int>(sample.length / h), 0, 0);
      {
        std::lock_guard lock(sink->mutex_);
        sink->seen_.push_back({pixel, sample.time});
      }
      // The sleep is outside the lock, so Frames() is not blocked while a slow frame is held.
      std::this_thread::sleep_for(sink->delay);
      sink->inside = false;
      return S_OK;
    }
    SinkFilter* sink;
  } pin_;
  // Guards seen_ between the streaming thread and the test thread.
  std::mutex mutex_;
  std::vector<Seen> seen_;
};

class Pipeline : public OnDisplay {};

// Pin lookup ignores case and answers null for an unknown name; the graph refuses a second filter
// with a name it already holds, and a grabber limited to audio cannot take the source's video.
TEST_F(Pipeline, PinsAreFoundByNameWithoutRegardToCase) {
  CSampleGrabber grabber;
  // The test owns the source through the unique_ptr and removes it from the graph explicitly
  // before the end.
  std::unique_ptr<CScreenSource> source(mygetFilter(0, kScreenSourceInterface));
  ASSERT_TRUE(source);
  EXPECT_EQ(FindPinByName(source.get(), "out"), source->Pins()[0]);
  EXPECT_EQ(FindPinByName(&grabber, "INPUT")->Direction(), PinDirection::Input);
  EXPECT_EQ(FindPinByName(&grabber, "output")->Direction(), PinDirection::Output);
  EXPECT_EQ(FindPinByName(&grabber, "Video Input 01"), nullptr);
  // Any interface value other than kScreenSourceInterface yields no filter.
  EXPECT_EQ(mygetFilter(0, 1), nullptr);  // not the source's interface

  FilterGraph graph;
  EXPECT_EQ(graph.AddFilter(source.get(), "Cap"), S_OK);
  EXPECT_EQ(graph.AddFilter(&grabber, "Cap"), VFW_E_DUPLICATE_NAME);
  EXPECT_EQ(graph.AddFilter(&grabber, "Grabber"), S_OK);
  EXPECT_EQ(graph.FindFilterByName("Grabber"), &grabber);
  MediaType audio;
  audio.majortype = MEDIATYPE_Audio;
  // Restricting the grabber to audio makes the following Connect fail with VFW_E_CANNOT_CONNECT.
  grabber.SetMediaType(audio);
  EXPECT_EQ(graph.Connect(FindPinByName(source.get(), "Out"), FindPinByName(&grabber, "Input")), VFW_E_CANNOT_CONNECT);
  graph.RemoveFilter(&grabber);
  graph.RemoveFilter(source.get());
}

// A running source delivers frames of the chosen area, follows a changed area without a rebuild,
// delivers nothing while paused and keeps its times increasing without counting the pause.
TEST_F(Pipeline, SourceStreamsPacedFramesAndFollowsTheArea) {
  SolidWindow red({100, 400, 200, 450}, kRed);
  SolidWindow blue({300, 400, 400, 450}, kBlue);
  std::unique_ptr<CScreenSource> source(mygetFilter(0, kScreenSourceInterface));
  mySetParam_init(source.get());
  // The arguments after the filter are a mode, a rectangle and a window id; mode 1 captures the
  // rectangle, whose top-left pixel lies in the red window.
  mySetParam(source.get(), 1, 100, 400, 200, 450, 0);
  source->SetFrameRate(25);
  SinkFilter sink;
  FilterGraph graph;
  graph.AddFilter(source.get(), "Cap");
  graph.AddFilter(&sink, "Sink");
  ASSERT_EQ(graph.RenderStream(source.get(), nullptr, &sink), S_OK);
  ASSERT_EQ(graph.Run(), S_OK);
  ASSERT_TRUE(WaitUntil([&] { return sink.Frames().size() >= 5; }));
  EXPECT_TRUE(sink.Frames().back().pixel.Near(255, 0, 0, 0));
  // Moved while running: the frames follow without a rebuild.
  mySetParam(source.get(), 1, 300, 400, 400, 450, 0);
  const std::size_t before = sink.Frames().size();
  ASSERT_TRUE(WaitUntil([&] { return sink.Frames().size() >= before + 3; }));
  EXPECT_TRUE(sink.Frames().back().pixel.Near(0, 0, 255, 0));
  // Paused: no frames; resumed: times go on without the paused gap.
  graph.Pause();
  // The first sleep lets a frame already in flight arrive before the count is taken.
  std::this_thread::sleep_for(100ms);
  const auto atPause = sink.Frames();
  std::this_thread::sleep_for(600ms);
  EXPECT_EQ(sink.Frames().size(), atPause.size());
  graph.Run();
  ASSERT_TRUE(WaitUntil([&] { return sink.Frames().size() >= atPause.size() + 2; }));
  const auto frames = sink.Frames();
  for (std::size_t i = 1; i < frames.size(); ++i) EXPECT_GT(frames[i].time, frames[i - 1].time);
  // Times are in 100 ns units; at 25 frames a second one frame is 400,000, so a gap under
  // 3,000,000 shows the 0.7 s pause was left out.
  EXPECT_LT(frames[atPause.size()].time - atPause.back().time, 3'000'000);  // < 0.3 s, though 0.7 s passed
  graph.Stop();
  graph.RemoveFilter(&sink);
  graph.RemoveFilter(source.get());
}

// In mode 2 the rectangle passed is ignored: the picked window sets the frame size and its
// position is tracked as it moves.
TEST_F(Pipeline, PickedWindowIsCapturedAtItsSizeAndFollowed) {
  SolidWindow blue({700, 400, 777, 433}, kBlue);
  std::unique_ptr<CScreenSource> source(mygetFilter(0, kScreenSourceInterface));
  mySetParam(source.get(), 2, 0, 0, 10, 10, blue.Id());
  SinkFilter sink;
  FilterGraph graph;
  graph.AddFilter(source.get(), "Cap");
  graph.AddFilter(&sink, "Sink");
  ASSERT_EQ(graph.RenderStream(source.get(), nullptr, &sink), S_OK);
  MediaType type;
  ASSERT_EQ(source->Pins()[0]->ConnectionMediaType(type), S_OK);
  EXPECT_EQ(type.video.bmiHeader.biWidth, 77);
  EXPECT_EQ(type.video.bmiHeader.biHeight, 33);  // positive: bottom-up rows
  // 77 pixels need 231 bytes, padded to 232, so the image is 232 * 33 bytes.
  EXPECT_EQ(type.video.bmiHeader.biSizeImage, 232u * 33);
  ASSERT_EQ(graph.Run(), S_OK);
  ASSERT_TRUE(WaitUntil([&] { return sink.Frames().size() >= 2; }));
  EXPECT_TRUE(sink.Frames().back().pixel.Near(0, 0, 255, 0));
  // The window moves over red: the capture goes with it.
  SolidWindow red({1000, 700, 1077, 733}, kRed);
  blue.Move(1000, 700);
  const std::size_t before = sink.Frames().size();
  ASSERT_TRUE(WaitUntil([&] { return sink.Frames().size() >= before + 3; }));
  EXPECT_TRUE(sink.Frames().back().pixel.Near(0, 0, 255, 0));
  graph.Stop();
  graph.RemoveFilter(&sink);
  graph.RemoveFilter(source.get());
}

// Stop must wait for the streaming thread to leave Receive, and no frame may arrive afterwards.
TEST_F(Pipeline, StopReturnsOnlyWhenTheStreamingThreadHasLeft) {
  std::unique_ptr<CScreenSource> source(mygetFilter(0, kScreenSourceInterface));
  mySetParam(source.get(), 1, 0, 0, 64, 64, 0);
  source->SetFrameRate(50);
  SinkFilter sink;
  // 150 ms per frame is much longer than the 20 ms frame interval at 50 frames a second, so the
  // streaming thread is nearly always inside Receive when Stop is called.
  sink.delay = 150ms;
  FilterGraph graph;
  graph.AddFilter(source.get(), "Cap");
  graph.AddFilter(&sink, "Sink");
  ASSERT_EQ(graph.RenderStream(source.get(), nullptr, &sink), S_OK);
  ASSERT_EQ(graph.Run(), S_OK);
  ASSERT_TRUE(WaitUntil([&] { return sink.inside.load(); }));
  graph.Stop();
  // Stop already returned, so the thread must have left Receive.
  EXPECT_FALSE(sink.inside.load());
  const auto count = sink.Frames().size();
  std::this_thread::sleep_for(200ms);
  EXPECT_EQ(sink.Frames().size(), count);
  graph.RemoveFilter(&sink);
  graph.RemoveFilter(source.get());
}

// ---------------------------------------------------------------- capture session

// A grabber that cannot deliver any picture, as when the display is gone.
class BrokenGrabber : public platform::ScreenGrabber {
public:
  // Reports a fixed 640 x 480 screen, knows no windows and fails every grab, so a graph can be
  // built with it but frames never come.
  platform::ScreenSize Screen() override { return {640, 480}; }
  std::optional<RectI> WindowRect(std::uint64_t) override { return std::nullopt; }
  bool Grab(const RectI&, bool, std::uint8_t*) override { return false; }
};

class FaultyFactory : public FilterFactory {
public:
  // Each fault makes one factory step fail; SourceCannotRun still returns a source, built on
  // BrokenGrabber, so the failure only shows when the graph runs.
  enum class Fault { None, NoScreenSource, NoRenderer, SourceCannotRun };
  Fault fault = Fault::None;
  std::unique_ptr<CScreenSource> CreateScreenSource() override {
    if (fault == Fault::NoScreenSource) return nullptr;
    if (fault == Fault::SourceCannotRun) return std::make_unique<CScreenSource>(std::make_unique<BrokenGrabber>());
    // Without a fault the base factory builds the real filter.
    return FilterFactory::CreateScreenSource();
  }
  std::unique_ptr<CVideoRenderer> CreateVideoRenderer() override {
    if (fault == Fault::NoRenderer) return nullptr;
    return FilterFactory::CreateVideoRenderer();
  }
};

class Session : public OnDisplay {
protected:
  // With a setup callback, the parameters in 0.bin are loaded, pointed at the test's video folder,
  // changed by the callback and saved before the session is constructed on the same folder.
  std::unique_ptr<UsbCamera> Open(platform::FrameView* preview, std::function<void(CDataClass&)> setup = {}) {
    if (setup) {
      CDataClass stored(folder.Path() / "0.bin");
      stored.LoadParameters();
      stored.VideoFolder = videos();
      setup(stored);
      stored.SaveParameters();
    }
    // The factory is shared, so a test can change its fault while the session keeps using it.
    return std::make_unique<UsbCamera>(&owner, preview, folder.Path(), videos(), factory);
  }
  // Ends with a slash, matching the VideoFolder the session reports.
  std::string videos() const { return (folder.Path() / "videos").string() + "/"; }
  static CaptureArea Region(const RectI& r) { return {1, r, 0}; }

  test::TempFolder folder;
  test::RecordingOwner owner;
  test::CollectingView view;
  std::shared_ptr<FaultyFactory> factory = std::make_shared<FaultyFactory>();
};

// Walks a session through previewing, closing and reopening; the stored capture mode and caption
// are not kept, and the session shows its default caption instead.
TEST_F(Session, PreviewStatesAndTransitions) {
  SolidWindow red({100, 500, 180, 560}, kRed);
  auto session = Open(&view, [](CDataClass& p) {
    p.CaptureMode = 1;  // not stored: every session starts on the full screen
    p.CaptionText = "noset";
  });
  EXPECT_EQ(session->GetState(), CaptureState::Previewing);
  EXPECT_EQ(session->Params.CaptureMode, 0);
  EXPECT_EQ(session->Params.CaptionText, "Orvanta屏幕录像");
  EXPECT_EQ(session->Params.VideoFolder, videos());
  EXPECT_FALSE(std::filesystem::exists(videos()));  // not created before it is needed
  ASSERT_TRUE(WaitUntil([&] { return view.Frames() > 2; }));
  EXPECT_EQ(view.Last().width, 1920);
  EXPECT_FALSE(session->IsClosed());

  // Mode 2 is asked for without a picked window; after the update the session reports mode 1 with
  // RegionRect.
  session->Params.CaptureMode = 2;
  session->Params.RegionRect = {100, 500, 180, 560};
  EXPECT_TRUE(session->UpdateCaptureArea());
  EXPECT_EQ(session->Params.CaptureMode, 1);

  // In the preview, pausing leaves the state at Previewing.
  session->TogglePause();
  EXPECT_EQ(session->GetState(), CaptureState::Previewing);

  session->Close();
  EXPECT_EQ(session->GetState(), CaptureState::Closed);
  EXPECT_TRUE(session->IsClosed());
  EXPECT_TRUE(view.Cleared());
  // Once closed, neither a restart nor an area update is accepted.
  EXPECT_FALSE(session->Restart());
  EXPECT_FALSE(session->UpdateCaptureArea());

  // Stop on a closed session builds the preview again and returns S_OK.
  EXPECT_EQ(session->Stop(), S_OK);
  EXPECT_EQ(session->GetState(), CaptureState::Previewing);
  EXPECT_FALSE(session->IsClosed());
  // The region is now the capture area: a restart rebuilds with its size.
  session->Params.CaptureMode = 1;
  EXPECT_TRUE(session->Restart());
  EXPECT_EQ(session->GetState(), CaptureState::Previewing);
  const int before = view.Frames();
  // The region is 80 x 60, so the wait is for frames of width 80; pixel 40, 30 is the middle of
  // the red window.
  ASSERT_TRUE(WaitUntil([&] { return view.Frames() > before + 2 && view.Last().width == 80; }));
  EXPECT_TRUE(PixelAt(view.Last(), 40, 30).Near(255, 0, 0, 0));
  // Releasing a preview announces no file.
  session->Close();
  EXPECT_TRUE(owner.Files().empty());
  EXPECT_TRUE(owner.Messages().empty());
}

// Each failing build step leaves the session Closed and reports through the owner the message of
// its case, with NoScreenSource reporting nothing.
TEST_F(Session, FailedBuildStepsReportTheirMessage) {
  struct Case {
    FaultyFactory::Fault fault;
    bool withWindow;
    std::vector<std::pair<std::string, std::string>> messages;
  };
  const Case cases[] = {
      {FaultyFactory::Fault::NoScreenSource, true, {}},
      {FaultyFactory::Fault::NoRenderer, true, {{"notice", "Cannot create RenderStream"}}},
      {FaultyFactory::Fault::None, false, {{"box", "Could not get video window interface"}}},
      {FaultyFactory::Fault::SourceCannotRun, true, {{"box", "Could not run graph"}}},
  };
  for (const Case& c : cases) {
    test::RecordingOwner recorder;
    auto faulty = std::make_shared<FaultyFactory>();
    faulty->fault = c.fault;
    // A null view stands for a missing preview window, which gives the video window message.
    UsbCamera session(&recorder, c.withWindow ? &view : nullptr, folder.Path(), videos(), faulty);
    EXPECT_EQ(session.GetState(), CaptureState::Closed);
    std::vector<std::pair<std::string, std::string>> seen;
    for (const auto& m : recorder.Messages()) seen.emplace_back(m.kind, m.text);
    EXPECT_EQ(seen, c.messages);
    EXPECT_FALSE(session.UpdateCaptureArea());
    if (c.withWindow) {
      // Once the fault is gone, the next stop brings the preview back.
      faulty->fault = FaultyFactory::Fault::None;
      EXPECT_EQ(session.Stop(), S_OK);
      EXPECT_EQ(session.GetState(), CaptureState::Previewing);
    }
    session.Close();
  }
}

// With orientation 2 the frame is mirrored, so blue (right on screen) turns up on the left, but
// the caption must be drawn after the mirroring so it reads normally.
TEST_F(Session, FrameSnapshotShowsTheMirroredPictureWithAnUprightCaption) {
  SolidWindow red({200, 300, 300, 400}, kRed);
  SolidWindow blue({300, 300, 400, 400}, kBlue);
  auto session = Open(&view, [](CDataClass& p) {
    p.Orientation = 2;
    p.CaptionText = "F";
    p.CaptionColor = {0, 255, 0};
    // A negative LOGFONT height asks for the character height, here 40 pixels.
    p.CaptionFont.lfHeight = -40;
    p.TimeOn = false;
  });
  session->Params.CaptureMode = 1;
  session->Params.RegionRect = {200, 300, 400, 400};
  ASSERT_TRUE(session->Restart());
  session->RequestFrameSnapshot();
  ASSERT_TRUE(WaitUntil([&] { return !owner.Files().empty(); }));
  const auto file = owner.Files().front();
  EXPECT_EQ(file.kind, CompletedKind::Snapshot);
  // rfind from position 0 is a prefix test: the snapshot lands in the video folder.
  EXPECT_EQ(file.path.rfind(videos(), 0), 0u) << file.path;
  EXPECT_TRUE(file.path.ends_with(".jpg"));

  const std::string jpeg = test::ReadText(file.path);
  // TurboJPEG handles are released by tjDestroy when the unique_ptr goes.
  std::unique_ptr<void, decltype(&tjDestroy)> decoder(tjInitDecompress(), tjDestroy);
  int width = 0, height = 0, subsampling = 0, colours = 0;
  ASSERT_EQ(tjDecompressHeader3(decoder.get(), reinterpret_cast<const unsigned char*>(jpeg.data()), jpeg.size(), &width,
                                &height, &subsampling, &colours), 0);
  EXPECT_EQ(width, 200);  // the captured area, not an output size
  EXPECT_EQ(height, 100);
  std::vector<std::uint8_t> rgb(static_cast<std::size_t>(width) * height * 3);
  // Pitch 0 tells TurboJPEG to use width * 3, so rows are packed top-down.
  ASSERT_EQ(tjDecompress2(decoder.get(), reinterpret_cast<const unsigned char*>(jpeg.data()), jpeg.size(), rgb.data(),
                          width, 0, height, TJPF_RGB, 0), 0);
  // Reads a decoded RGB pixel and returns it as Bgr for comparison.
  const auto at = [&](int x, int y) {
    const std::uint8_t* p = &rgb[(static_cast<std::size_t>(y) * width + x) * 3];
    return Bgr{p[2], p[1], p[0]};
  };
  EXPECT_TRUE(at(60, 80).Near(0, 0, 255)) << "mirrored: blue on the left";
  EXPECT_TRUE(at(150, 80).Near(255, 0, 0)) << "mirrored: red on the right";
  // The caption's "F" reads upright: its stem on the left, its arms to the right.
  RectI box{width, height, -1, -1};
  for (int y = 0; y < 60; ++y) {
    for (int x = 0; x < 80; ++x) {
      if (!at(x, y).Near(0, 255, 0, 90)) continue;
      box = {std::min(box.left, x), std::min(box.top, y), std::max(box.right, x), std::max(box.bottom, y)};
    }
  }
  ASSERT_GE(box.right, 0) << "no caption ink";
  EXPECT_GE(box.left, 8);
  EXPECT_LE(box.left, 16);
  // An F has ink at its bottom left (the stem) but none at its bottom right, while its top arm
  // reaches the right edge; a mirrored caption would fail these.
  EXPECT_TRUE(at(box.left + 1, box.bottom - 1).Near(0, 255, 0, 90)) << "stem at the bottom left";
  EXPECT_FALSE(at(box.right - 1, box.bottom - 1).Near(0, 255, 0, 90)) << "nothing at the bottom right";
  EXPECT_TRUE(at(box.right - 1, box.top + 1).Near(0, 255, 0, 90)) << "top arm reaches right";
  session->Close();
}

// A frame copy writes the frame without caption or stamp to capture.bmp in the session folder and
// hands it to the owner as a clip.
TEST_F(Session, CaptureBitmapIsTheFrameAsItIs) {
  SolidWindow red({500, 500, 700, 600}, kRed);
  auto session = Open(&view, [](CDataClass& p) {
    p.CaptionText = "";
    p.TimeOn = false;
  });
  session->Params.CaptureMode = 1;
  session->Params.RegionRect = {550, 520, 651, 523};  // 101 x 3: rows of 303 bytes padded to 304
  ASSERT_TRUE(session->Restart());
  session->RequestFrameCopy();
  ASSERT_TRUE(WaitUntil([&] { return !owner.Clips().empty(); }));
  // 54 bytes is the BMP file header plus the info header; the image size is three rows of 304
  // bytes.
  std::string expected = CaptureBitmapHeader(101, 3, 304 * 3);
  ASSERT_EQ(expected.size(), 54u);
  EXPECT_EQ(expected.substr(0, 2), "BM");
  for (int row = 0; row < 3; ++row) {
    // Each red pixel is stored as blue 0, green 0, red 255, followed by one zero byte of padding
    // per row.
    for (int x = 0; x < 101; ++x) expected += std::string("\x00\x00\xFF", 3);
    expected += std::string(1, '\0');
  }
  EXPECT_EQ(test::ReadText(folder.Path() / "capture.bmp"), expected);
  const FrameImage clip = owner.Clips().front();
  EXPECT_EQ(clip.width, 101);
  EXPECT_EQ(clip.height, 3);
  // Pixel 100, 2 is the last pixel of the last row.
  EXPECT_TRUE(PixelAt(clip, 100, 2).Near(255, 0, 0, 0));
  EXPECT_TRUE(owner.Files().empty()) << "a copy is not announced";
  session->Close();
}

// A snapshot request on a closed session reopens the preview and is served.
TEST_F(Session, RequestsAfterCloseBringThePreviewBack) {
  auto session = Open(&view);
  session->Close();
  session->RequestFrameSnapshot();
  EXPECT_FALSE(session->IsClosed());
  EXPECT_EQ(session->GetState(), CaptureState::Previewing);
  ASSERT_TRUE(WaitUntil([&] { return owner.Files().size() == 1; }));
  // Snapshot and copy asked before the same frame: both served, the copy a frame later.
  session->FrameTap.CopyRequested = true;
  session->FrameTap.SnapshotRequested = true;
  ASSERT_TRUE(WaitUntil([&] { return owner.Files().size() == 2 && owner.Clips().size() == 1; }));
  // Two snapshots in quick succession still get distinct names.
  EXPECT_NE(owner.Files()[0].path, owner.Files()[1].path);
  session->Close();
  // CopyFullScreen also reopens the preview and adds its clip before returning, so the count is
  // checked without waiting.
  session->CopyFullScreen();
  EXPECT_EQ(session->GetState(), CaptureState::Previewing);
  ASSERT_EQ(owner.Clips().size(), 2u);
  EXPECT_EQ(owner.Clips()[1].width, 1920);
  EXPECT_EQ(owner.Clips()[1].height, 1080);
  session->Close();
}

// SnapshotFullScreen saves before returning; pixel 850, 530 lies in the blue window.
TEST_F(Session, WholeScreenSnapshotAndAnUnusableFolder) {
  SolidWindow blue({800, 500, 900, 560}, kBlue);
  auto session = Open(&view);
  session->SnapshotFullScreen();
  ASSERT_EQ(owner.Files().size(), 1u);
  const std::string jpeg = test::ReadText(owner.Files()[0].path);
  std::unique_ptr<void, decltype(&tjDestroy)> decoder(tjInitDecompress(), tjDestroy);
  int width = 0, height = 0, subsampling = 0, colours = 0;
  ASSERT_EQ(tjDecompressHeader3(decoder.get(), reinterpret_cast<const unsigned char*>(jpeg.data()), jpeg.size(), &width,
                                &height, &subsampling, &colours), 0);
  EXPECT_EQ(width, 1920);
  EXPECT_EQ(height, 1080);
  std::vector<std::uint8_t> rgb(static_cast<std::size_t>(width) * height * 3);
  tjDecompress2(decoder.get(), reinterpret_cast<const unsigned char*>(jpeg.data()), jpeg.size(), rgb.data(), width, 0,
                height, TJPF_RGB, 0);
  const std::uint8_t* p = &rgb[(530 * static_cast<std::size_t>(width) + 850) * 3];
  EXPECT_TRUE((Bgr{p[2], p[1], p[0]}).Near(0, 0, 255));

  // A video folder that cannot be made: the whole-screen snapshot reports it, a frame
  // snapshot saves nothing and says nothing.
  std::ofstream(folder.Path() / "blocker") << "x";
  session->Params.VideoFolder = (folder.Path() / "blocker" / "videos").string() + "/";
  try {
    // The whole-screen snapshot throws AppError with its message.
    session->SnapshotFullScreen();
    ADD_FAILURE() << "no error";
  } catch (const AppError& error) {
    EXPECT_STREQ(error.what(), "建立录像目录失败.");
  }
  session->RequestFrameSnapshot();
  // The frame snapshot clears its flag even though nothing could be saved.
  ASSERT_TRUE(WaitUntil([&] { return !session->FrameTap.SnapshotRequested.load(); }));
  // The pause leaves time for a late file to show up before the count is checked.
  std::this_thread::sleep_for(200ms);
  EXPECT_EQ(owner.Files().size(), 1u);
  session->Close();
}

} // namespace
} // namespace orvanta
