// The per-frame overlay work on one 1920x1080 bottom-up RGB24 frame, as the frame tap does it:
// the caption blit, and the time stamp's rasterise-and-blit. The "allocs" counter is the number
// of heap allocations per frame (counted by tests/support/CountingAllocator.cpp).
#include <benchmark/benchmark.h>

#include <vector>

#include "overlay/OverlayController.h"
#include "tests/support/CountingAllocator.h"

namespace {

using orvanta::COverlayController;

struct FullHdFrame {
  FullHdFrame() : pixels(static_cast<std::size_t>(1920) * 3 * 1080, 0x40) {
    format.bmiHeader.biWidth = 1920;
    format.bmiHeader.biHeight = 1080;
    format.bmiHeader.biBitCount = 24;
  }
  orvanta::VIDEOINFOHEADER format{};
  std::vector<std::uint8_t> pixels;
};

void BM_CaptionBlit(benchmark::State& state) {
  FullHdFrame frame;
  orvanta::CDataClass params;
  params.CaptionText = "Orvanta屏幕录像";
  COverlayController caption(&params);
  caption.SetCaptionPixelFormat(orvanta::kPixelFormatRGB24);
  caption.SetFrameGeometry(frame.format);
  if (!caption.PrepareCaption()) state.SkipWithError("caption not rendered");
  const long before = orvanta::test::AllocationCount();
  for (auto _ : state) {
    caption.DrawCaption(frame.pixels.data());
    benchmark::ClobberMemory();
  }
  state.counters["allocs"] = benchmark::Counter(static_cast<double>(orvanta::test::AllocationCount() - before),
                                                benchmark::Counter::kAvgIterations);
  state.counters["text_px"] = caption.TextSize.cx * caption.TextSize.cy;
}
BENCHMARK(BM_CaptionBlit);

void BM_TimeStampRasteriseAndBlit(benchmark::State& state) {
  FullHdFrame frame;
  orvanta::CDataClass params;
  params.TimeFormat = static_cast<std::int32_t>(state.range(0));
  COverlayController time(&params);
  time.SetTimePixelFormat(orvanta::kPixelFormatRGB24);
  time.SetFrameGeometry(frame.format);
  time.EnableTime();
  time.DrawTime(frame.pixels.data());  // makes the font and meets the glyphs once
  const long before = orvanta::test::AllocationCount();
  for (auto _ : state) {
    time.DrawTime(frame.pixels.data());
    benchmark::ClobberMemory();
  }
  state.counters["allocs"] = benchmark::Counter(static_cast<double>(orvanta::test::AllocationCount() - before),
                                                benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_TimeStampRasteriseAndBlit)->Arg(0)->Arg(1);

// Making the font, as after every graph build or font change.
void BM_MakeCaptionFont(benchmark::State& state) {
  orvanta::CDataClass params;
  params.CaptionText = "Orvanta屏幕录像";
  COverlayController caption(&params);
  caption.SetCaptionPixelFormat(orvanta::kPixelFormatRGB24);
  for (auto _ : state) {
    caption.ReloadCaptionFont();
    benchmark::DoNotOptimize(caption.PrepareCaption());
  }
}
BENCHMARK(BM_MakeCaptionFont)->Unit(benchmark::kMillisecond);

} // namespace
