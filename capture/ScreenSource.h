#pragma once
// The screen source "Cap": a live source filter whose streaming thread grabs the capture area
// at the frame rate and pushes each picture, with its capture time, through its pin "Out".
// The four functions at the end are how the session makes and steers it.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "capture/Pipeline.h"
#include "platform/ScreenGrabber.h"

namespace orvanta {

inline constexpr std::int32_t kMaxCaptureSide = 8192;  // a larger area is cut to this

struct CaptureArea {
  std::int32_t mode = 0;  // 0 full screen, 1 region, 2 window
  RectI region;
  std::uint64_t window = 0;
};

class CScreenSource : public BaseFilter {
public:
  explicit CScreenSource(std::unique_ptr<platform::ScreenGrabber> grabber);
  ~CScreenSource() override;

  // The area to capture; callable while running. The frame size is fixed when the pin is
  // connected: a later area of another size keeps that size from its new top-left corner.
  void SetCaptureArea(const CaptureArea& area);
  void SetOnlyAudio(std::int32_t flag) { onlyAudio_ = flag; }
  std::int32_t OnlyAudio() const { return onlyAudio_; }
  void SetFrameRate(double fps);
  void SetDrawCursor(bool on) { drawCursor_ = on; }
  // The size of the current area, as the connected frames will have it.
  RectI CurrentRect();

  HRESULT Run() override;
  HRESULT Pause() override;
  HRESULT Stop() override;
  HRESULT OnConnected(Pin* pin, const MediaType& type) override;
  bool IsSource() const override { return true; }

  // Frames delivered since the last Run from stopped (for tests and benchmarks).
  std::uint64_t FramesDelivered() const { return framesDelivered_.load(); }

private:
  class OutPin;
  void Stream();
  RectI AreaRect(const CaptureArea& area);

  std::unique_ptr<platform::ScreenGrabber> grabber_;
  std::unique_ptr<OutPin> out_;

  std::mutex mutex_;  // guards area_, areaChanged_, paused_ and stopping_
  std::condition_variable wake_;
  CaptureArea area_;
  bool areaChanged_ = true;
  bool paused_ = false;
  bool stopping_ = false;
  std::thread thread_;

  double fps_ = 21;
  bool drawCursor_ = true;
  std::int32_t onlyAudio_ = 1;
  std::int32_t frameWidth_ = 0;
  std::int32_t frameHeight_ = 0;
  // Frame buffers: one is filled while receivers may still read earlier ones they hold.
  std::vector<std::shared_ptr<std::vector<std::uint8_t>>> frames_;
  std::shared_ptr<std::vector<std::uint8_t>> FreeFrame();
  std::atomic<std::uint64_t> framesDelivered_{0};
};

// The source's fixed interface constant, passed to mygetFilter.
inline constexpr std::int32_t kScreenSourceInterface = 0x0C0DE5C2;

// Makes a screen source on the current display; null when there is none.
CScreenSource* mygetFilter(std::int32_t reserved, std::int32_t interfaceConstant);
void mySetParam_init(CScreenSource* filter);
void mySetParam(CScreenSource* filter, std::int32_t mode, std::int32_t left, std::int32_t top, std::int32_t right,
                std::int32_t bottom, std::uint64_t window);
void mySetParamOnlyAudio(CScreenSource* filter, std::int32_t flag);

} // namespace orvanta
