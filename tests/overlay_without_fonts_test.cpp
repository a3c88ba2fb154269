// Runs with a fontconfig configuration that has no fonts, so no font can be made.
#include <gtest/gtest.h>

#include "capture/EngineMessages.h"
#include "overlay/OverlayController.h"

namespace orvanta {
namespace {

// Records every message text handed to the sink, so a test can check how many reached the user and
// what they said.
class CountingSink : public MessageSink {
public:
  void ShowMessage(const std::string& text) override { shown.push_back(text); }
  std::vector<std::string> shown;
};

// With no fonts the time stamp cannot be drawn; fifty frames check that the overlay switches
// itself off, that the throttled messages pass exactly one "er" to the sink, and that the 64 x 48
// RGB24 frame buffer stays all zero.
TEST(OverlayWithoutFonts, StampFailureIsToldOnceNotEveryFrame) {
  CDataClass params;
  CountingSink sink;
  ThrottledMessages messages(&sink);
  COverlayController time(&params, &messages);
  time.SetTimePixelFormat(kPixelFormatRGB24);
  VIDEOINFOHEADER format{};
  format.bmiHeader.biWidth = 64;
  format.bmiHeader.biHeight = 48;
  format.bmiHeader.biBitCount = 24;
  time.SetFrameGeometry(format);
  std::vector<std::uint8_t> frame(64 * 3 * 48, 0);
  for (int i = 0; i < 50; ++i) time.DrawTime(frame.data());
  EXPECT_EQ(time.Enabled, 0);
  EXPECT_EQ(sink.shown, std::vector<std::string>{"er"});
  EXPECT_TRUE(std::all_of(frame.begin(), frame.end(), [](auto b) { return b == 0; }));
}

// With no fonts, preparing a caption fails and also disables the overlay.
TEST(OverlayWithoutFonts, CaptionIsDisabled) {
  CDataClass params;
  COverlayController caption(&params);
  caption.SetCaptionPixelFormat(kPixelFormatRGB24);
  params.CaptionText = "Orvanta屏幕录像";
  EXPECT_FALSE(caption.PrepareCaption());
  EXPECT_EQ(caption.Enabled, 0);
}

} // namespace
} // namespace orvanta
