#pragma once
// The frame tap: the sample grabber's callback, embedded in the capture session. For every
// frame, on the streaming thread, it turns the picture as asked, has the overlays burn in the
// caption and the stamp, and serves a pending snapshot or clipboard request.
#include <atomic>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "capture/Cdataclass.h"
#include "capture/SampleGrabber.h"
#include "capture/SessionOwner.h"
#include "overlay/OverlayController.h"

namespace orvanta {

inline constexpr Guid IID_ISampleGrabberCB = {0x0579154A, 0x2B53, 0x4994, {0xB0, 0xD0, 0xE7, 0x73, 0x14, 0x8E, 0xFF, 0x85}};
inline constexpr Guid IID_IUnknown = {0x00000000, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

// Turns a 24-bit frame in place: 1 flips it top to bottom, 2 mirrors it left to right; any
// other value leaves it. `rowBytes` includes the row padding, which stays where it is.
// `scratchRow` holds at least `rowBytes` bytes. The middle row of an odd height and the
// middle pixel of an odd width stay where they are.
void ApplyOrientation(std::int32_t orientation, std::uint8_t* frame, std::int32_t width, std::int32_t height,
                      std::size_t rowBytes, std::uint8_t* scratchRow);

class CSampleGrabberCB final : public ISampleGrabberCB {
public:
  // `sessionLock` is the session's lock; `userFolder` holds "capture.bmp".
  CSampleGrabberCB(std::mutex& sessionLock, std::filesystem::path userFolder);

  HRESULT QueryInterface(const Guid& iid, void** out) override;
  std::uint32_t AddRef() override { return 2; }  // not reference-counted: lives with the session
  std::uint32_t Release() override { return 1; }
  HRESULT SampleCB(double, MediaSample*) override { return S_OK; }
  HRESULT BufferCB(double sampleTime, std::uint8_t* buffer, long length) override;

  CDataClass* Params = nullptr;
  std::unique_ptr<COverlayController> CaptionOverlay;
  std::unique_ptr<COverlayController> TimeOverlay;
  PixelFormatCode PixelFormat = kPixelFormatOther;
  std::atomic<bool> SnapshotRequested{false};  // set on the user-interface thread, cleared here
  std::atomic<bool> CopyRequested{false};
  std::string SnapshotPath;  // the last frame snapshot; streaming thread only
  SessionOwner* Owner = nullptr;
  std::int32_t FrameWidth = 0;
  std::int32_t FrameHeight = 0;

private:
  void SaveSnapshot(const std::uint8_t* frame, std::size_t length, const std::string& videoFolder);
  void CopyFrame(const std::uint8_t* frame, std::size_t length);

  std::mutex& sessionLock_;
  std::filesystem::path userFolder_;
  std::vector<std::uint8_t> scratchRow_;  // the flip's temporary row, kept from frame to frame
};

} // namespace orvanta
