#pragma once
// What the capture session tells the window that owns it.
#include <cstdint>
#include <string>
#include <vector>

#include "capture/EngineMessages.h"

namespace orvanta {

// A picture for the clipboard: 24-bit B,G,R pixels, `stride` bytes a row, bottom row first.
struct FrameImage {
  std::int32_t width = 0;
  std::int32_t height = 0;
  std::int32_t stride = 0;
  std::vector<std::uint8_t> pixels;
};

enum class CompletedKind { Recording = 0, Snapshot = 1 };

class SessionOwner : public MessageSink {
public:
  // The messages of a failed graph build, on the user-interface thread: a modal box captioned
  // "Error!", or the application's plain notice.
  virtual void ShowErrorBox(const std::string& text) = 0;
  virtual void ShowNotice(const std::string& text) = 0;
  // A finished recording or a saved snapshot, with its full path. Called on any thread, also the
  // streaming thread while the user-interface thread waits for it to stop: returns at once and
  // delivers the notice on the user-interface thread.
  virtual void FileCompleted(CompletedKind kind, const std::string& path) = 0;
  // Puts a picture on the clipboard. Any thread; returns at once.
  virtual void CopyToClipboard(FrameImage image) = 0;
  // A running recording cannot go on (the disk is full, for one). Any thread; returns at once.
  // On the user-interface thread the owner shows `text` and stops the session, which keeps
  // the file written so far.
  virtual void RecordingFailed(const std::string& text) = 0;
};

} // namespace orvanta
