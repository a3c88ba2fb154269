/*
 * A live video source. Its output pin offers an RGB24 type sized from the current capture area.
 * OnConnected fixes the frame size and allocates the first buffer. Run starts a streaming thread
 * that grabs the area on a clock-paced schedule and delivers each picture stamped with its capture
 * time. mutex_ and wake_ coordinate area changes, Pause and Stop on the controlling thread with
 * the streaming thread. Buffers are shared pointers reused once no receiver holds them, and the
 * free functions at the end create the source and pass parameters to it.
 */
#include "capture/ScreenSource.h"

#include <algorithm>

namespace orvanta {

class CScreenSource::OutPin : public Pin {
public:
  explicit OutPin(CScreenSource* owner) : Pin(owner, "Out", PinDirection::Output), source_(owner) {}
  std::vector<MediaType> OfferedTypes() override {
    const RectI r = source_->CurrentRect();
    // A region of {100, 50, 740, 530} is offered as a 640 by 480 type.
    return {Rgb24VideoType(r.right - r.left, r.bottom - r.top, source_->fps_)};
  }

private:
  CScreenSource* source_;
};

CScreenSource::CScreenSource(std::unique_ptr<platform::ScreenGrabber> grabber)
    : grabber_(std::move(grabber)), out_(std::make_unique<OutPin>(this)) {
  AddPin(out_.get());
}

CScreenSource::~CScreenSource() { Stop(); }

void CScreenSource::SetCaptureArea(const CaptureArea& area) {
  std::lock_guard lock(mutex_);
  area_ = area;
  areaChanged_ = true;
}

// A rate of 0 becomes 1 and 60 becomes 50. Stream reads fps_ only when it starts, so a change
// while running applies from the next start.
void CScreenSource::SetFrameRate(double fps) { fps_ = std::clamp(fps, 1.0, 50.0); }

RectI CScreenSource::AreaRect(const CaptureArea& area) {
  RectI r;
  // Mode 2 uses the window's rectangle when the grabber finds it and otherwise keeps the region.
  if (area.mode == 0) {
    const auto screen = grabber_->Screen();
    r = {0, 0, screen.width, screen.height};
  } else {
    r = area.region;
    if (area.mode == 2) {
      if (const auto window = grabber_->WindowRect(area.window)) r = *window;
    }
  }
  // Reversed edges are swapped, then each side is kept between 1 and kMaxCaptureSide: left 100
  // with right 100 gives right 101, and left 0 with right 10000 gives right 8192.
  if (r.right < r.left) std::swap(r.left, r.right);
  if (r.bottom < r.top) std::swap(r.top, r.bottom);
  r.right = std::clamp(r.right, r.left + 1, r.left + kMaxCaptureSide);
  r.bottom = std::clamp(r.bottom, r.top + 1, r.top + kMaxCaptureSide);
  return r;
}

RectI CScreenSource::CurrentRect() {
  // Only the copy is taken under the lock, so the grabber is queried without holding mutex_.
  CaptureArea area;
  {
    std::lock_guard lock(mutex_);
    area = area_;
  }
  return AreaRect(area);
}

HRESULT CScreenSource::OnConnected(Pin*, const MediaType& type) {
  frameWidth_ = type.video.bmiHeader.biWidth;
  frameHeight_ = type.video.bmiHeader.biHeight;
  // Buffers of the old size are dropped. FreeFrame allocates one of the new size, and Run relies
  // on that non-empty list.
  frames_.clear();
  FreeFrame();
  return S_OK;
}

std::shared_ptr<std::vector<std::uint8_t>> CScreenSource::FreeFrame() {
  for (auto& frame : frames_) {
    // A use count of 1 means only frames_ holds the buffer. A buffer still held through a sample's
    // holder is skipped, and a new zero-filled one is added instead.
    if (frame.use_count() == 1) return frame;
  }
  frames_.push_back(
      std::make_shared<std::vector<std::uint8_t>>(static_cast<std::size_t>(Rgb24RowBytes(frameWidth_)) * frameHeight_, 0));
  return frames_.back();
}

HRESULT CScreenSource::Run() {
  // Running needs both a connected output and the buffer that OnConnected allocated.
  if (out_->ConnectedTo() == nullptr || frames_.empty()) return VFW_E_NOT_CONNECTED;
  std::unique_lock lock(mutex_);
  // A thread that already exists is only resumed: clearing paused_ and waking it ends its pause
  // wait.
  if (thread_.joinable()) {
    if (paused_) {
      paused_ = false;
      wake_.notify_all();
    }
    state_ = FilterState::Running;
    return S_OK;
  }
  lock.unlock();
  // A display that cannot deliver a picture now will not later: fail the run at once.
  const RectI first = CurrentRect();
  const RectI probe{first.left, first.top, first.left + frameWidth_, first.top + frameHeight_};
  if (!grabber_->Grab(probe, false, FreeFrame()->data())) return E_FAIL;
  lock.lock();
  stopping_ = false;
  paused_ = false;
  // areaChanged_ makes the new thread compute its rectangle before the first grab.
  areaChanged_ = true;
  framesDelivered_ = 0;
  thread_ = std::thread([this] { Stream(); });
  state_ = FilterState::Running;
  return S_OK;
}

HRESULT CScreenSource::Pause() {
  std::lock_guard lock(mutex_);
  if (thread_.joinable()) paused_ = true;
  state_ = FilterState::Paused;
  return S_OK;
}

HRESULT CScreenSource::Stop() {
  {
    std::lock_guard lock(mutex_);
    // Both waits in Stream check stopping_ under this lock. The join happens after the lock is
    // released because the thread must take the lock to see the flag.
    stopping_ = true;
    wake_.notify_all();
  }
  if (thread_.joinable()) thread_.join();
  state_ = FilterState::Stopped;
  return S_OK;
}

void CScreenSource::Stream() {
  using Clock = std::chrono::steady_clock;
  // The period is read once: at 21 fps it is about 47.6 ms.
  const auto period = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(1.0 / fps_));
  auto next = Clock::now();
  RectI rect;
  for (;;) {
    {
      std::unique_lock lock(mutex_);
      if (paused_) {
        wake_.wait(lock, [&] { return !paused_ || stopping_; });
        // After a pause the schedule restarts from now, so no catch-up frames follow.
        next = Clock::now();
      }
      wake_.wait_until(lock, next, [&] { return stopping_ || paused_; });
      if (stopping_) return;
      if (paused_) continue;
      // Only the top-left corner comes from the area; the size stays the connected frame size.
      if (areaChanged_ || area_.mode == 2) {  // a picked window is followed where it moves
        const RectI r = AreaRect(area_);
        rect = {r.left, r.top, r.left + frameWidth_, r.top + frameHeight_};
        areaChanged_ = false;
      }
    }
    const auto captured = Clock::now();
    // The grab runs outside the lock, so area changes and Stop are not blocked by a slow capture.
    std::shared_ptr<std::vector<std::uint8_t>> frame = FreeFrame();
    if (grabber_->Grab(rect, drawCursor_, frame->data())) {
      MediaSample sample;
      sample.data = frame->data();
      sample.length = frame->size();
      sample.time = StreamTimeOf(captured);
      // The holder keeps the buffer referenced while any receiver holds the sample, which keeps
      // FreeFrame from reusing it.
      sample.holder = frame;
      out_->Deliver(sample);
      framesDelivered_.fetch_add(1);
    }
    // Paced by the clock, not by the work: a late frame is followed by the next one on time,
    // and frames that cannot be made in time are skipped rather than queued.
    next += period;
    const auto now = Clock::now();
    // The schedule stays on its grid: with a 40 ms period and next 100 ms behind now, 100 % 40 is
    // 20, so the next frame is due 20 ms from now.
    if (next < now) next = now + (period - (now - next) % period);
  }
}

CScreenSource* mygetFilter(std::int32_t, std::int32_t interfaceConstant) {
  // The first argument is ignored; any other interface constant gives null.
  if (interfaceConstant != kScreenSourceInterface) return nullptr;
  auto grabber = platform::OpenScreenGrabber();
  if (!grabber) return nullptr;
  return new CScreenSource(std::move(grabber));
}

void mySetParam_init(CScreenSource* filter) {
  // A default CaptureArea has mode 0, the whole screen.
  if (filter) filter->SetCaptureArea({});
}

void mySetParam(CScreenSource* filter, std::int32_t mode, std::int32_t left, std::int32_t top, std::int32_t right,
                std::int32_t bottom, std::uint64_t window) {
  if (filter) filter->SetCaptureArea({mode, {left, top, right, bottom}, window});
}

void mySetParamOnlyAudio(CScreenSource* filter, std::int32_t flag) {
  if (filter) filter->SetOnlyAudio(flag);
}

} // namespace orvanta
