#pragma once
// The preview's video renderer: shows every frame that reaches its pin "Input" in the video
// window it is attached to (the preview panel).
#include <atomic>
#include <memory>

#include "capture/Pipeline.h"
#include "platform/FrameView.h"

namespace orvanta {

class CVideoRenderer : public BaseFilter {
public:
  CVideoRenderer();
  ~CVideoRenderer() override;

  // The video window: where frames go. Fails for a null window.
  HRESULT put_Owner(platform::FrameView* window);
  HRESULT put_Visible(bool visible);

private:
  class InputPin;
  std::unique_ptr<InputPin> input_;
  std::atomic<platform::FrameView*> window_{nullptr};
  std::atomic<bool> visible_{false};
  std::int32_t width_ = 0;
  std::int32_t height_ = 0;
};

} // namespace orvanta
