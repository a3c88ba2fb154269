// The per-frame capture path on the test display (run under scripts/test-env.sh), for the
// whole 1920x1080 screen and a 640x480 region: the grab with the pointer (MIT-SHM, then the
// conversion to bottom-up 24-bit rows), the frame tap with caption and stamp, and both.
#include <benchmark/benchmark.h>

#include <mutex>

#include "capture/FrameTap.h"
#include "capture/Pipeline.h"
#include "platform/ScreenGrabber.h"

namespace {

using namespace orvanta;

// Takes the first two benchmark arguments as the width and height of a rectangle at the top-left
// corner, so right and bottom double as the frame size: Args({640, 480}) gives {0, 0, 640, 480}.
RectI AreaFor(const benchmark::State& state) {
  return {0, 0, static_cast<std::int32_t>(state.range(0)), static_cast<std::int32_t>(state.range(1))};
}

// Prepares a frame tap as a session would before frames arrive: its own parameters, plus caption
// and time-stamp overlays set to 24-bit RGB at the area's geometry.
struct Tap {
  explicit Tap(const RectI& area, std::int32_t orientation) : tap(lock, std::filesystem::temp_directory_path()) {
    params.CaptionText = "Orvanta屏幕录像";
    params.Orientation = orientation;
    const auto type = Rgb24VideoType(area.right, area.bottom, 25);
    tap.Params = &params;
    tap.FrameWidth = area.right;
    tap.FrameHeight = area.bottom;
    tap.CaptionOverlay = std::make_unique<COverlayController>(&params);
    tap.TimeOverlay = std::make_unique<COverlayController>(&params);
    tap.CaptionOverlay->SetCaptionPixelFormat(kPixelFormatRGB24);
    tap.CaptionOverlay->SetFrameGeometry(type.video);
    tap.TimeOverlay->SetTimePixelFormat(kPixelFormatRGB24);
    tap.TimeOverlay->SetFrameGeometry(type.video);
    // The caption is rendered once here and the stamp is switched on, so the timed loops do only
    // the per-frame drawing.
    tap.CaptionOverlay->PrepareCaption();
    tap.TimeOverlay->EnableTime();
  }
  // Declared before tap, so both exist when tap's initializer takes the lock and the constructor
  // body hands it params.
  std::mutex lock;
  CDataClass params;
  CSampleGrabberCB tap;
};

void BM_Grab(benchmark::State& state) {
  auto grabber = platform::OpenScreenGrabber();
  // With no display to open, the case is reported as skipped.
  if (!grabber) return state.SkipWithError("no display");
  const RectI area = AreaFor(state);
  std::vector<std::uint8_t> frame(static_cast<std::size_t>(Rgb24RowBytes(area.right)) * area.bottom);
  for (auto _ : state) benchmark::DoNotOptimize(grabber->Grab(area, true, frame.data()));
}

void BM_FrameTap(benchmark::State& state) {
  const RectI area = AreaFor(state);
  Tap tap(area, static_cast<std::int32_t>(state.range(2)));
  // Filled with 0x40 so every byte is set before the tap draws over it.
  std::vector<std::uint8_t> frame(static_cast<std::size_t>(Rgb24RowBytes(area.right)) * area.bottom, 0x40);
  for (auto _ : state) tap.tap.BufferCB(0, frame.data(), static_cast<long>(frame.size()));
}

void BM_GrabAndTap(benchmark::State& state) {
  auto grabber = platform::OpenScreenGrabber();
  if (!grabber) return state.SkipWithError("no display");
  const RectI area = AreaFor(state);
  Tap tap(area, 0);
  std::vector<std::uint8_t> frame(static_cast<std::size_t>(Rgb24RowBytes(area.right)) * area.bottom);
  for (auto _ : state) {
    grabber->Grab(area, true, frame.data());
    tap.tap.BufferCB(0, frame.data(), static_cast<long>(frame.size()));
  }
}

// Each capture case runs at the full screen size and at 640x480.
BENCHMARK(BM_Grab)->Args({1920, 1080})->Args({640, 480})->Unit(benchmark::kMillisecond);
// The third argument is the orientation: 0 upright, 2 mirrored.
BENCHMARK(BM_FrameTap)->Args({1920, 1080, 0})->Args({1920, 1080, 2})->Args({640, 480, 0})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GrabAndTap)->Args({1920, 1080})->Args({640, 480})->Unit(benchmark::kMillisecond);

} // namespace
