/*
 * Per-frame work of the sample grabber callback, on the streaming thread. BufferCB takes the
 * request flags, then, under the session lock, turns the frame in place and lets the overlays
 * draw. It serves a snapshot or clipboard request only after the lock is released. Both requests
 * first write the frame to capture.bmp in the user folder. A snapshot then saves a time-named JPEG
 * and tells the owner, while a copy hands the pixels to the owner.
 */
#include "capture/FrameTap.h"

#include <algorithm>
#include <cstring>
#include <ctime>

#include "capture/Snapshots.h"
#include "platform/JpegWriter.h"

namespace orvanta {

void ApplyOrientation(std::int32_t orientation, std::uint8_t* frame, std::int32_t width, std::int32_t height,
                      std::size_t rowBytes, std::uint8_t* scratchRow) {
  // Row i swaps with row height-1-i through the scratch row: for height 5, rows 0 and 4 swap, then
  // rows 1 and 3, and row 2 stays.
  if (orientation == 1) {
    for (std::int32_t i = 0; i < height / 2; ++i) {
      std::uint8_t* top = frame + static_cast<std::size_t>(i) * rowBytes;
      std::uint8_t* bottom = frame + static_cast<std::size_t>(height - 1 - i) * rowBytes;
      std::memcpy(scratchRow, top, rowBytes);
      std::memcpy(top, bottom, rowBytes);
      std::memcpy(bottom, scratchRow, rowBytes);
    }
  } else if (orientation == 2) {
    const std::size_t pixelBytes = static_cast<std::size_t>(width) * 3;
    if (pixelBytes > rowBytes) return;  // a row shorter than its pixels: leave it
    for (std::int32_t y = 0; y < height; ++y) {
      // Through the scratch row: each pixel is read once and written once; padding stays.
      std::uint8_t* row = frame + static_cast<std::size_t>(y) * rowBytes;
      std::memcpy(scratchRow, row, pixelBytes);
      // `from` starts at the copy's last pixel, so for width 3 copied pixel 2 lands at 0, pixel 1
      // stays at 1 and pixel 0 lands at 2.
      const std::uint8_t* from = scratchRow + pixelBytes - 3;
      for (std::int32_t x = 0; x < width; ++x, from -= 3, row += 3) {
        row[0] = from[0];
        row[1] = from[1];
        row[2] = from[2];
      }
    }
  }
}

CSampleGrabberCB::CSampleGrabberCB(std::mutex& sessionLock, std::filesystem::path userFolder)
    : sessionLock_(sessionLock), userFolder_(std::move(userFolder)) {}

HRESULT CSampleGrabberCB::QueryInterface(const Guid& iid, void** out) {
  if (out == nullptr) return E_POINTER;
  if (iid == IID_ISampleGrabberCB || iid == IID_IUnknown) {
    *out = static_cast<ISampleGrabberCB*>(this);
    return S_OK;
  }
  *out = nullptr;
  return E_NOINTERFACE;
}

HRESULT CSampleGrabberCB::BufferCB(double, std::uint8_t* buffer, long length) {
  if (buffer == nullptr) return E_POINTER;
  // A negative length is treated as 0 bytes.
  const std::size_t bytes = length > 0 ? static_cast<std::size_t>(length) : 0;
  // At most one request per frame: a snapshot first, a copy asked at the same time next frame.
  const bool snapshot = SnapshotRequested.exchange(false);
  // When both flags are set, the copy flag is not touched here, so it stays set and is served on
  // the next frame.
  const bool copy = !snapshot && CopyRequested.exchange(false);
  std::string videoFolder;
  {
    std::lock_guard lock(sessionLock_);
    // The folder is copied under the lock so that the slow file work after it can run once the
    // lock is released.
    if (snapshot && Params) videoFolder = Params->VideoFolder;
    const std::int32_t height = std::abs(FrameHeight);
    if (Params && height > 0) {
      // Row size comes from the buffer: 921600 bytes over 480 rows gives 1920, which is
      // Rgb24RowBytes(640). A height of 0 skips the turn and with it the division.
      const std::size_t rowBytes = bytes / static_cast<std::size_t>(height);
      if (scratchRow_.size() < rowBytes) scratchRow_.resize(rowBytes);
      ApplyOrientation(Params->Orientation, buffer, FrameWidth, height, rowBytes, scratchRow_.data());
    }
    // The overlays draw after the turn, so the caption and the stamp are not flipped or mirrored
    // with the picture.
    if (CaptionOverlay) CaptionOverlay->DrawCaption(buffer);
    if (TimeOverlay) TimeOverlay->DrawTime(buffer);
  }
  if (snapshot) SaveSnapshot(buffer, bytes, videoFolder);
  else if (copy) CopyFrame(buffer, bytes);
  return S_OK;
}

void CSampleGrabberCB::SaveSnapshot(const std::uint8_t* frame, std::size_t length, const std::string& videoFolder) {
  if (!WriteFrameFile(userFolder_ / "capture.bmp", FrameWidth, FrameHeight, frame, length)) return;
  std::string folder;
  try {
    folder = EnsureFolder(videoFolder);
  } catch (const std::exception&) {
    return;  // no folder to save into: the request is dropped
  }
  const std::int32_t height = std::abs(FrameHeight);
  if (height <= 0) return;
  // The stride is the bytes per row taken from the buffer length. The row count uses FrameHeight's
  // magnitude, while its sign goes along as a separate flag.
  const auto jpeg = platform::EncodeJpeg(frame, FrameWidth, height, static_cast<int>(length / height), FrameHeight > 0);
  if (!jpeg) return;
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  SnapshotPath = SaveTimeNamedFile(folder, local, ".jpg", *jpeg);
  if (!SnapshotPath.empty() && Owner) Owner->FileCompleted(CompletedKind::Snapshot, SnapshotPath);
}

void CSampleGrabberCB::CopyFrame(const std::uint8_t* frame, std::size_t length) {
  if (!WriteFrameFile(userFolder_ / "capture.bmp", FrameWidth, FrameHeight, frame, length)) return;
  const std::int32_t height = std::abs(FrameHeight);
  if (height <= 0 || Owner == nullptr) return;
  FrameImage image;
  image.width = FrameWidth;
  image.height = height;
  image.stride = static_cast<std::int32_t>(length / height);
  image.pixels.assign(frame, frame + length);
  Owner->CopyToClipboard(std::move(image));
}

} // namespace orvanta
