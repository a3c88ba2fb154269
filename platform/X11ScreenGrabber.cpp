// Screen pictures from the X server: MIT-SHM when the server offers it (XShmGetImage is about
// 200 times faster than XGetImage), the pointer from XFixes.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <X11/extensions/Xfixes.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <mutex>

#include "capture/Pipeline.h"
#include "platform/ScreenGrabber.h"
#include "platform/X11Common.h"

namespace orvanta::platform {
namespace {

RectI Intersect(const RectI& a, const RectI& b) {
  RectI r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right), std::min(a.bottom, b.bottom)};
  if (r.right <= r.left || r.bottom <= r.top) return {0, 0, 0, 0};
  return r;
}

class X11ScreenGrabber final : public ScreenGrabber {
public:
  explicit X11ScreenGrabber(Display* display) : display_(display) {
    root_ = DefaultRootWindow(display_);
    visual_ = DefaultVisual(display_, DefaultScreen(display_));
    depth_ = DefaultDepth(display_, DefaultScreen(display_));
    int major, minor;
    Bool pixmaps;
    useShm_ = XShmQueryVersion(display_, &major, &minor, &pixmaps) == True;
    int eventBase, errorBase;
    hasFixes_ = XFixesQueryExtension(display_, &eventBase, &errorBase) == True;
  }

  ~X11ScreenGrabber() override {
    ReleaseShm();
    XCloseDisplay(display_);
  }

  ScreenSize Screen() override {
    XWindowAttributes attributes{};
    if (!XGetWindowAttributes(display_, root_, &attributes)) return {};
    return {attributes.width, attributes.height};
  }

  std::optional<RectI> WindowRect(std::uint64_t window) override {
    if (window == 0) return std::nullopt;
    return ScreenRectOf(display_, window);
  }

  bool Grab(const RectI& area, bool withCursor, std::uint8_t* frame) override {
    const std::int32_t width = area.right - area.left;
    const std::int32_t height = area.bottom - area.top;
    if (width <= 0 || height <= 0) return false;
    const std::int32_t rowBytes = Rgb24RowBytes(width);
    const ScreenSize screen = CachedScreen();
    const RectI visible = Intersect(area, {0, 0, screen.width, screen.height});
    const bool whole = visible == area;
    if (!whole) std::memset(frame, 0, static_cast<std::size_t>(rowBytes) * height);
    if (visible.right == 0) return screen.width > 0;  // nothing of the area is on screen

    XImage* image = Capture(visible);
    if (image == nullptr) return false;
    if (withCursor && hasFixes_) DrawCursor(image, visible);
    Convert(image, visible.left - area.left, visible.top - area.top, height, rowBytes, frame);
    if (!useShm_) XDestroyImage(image);
    return true;
  }

private:
  // The screen size, asked again at most twice a second: it changes only with the display mode.
  ScreenSize CachedScreen() {
    const auto now = std::chrono::steady_clock::now();
    if (now - screenAsked_ > std::chrono::milliseconds(500) || cachedScreen_.width <= 0) {
      cachedScreen_ = Screen();
      screenAsked_ = now;
    }
    return cachedScreen_;
  }

  XImage* Capture(const RectI& r) {
    const int w = r.right - r.left, h = r.bottom - r.top;
    if (useShm_ && PrepareShm(w, h)) {
      const int errorsBefore = X11ErrorCount();
      if (XShmGetImage(display_, root_, shmImage_, r.left, r.top, AllPlanes) && X11ErrorCount() == errorsBefore) {
        return shmImage_;
      }
      XSync(display_, False);
      return nullptr;
    }
    return XGetImage(display_, root_, r.left, r.top, static_cast<unsigned>(w), static_cast<unsigned>(h), AllPlanes,
                     ZPixmap);
  }

  // An image of w x h on a shared segment, remade only when the size changes.
  bool PrepareShm(int w, int h) {
    if (shmImage_ && shmImage_->width == w && shmImage_->height == h) return true;
    const std::size_t needed = static_cast<std::size_t>(w) * h * 4;
    if (shmImage_ && needed <= segmentSize_) {
      // Same segment, new image header.
      shmImage_->data = nullptr;
      XDestroyImage(shmImage_);
      shmImage_ = XShmCreateImage(display_, visual_, static_cast<unsigned>(depth_), ZPixmap, nullptr, &shm_,
                                  static_cast<unsigned>(w), static_cast<unsigned>(h));
      if (shmImage_) shmImage_->data = shm_.shmaddr;
      return shmImage_ != nullptr;
    }
    ReleaseShm();
    shmImage_ = XShmCreateImage(display_, visual_, static_cast<unsigned>(depth_), ZPixmap, nullptr, &shm_,
                                static_cast<unsigned>(w), static_cast<unsigned>(h));
    if (!shmImage_) return useShm_ = false;
    segmentSize_ = static_cast<std::size_t>(shmImage_->bytes_per_line) * shmImage_->height;
    shm_.shmid = shmget(IPC_PRIVATE, segmentSize_, IPC_CREAT | 0600);
    if (shm_.shmid < 0) return useShm_ = false;
    shm_.shmaddr = shmImage_->data = static_cast<char*>(shmat(shm_.shmid, nullptr, 0));
    shm_.readOnly = False;
    const int errorsBefore = X11ErrorCount();
    const bool attached = shm_.shmaddr != reinterpret_cast<char*>(-1) && XShmAttach(display_, &shm_);
    XSync(display_, False);
    shmctl(shm_.shmid, IPC_RMID, nullptr);  // freed by the kernel once both sides detach
    if (!attached || X11ErrorCount() != errorsBefore) {
      ReleaseShm();
      return useShm_ = false;
    }
    attached_ = true;
    return true;
  }

