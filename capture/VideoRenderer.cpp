/*
 * Draws each uncompressed 24-bit RGB frame that reaches the renderer's input pin into the attached
 * FrameView, but only while the filter runs and is visible. put_Owner stores the window and, if
 * the pin is already connected, caches the frame width and height from the connected type. Receive
 * draws with those cached values, so frames appear only once put_Owner has run after connection.
 * Hiding the renderer clears the window's frame.
 */
#include "capture/VideoRenderer.h"

#include <cstdlib>

namespace orvanta {

class CVideoRenderer::InputPin : public Pin {
public:
  explicit InputPin(CVideoRenderer* owner) : Pin(owner, "Input", PinDirection::Input), renderer_(owner) {}
  // Only RGB24 in a VIDEOINFOHEADER is accepted, so whatever feeds this pin must deliver exactly
  // that format.
  bool Accepts(const MediaType& type) override {
    return type.majortype == MEDIATYPE_Video && type.subtype == MEDIASUBTYPE_RGB24 && type.formattype == FORMAT_VideoInfo;
  }
  HRESULT Receive(MediaSample& sample) override {
    // Frames that are not drawn still return success, so the streaming thread keeps running while
    // the graph is paused or the preview is hidden.
    if (renderer_->state_ != FilterState::Running || !renderer_->visible_) return S_OK;
    platform::FrameView* window = renderer_->window_.load();
    // A negative biHeight marks a top-down bitmap; only its magnitude is used here. Before
    // put_Owner the height is 0, and nothing is drawn.
    const int width = renderer_->width_, height = std::abs(renderer_->height_);
    if (window && height > 0) {
      // The row stride is taken from the sample size. For example, a 640x480 frame of 921600 bytes
      // gives 1920 bytes a row.
      window->ShowFrame(sample.data, width, height, static_cast<int>(sample.length / static_cast<std::size_t>(height)));
    }
    return S_OK;
  }

private:
  CVideoRenderer* renderer_;
};

CVideoRenderer::CVideoRenderer() : input_(std::make_unique<InputPin>(this)) { AddPin(input_.get()); }

CVideoRenderer::~CVideoRenderer() = default;

HRESULT CVideoRenderer::put_Owner(platform::FrameView* window) {
  window_ = window;
  if (MediaType type; SUCCEEDED(input_->ConnectionMediaType(type))) {
    width_ = type.video.bmiHeader.biWidth;
    height_ = type.video.bmiHeader.biHeight;
  }
  // The window is stored even when it is null; the E_NOINTERFACE result is the only sign of that.
  return window ? S_OK : E_NOINTERFACE;
}

HRESULT CVideoRenderer::put_Visible(bool visible) {
  visible_ = visible;
  if (!visible) {
    if (platform::FrameView* window = window_.load()) window->ClearFrame();
  }
  return S_OK;
}

} // namespace orvanta
