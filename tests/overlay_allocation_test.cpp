// Counts heap allocations on the per-frame overlay paths. This binary replaces the global
// allocation functions (tests/support/CountingAllocator.cpp), so it holds these tests alone.
#include <gtest/gtest.h>

#include "overlay/OverlayController.h"
#include "tests/support/CountingAllocator.h"

namespace orvanta {
namespace {

TEST(OverlayAllocations, NonePerFrameOnceWarm) {
  CDataClass params;
  params.CaptionText = "Orvanta屏幕录像";
  params.TimeFormat = 1;
  COverlayController caption(&params), time(&params);
  VIDEOINFOHEADER format{};
  format.bmiHeader.biWidth = 1920;
  format.bmiHeader.biHeight = 1080;
  format.bmiHeader.biBitCount = 24;
  for (auto* c : {&caption, &time}) c->SetFrameGeometry(format);
  caption.SetCaptionPixelFormat(kPixelFormatRGB24);
  time.SetTimePixelFormat(kPixelFormatRGB24);
  ASSERT_TRUE(caption.PrepareCaption());
  time.EnableTime();
  std::vector<std::uint8_t> frame(static_cast<std::size_t>(1920) * 3 * 1080);
  // Warm the stamp's glyph cache: the digits and today's weekday are met once, then reused.
  for (int i = 0; i < 3; ++i) time.DrawTime(frame.data());

  const long before = test::AllocationCount();
  for (int i = 0; i < 100; ++i) caption.DrawCaption(frame.data());
  EXPECT_EQ(test::AllocationCount() - before, 0) << "caption path";
  const long beforeTime = test::AllocationCount();
  for (int i = 0; i < 20; ++i) time.DrawTime(frame.data());
  EXPECT_EQ(test::AllocationCount() - beforeTime, 0) << "time stamp path";
}

} // namespace
} // namespace orvanta
