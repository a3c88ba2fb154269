#pragma once
// Burns one text, the caption or the date/time stamp, into video frames. The capture session
// owns one controller for each; both read their settings from the session's CDataClass.
// DrawCaption and DrawTime run on the streaming thread; everything else on the user-interface
// thread. The session's lock keeps them apart (the frame tap holds it for each frame).
#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

#include "capture/Cdataclass.h"
#include "capture/EngineMessages.h"
#include "capture/MediaTypes.h"
#include "overlay/Cautofont.h"
#include "overlay/PixelFormats.h"

namespace orvanta {

// The stamp's text for `format` 0 to 3 at `local`; any other format gives the empty text.
// Writes into `out` (no allocation) and returns the length.
std::size_t FormatTimeText(std::int32_t format, const std::tm& local, char (&out)[64]);

class COverlayController {
public:
  // `messages` receives "er" when the stamp cannot be rasterised; may be null.
  explicit COverlayController(CDataClass* params, ThrottledMessages* messages = nullptr);
  virtual ~COverlayController();
  COverlayController(const COverlayController&) = delete;
  COverlayController& operator=(const COverlayController&) = delete;

  virtual bool PrepareCaption();
  virtual bool DisableCaption();
  virtual void DrawCaption(std::uint8_t* frame);
  virtual void DrawTime(std::uint8_t* frame);
  virtual void EnableTime();
  virtual bool DisableTime();
  virtual bool CanRender();
  virtual void CreatePixelAdapter();
  virtual void CreateCaptionAdapter();
  virtual void CreateTimeAdapter();
  virtual void ResetCaptionFontAngle();
  virtual void ResetTimeFontAngle();
  virtual bool BlitCaption(std::uint8_t* frame);
  virtual bool BlitTime(std::uint8_t* frame);

  void SetCaptionPixelFormat(PixelFormatCode code);
  void SetTimePixelFormat(PixelFormatCode code);
  void SetFrameGeometry(const VIDEOINFOHEADER& format);
  void SetCaptionColor(std::uint8_t red, std::uint8_t green, std::uint8_t blue);
  void SetTimeColor(std::uint8_t red, std::uint8_t green, std::uint8_t blue);
  void ReloadCaptionFont();
  void ReloadTimeFont();
  bool RenderCaptionMask();
  bool RenderTimeMask();
  void FreeAdapter();
  void FreeMask();

  // The local time the stamp shows; tests replace it to fix the moment.
  using Clock = std::tm (*)();
  static std::tm LocalNow();
  Clock Now = LocalNow;

  std::unique_ptr<CBasePixel> Adapter;
  std::int32_t Enabled = 0;
  std::vector<std::uint8_t> MaskBits;
  std::int32_t FontDirty = 1;
  std::int32_t MaskStride = 0;
  PixelFormatCode PixelFormat = kPixelFormatNone;
  std::int32_t FrameWidth = 0;
  std::int32_t FrameHeight = 0;
  std::int32_t FrameStride = 0;
  std::uint16_t BitCount = 0;
  std::int32_t BottomUp = 1;
  TextExtent TextSize;
  CDataClass* Params;
  CAutoFont Font;

private:
  bool RenderMask(std::string_view text, const LOGFONTW& font, bool isCaption);
  bool Blit(std::uint8_t* frame, PointI position);

  ThrottledMessages* messages_;
  std::size_t timeTextLength_ = 0;
};

} // namespace orvanta
