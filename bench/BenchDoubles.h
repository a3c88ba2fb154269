/*
 * Lets benchmarks run a capture session with no window: one class takes the session's owner
 * callbacks, the other its preview frames.
 */
#pragma once
// Quiet stand-ins for the window side of the capture session in benchmarks.
#include <cstdio>
#include <string>

#include "capture/SessionOwner.h"
#include "platform/FrameView.h"

namespace orvanta::bench {

// Prints only error boxes, notices and recording failures, each tagged, to standard error; other
// calls are dropped.
class QuietOwner : public SessionOwner {
public:
  void ShowErrorBox(const std::string& text) override { std::fprintf(stderr, "box: %s\n", text.c_str()); }
  void ShowNotice(const std::string& text) override { std::fprintf(stderr, "notice: %s\n", text.c_str()); }
  void ShowMessage(const std::string&) override {}
  void FileCompleted(CompletedKind, const std::string&) override {}
  void CopyToClipboard(FrameImage) override {}
  void RecordingFailed(const std::string& text) override { std::fprintf(stderr, "failed: %s\n", text.c_str()); }
};

// Discards every frame, so no preview work enters the measurement.
class NoPreview : public platform::FrameView {
public:
  void ShowFrame(const std::uint8_t*, int, int, int) override {}
  void ClearFrame() override {}
};

} // namespace orvanta::bench
