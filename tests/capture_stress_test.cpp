// Built with ThreadSanitizer: the user-interface thread changes the caption, the stamp, the
// orientation and the capture area while frames stream through the frame tap, and asks for
// snapshots and copies, first in the preview and then while recording. Any data race ends
// the run with a report.
#include <gtest/gtest.h>

#include "capture/Usbcamera.h"
#include "tests/support/CaptureDoubles.h"
#include "tests/support/Process.h"

namespace orvanta {
namespace {

using namespace std::chrono_literals;

TEST(CaptureStress, OverlayChangesWhileFramesStream) {
  if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "needs the test display (scripts/test-env.sh)";
  test::TempFolder folder;
  test::RecordingOwner owner;
  test::CollectingView view;
  UsbCamera session(&owner, &view, folder.Path(), (folder.Path() / "v").string());
  {
    // The preview already streams: what the frame tap reads changes under the lock.
    std::lock_guard lock(session.SessionLock);
    session.PreviewFpsLimit = 50;
    session.Params.FrameRateIndex = 49;
    session.Params.CaptureMode = 1;
    session.Params.RegionRect = {0, 0, 640, 480};
    session.Params.TimeFormat = 1;
  }
  ASSERT_TRUE(session.Restart());

  const auto start = std::chrono::steady_clock::now();
  const auto end = start + 4s;
  bool recording = false;
  for (int i = 0; std::chrono::steady_clock::now() < end; ++i) {
    // Half way, the same goes on while a recording is written (with its writer thread).
    if (!recording && std::chrono::steady_clock::now() > start + 2s) recording = session.StartRecording();
    {
      std::lock_guard lock(session.SessionLock);
      session.Params.CaptionPos = {i % 600, (i * 7) % 400};
      session.Params.TimePos = {(i * 3) % 600, (i * 5) % 400};
      session.Params.CaptionText = (i % 2) ? "Orvanta屏幕录像" : "字幕 " + std::to_string(i);
      session.Params.Orientation = i % 3;
      if (session.FrameTap.CaptionOverlay) session.FrameTap.CaptionOverlay->PrepareCaption();
    }
    if (i % 50 == 0) session.RequestFrameSnapshot();
    if (i % 50 == 25) session.RequestFrameCopy();
    if (i % 100 == 0) {
      session.Params.RegionRect = {i % 200, 0, i % 200 + 640, 480};
      session.UpdateCaptureArea();
    }
    std::this_thread::sleep_for(1ms);
  }
  EXPECT_TRUE(recording);
  EXPECT_TRUE(session.IsRecording());
  session.Stop();
  session.Close();
  EXPECT_GT(view.Frames(), 20);
  EXPECT_FALSE(owner.Files().empty());
  EXPECT_FALSE(owner.Clips().empty());
}

} // namespace
} // namespace orvanta
