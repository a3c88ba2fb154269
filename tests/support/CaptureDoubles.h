/*
 * Test doubles and helpers for capture sessions. RecordingOwner implements the SessionOwner
 * callbacks by appending each message, finished file and clipboard image to lists guarded by one
 * mutex. Its getters return copies taken under that lock, so a test can read them while session
 * threads keep calling in. CollectingView keeps a private copy of the last frame shown, plus a
 * frame count and a cleared flag. WaitUntil polls a condition every 10 ms, and PixelAt reads a BGR
 * pixel from a bottom-up 24-bit frame.
 */
#pragma once
// Stand-ins for the window side of the capture session, recording what the session tells it,
// and helpers to read frames.
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "capture/Pipeline.h"
#include "capture/SessionOwner.h"
#include "platform/FrameView.h"

namespace orvanta::test {

// Polls `done` until it holds or the time is up.
inline bool WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
  // The deadline is fixed once, before the first poll, so the time spent inside `done` counts
  // against the timeout.
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!done()) {
    // The clock is checked only after a failed poll, so `done` runs at least once even with a zero
    // timeout.
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

// Every callback and getter takes mutex_, because the session may call these from its own threads
// while the test reads.
class RecordingOwner : public SessionOwner {
public:
  struct Message {
    std::string kind;  // "box", "notice" or "message"
    std::string text;
  };
  struct File {
    CompletedKind kind;
    std::string path;
  };

  void ShowErrorBox(const std::string& text) override { Add({"box", text}); }
  void ShowNotice(const std::string& text) override { Add({"notice", text}); }
  void ShowMessage(const std::string& text) override { Add({"message", text}); }
  void FileCompleted(CompletedKind kind, const std::string& path) override {
    std::lock_guard lock(mutex_);
    files_.push_back({kind, path});
  }
  void CopyToClipboard(FrameImage image) override {
    std::lock_guard lock(mutex_);
    clips_.push_back(std::move(image));
  }
  // Failures are stored with the kind "failed" among the messages, so tests find them through
  // Messages() and not through Files().
  void RecordingFailed(const std::string& text) override { Add({"failed", text}); }

  // Returns a copy made under the lock, so the caller can iterate it while callbacks go on
  // appending.
  std::vector<Message> Messages() {
    std::lock_guard lock(mutex_);
    return messages_;
  }
  std::vector<File> Files() {
    std::lock_guard lock(mutex_);
    return files_;
  }
  std::vector<FrameImage> Clips() {
    std::lock_guard lock(mutex_);
    return clips_;
  }

private:
  // The three message callbacks and RecordingFailed all go through here, so each append happens
  // under mutex_.
  void Add(Message m) {
    std::lock_guard lock(mutex_);
    messages_.push_back(std::move(m));
  }
  std::mutex mutex_;
  std::vector<Message> messages_;
  std::vector<File> files_;
  std::vector<FrameImage> clips_;
};

// Keeps a copy of the last frame shown.
class CollectingView : public platform::FrameView {
public:
  // Copies stride * height bytes, so `pixels` must hold at least that many; for stride 960 and
  // height 240 that is 230400 bytes. Last() then stays valid whatever the caller does with its
  // buffer afterwards.
  void ShowFrame(const std::uint8_t* pixels, int width, int height, int stride) override {
    std::lock_guard lock(mutex_);
    last_.width = width;
    last_.height = height;
    last_.stride = stride;
    last_.pixels.assign(pixels, pixels + static_cast<std::size_t>(stride) * height);
    ++frames_;
  }
  // Only sets a flag; the last frame and the frame count keep their values.
  void ClearFrame() override {
    std::lock_guard lock(mutex_);
    cleared_ = true;
  }
  FrameImage Last() {
    std::lock_guard lock(mutex_);
    return last_;
  }
  int Frames() {
    std::lock_guard lock(mutex_);
    return frames_;
  }
  bool Cleared() {
    std::lock_guard lock(mutex_);
    return cleared_;
  }

private:
  std::mutex mutex_;
  FrameImage last_;
  int frames_ = 0;
  bool cleared_ = false;
};

struct Bgr {
  int b, g, r;
  // Each channel may differ by up to `tolerance`, inclusive. For example, (r 230, g 20, b 0) is
  // near red (255, 0, 0) with the default of 40, because the gaps are 25, 20 and 0.
  bool Near(int red, int green, int blue, int tolerance = 40) const {
    return std::abs(r - red) <= tolerance && std::abs(g - green) <= tolerance && std::abs(b - blue) <= tolerance;
  }
};

// The pixel at picture position (x, y) of a 24-bit bottom-up frame.
inline Bgr PixelAt(const std::uint8_t* frame, int height, int rowBytes, int x, int y) {
  // Rows are stored bottom-up, so picture row y sits at stored row height-1-y. With height 240, y
  // 0 reads row 239 at byte 239 * rowBytes + 3 * x, and the bytes come in blue, green, red order.
  const std::uint8_t* p = frame + static_cast<std::size_t>(height - 1 - y) * rowBytes + 3 * x;
  return {p[0], p[1], p[2]};
}
// The image's stride serves as the row length in bytes.
inline Bgr PixelAt(const FrameImage& image, int x, int y) {
  return PixelAt(image.pixels.data(), image.height, image.stride, x, y);
}

} // namespace orvanta::test