  void ReleaseShm() {
    if (shmImage_) {
      if (attached_) {
        XShmDetach(display_, &shm_);
        XSync(display_, False);
      }
      if (shm_.shmaddr && shm_.shmaddr != reinterpret_cast<char*>(-1)) shmdt(shm_.shmaddr);
      shmImage_->data = nullptr;
      XDestroyImage(shmImage_);
    }
    shmImage_ = nullptr;
    shm_ = {};
    segmentSize_ = 0;
    attached_ = false;
  }

  // Blends the pointer (premultiplied ARGB) into the captured image.
  void DrawCursor(XImage* image, const RectI& visible) {
    if (image->bits_per_pixel != 32) return;
    XFixesCursorImage* cursor = XFixesGetCursorImage(display_);
    if (!cursor) return;
    const int left = cursor->x - cursor->xhot - visible.left;
    const int top = cursor->y - cursor->yhot - visible.top;
    for (int cy = 0; cy < cursor->height; ++cy) {
      const int y = top + cy;
      if (y < 0 || y >= image->height) continue;
      auto* row = reinterpret_cast<std::uint8_t*>(image->data + static_cast<std::ptrdiff_t>(y) * image->bytes_per_line);
      for (int cx = 0; cx < cursor->width; ++cx) {
        const int x = left + cx;
        if (x < 0 || x >= image->width) continue;
        const auto argb = static_cast<std::uint32_t>(cursor->pixels[cy * cursor->width + cx]);
        const std::uint32_t alpha = argb >> 24;
        if (alpha == 0) continue;
        std::uint8_t* px = row + 4 * x;
        for (int c = 0; c < 3; ++c) {
          const std::uint32_t src = (argb >> (8 * c)) & 0xFF;
          px[c] = static_cast<std::uint8_t>(std::min<std::uint32_t>(255, src + px[c] * (255 - alpha) / 255));
        }
      }
    }
    XFree(cursor);
  }

  // Copies the image into the frame at (dx, dy) of the area, turning 32-bit top-down rows into
  // 24-bit bottom-up ones.
  void Convert(XImage* image, int dx, int dy, int frameHeight, std::int32_t rowBytes, std::uint8_t* frame) {
    const bool fastPath = image->bits_per_pixel == 32 && image->byte_order == LSBFirst && image->red_mask == 0xFF0000 &&
                          image->green_mask == 0x00FF00 && image->blue_mask == 0x0000FF;
    for (int y = 0; y < image->height; ++y) {
      std::uint8_t* out = frame + static_cast<std::ptrdiff_t>(frameHeight - 1 - (dy + y)) * rowBytes + 3 * dx;
      if (fastPath) {
        const auto* in = reinterpret_cast<const std::uint8_t*>(image->data + static_cast<std::ptrdiff_t>(y) * image->bytes_per_line);
        const int w = image->width;
        int x = 0;
        // Four pixels at a time: 16 bytes in, 12 bytes out.
        for (; x + 4 <= w; x += 4, in += 16, out += 12) {
          std::uint32_t p[4];
          std::memcpy(p, in, 16);
          const std::uint32_t o0 = (p[0] & 0xFFFFFF) | (p[1] << 24);
          const std::uint32_t o1 = ((p[1] >> 8) & 0xFFFF) | (p[2] << 16);
          const std::uint32_t o2 = ((p[2] >> 16) & 0xFF) | (p[3] << 8);
          std::memcpy(out, &o0, 4);
          std::memcpy(out + 4, &o1, 4);
          std::memcpy(out + 8, &o2, 4);
        }
        for (; x < w; ++x, in += 4, out += 3) {
          out[0] = in[0];
          out[1] = in[1];
          out[2] = in[2];
        }
      } else {
        for (int x = 0; x < image->width; ++x, out += 3) {
          const unsigned long pixel = XGetPixel(image, x, y);
          out[0] = Channel(pixel, image->blue_mask);
          out[1] = Channel(pixel, image->green_mask);
          out[2] = Channel(pixel, image->red_mask);
        }
      }
    }
  }

  static std::uint8_t Channel(unsigned long pixel, unsigned long mask) {
    if (mask == 0) return 0;
    int shift = 0;
    while (!((mask >> shift) & 1)) ++shift;
    const unsigned long bits = mask >> shift;
    const unsigned long value = (pixel & mask) >> shift;
    return static_cast<std::uint8_t>(value * 255 / bits);
  }

  Display* display_;
  Window root_;
  Visual* visual_;
  int depth_;
  bool useShm_ = false;
  bool hasFixes_ = false;
  XShmSegmentInfo shm_{};
  XImage* shmImage_ = nullptr;
  std::size_t segmentSize_ = 0;
  bool attached_ = false;
  ScreenSize cachedScreen_;
  std::chrono::steady_clock::time_point screenAsked_;
};

} // namespace

std::unique_ptr<ScreenGrabber> OpenScreenGrabber() {
  InstallX11ErrorHandler();
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) return nullptr;
  return std::make_unique<X11ScreenGrabber>(display);
}

} // namespace orvanta::platform
