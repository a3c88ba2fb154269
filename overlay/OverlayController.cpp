/*
 * Burns one text into frames in two stages. RenderMask builds a one-bit mask of the text with
 * CAutoFont, rebuilding the font only after a Reload call has set FontDirty. Blit walks that mask
 * and has the pixel adapter write the colour wherever a bit is 0. The adapter comes from the pixel
 * format and its colour from the session parameters, and Blit places pixels with the geometry
 * SetFrameGeometry took from the video format, so format and geometry must be set before drawing.
 * Enabled carries whether the last preparation or render succeeded. The caption is rendered once
 * by PrepareCaption, while the stamp is formatted and rendered again for every frame.
 */
#include "overlay/OverlayController.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace orvanta {

namespace {
constexpr const char* kWeekdays[] = {"Sun.", "Mon.", "Tues.", "Wed.", "Thur.", "Fri.", "Sat."};
constexpr const char* kRenderFailure = "er";
} // namespace

std::size_t FormatTimeText(std::int32_t format, const std::tm& t, char (&out)[64]) {
  const int year = t.tm_year + 1900;
  const int month = t.tm_mon + 1;
  // Clamping the weekday keeps a malformed tm_wday from indexing outside the seven names.
  const char* weekday = kWeekdays[std::clamp(t.tm_wday, 0, 6)];
  int n = 0;
  switch (format) {
    case 0:
      n = std::snprintf(out, sizeof out, "%04d/%02d/%02d:%02d:%02d:%02d", year, month, t.tm_mday, t.tm_hour,
                        t.tm_min, t.tm_sec);
      break;
    case 1:
      n = std::snprintf(out, sizeof out, "%04d/%02d/%02d/%s:%02d:%02d:%02d", year, month, t.tm_mday, weekday,
                        t.tm_hour, t.tm_min, t.tm_sec);
      break;
    case 2:
      n = std::snprintf(out, sizeof out, "%s:%02d:%02d:%02d", weekday, t.tm_hour, t.tm_min, t.tm_sec);
      break;
    case 3:
      n = std::snprintf(out, sizeof out, "%02d:%02d:%02d", t.tm_hour, t.tm_min, t.tm_sec);
      break;
    default:
      out[0] = '\0';
  }
  // snprintf returns the length it would have written, so the result is capped at 63 characters;
  // an error or an unknown format gives 0. For format 3 at 9:05:07 the text is "09:05:07" and 8 is
  // returned.
  return n > 0 ? std::min(static_cast<std::size_t>(n), sizeof out - 1) : 0;
}

std::tm COverlayController::LocalNow() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  // If localtime_r fails, the zero-initialised tm is returned.
  localtime_r(&now, &local);
  return local;
}

COverlayController::COverlayController(CDataClass* params, ThrottledMessages* messages)
    : Params(params), messages_(messages) {}

COverlayController::~COverlayController() {
  FreeAdapter();
  FreeMask();
}

bool COverlayController::PrepareCaption() {
  if (Params->CaptionText.empty()) {
    Enabled = 0;
  } else {
    // The mask is only rendered when an adapter exists, since Blit cannot draw without one.
    Enabled = Adapter != nullptr;
    if (Enabled) Enabled = RenderCaptionMask();
  }
  return Enabled != 0;
}

bool COverlayController::DisableCaption() {
  Enabled = 0;
  return true;
}

void COverlayController::DrawCaption(std::uint8_t* frame) {
  if (Enabled) BlitCaption(frame);
}

void COverlayController::DrawTime(std::uint8_t* frame) {
  if (!Params->TimeOn) return;
  // The stamp's text changes with the clock, so its mask is rebuilt on every frame and Enabled
  // follows the result.
  Enabled = RenderTimeMask();
  if (Enabled) {
    BlitTime(frame);
  } else if (timeTextLength_ > 0 && messages_) {
    // An unknown format has no text to draw; only a text that could not be drawn is a failure.
    messages_->Show(kRenderFailure);
  }
}

void COverlayController::EnableTime() { Enabled = Adapter != nullptr; }

bool COverlayController::DisableTime() {
  Enabled = 0;
  return true;
}

bool COverlayController::CanRender() { return true; }

void COverlayController::CreatePixelAdapter() {
  std::unique_ptr<CBasePixel> adapter;
  std::uint8_t bytes = 0;
  // The None and Other codes return early without touching Adapter. The Set…PixelFormat methods
  // free it first, so it then stays null and nothing is drawn.
  switch (PixelFormat) {
    case kPixelFormatRGB8: adapter = std::make_unique<CPixelRGB8>(); bytes = 1; break;
    case kPixelFormatRGB555: adapter = std::make_unique<CPixelRGB555>(); bytes = 2; break;
    case kPixelFormatRGB565: adapter = std::make_unique<CPixelRGB565>(); bytes = 2; break;
    case kPixelFormatRGB24: adapter = std::make_unique<CPixelRGB24>(); bytes = 3; break;
    case kPixelFormatRGB32: adapter = std::make_unique<CPixelRGB32>(); bytes = 4; break;
    default: return;
  }
  // PixelAddress steps by this count, so it must match the format's bytes per pixel.
  adapter->SetBytesPerPixel(bytes);
  Adapter = std::move(adapter);
}

void COverlayController::CreateCaptionAdapter() {
  CreatePixelAdapter();
  if (Adapter) Adapter->SetColor(Params->CaptionColor.red, Params->CaptionColor.green, Params->CaptionColor.blue);
}

void COverlayController::CreateTimeAdapter() {
  CreatePixelAdapter();
  if (Adapter) Adapter->SetColor(Params->TimeColor.red, Params->TimeColor.green, Params->TimeColor.blue);
}

void COverlayController::ResetCaptionFontAngle() {
  Params->CaptionFont.lfEscapement = 0;
  Params->CaptionFont.lfOrientation = 0;
}

void COverlayController::ResetTimeFontAngle() {
  Params->TimeFont.lfEscapement = 0;
  Params->TimeFont.lfOrientation = 0;
}

bool COverlayController::BlitCaption(std::uint8_t* frame) {
  if (frame == nullptr) return false;
  return Blit(frame, Params->CaptionPos);
}

bool COverlayController::BlitTime(std::uint8_t* frame) {
  if (frame == nullptr) return false;
  return Blit(frame, Params->TimePos);
}

void COverlayController::SetCaptionPixelFormat(PixelFormatCode code) {
  if (code == PixelFormat) return;
  FreeAdapter();
  PixelFormat = code;
  CreateCaptionAdapter();
}

void COverlayController::SetTimePixelFormat(PixelFormatCode code) {
  if (code == PixelFormat) return;
  FreeAdapter();
  PixelFormat = code;
  CreateTimeAdapter();
}

void COverlayController::SetFrameGeometry(const VIDEOINFOHEADER& format) {
  FrameWidth = format.bmiHeader.biWidth;
  FrameHeight = std::abs(format.bmiHeader.biHeight);
  BitCount = format.bmiHeader.biBitCount;
  // Rows are padded to whole 4-byte words: 101 pixels of 24 bits take 303 bytes and are stored in
  // 304. A bit count of zero or not a multiple of 8 uses the width instead.
  FrameStride = (BitCount == 0 || BitCount % 8 != 0) ? FrameWidth : ((BitCount / 8 * FrameWidth + 3) & ~3);
  // A positive height marks a bottom-up frame; its magnitude is the row count.
  BottomUp = format.bmiHeader.biHeight > 0;
}

void COverlayController::SetCaptionColor(std::uint8_t red, std::uint8_t green, std::uint8_t blue) {
  Params->CaptionColor = {red, green, blue};
  if (Adapter) Adapter->SetColor(red, green, blue);
}

void COverlayController::SetTimeColor(std::uint8_t red, std::uint8_t green, std::uint8_t blue) {
  Params->TimeColor = {red, green, blue};
  if (Adapter) Adapter->SetColor(red, green, blue);
}

void COverlayController::ReloadCaptionFont() {
  // Only marks the font. RenderMask rebuilds it on the next render from the parameters whose
  // angles are zeroed here.
  FontDirty = 1;
  ResetCaptionFontAngle();
}

void COverlayController::ReloadTimeFont() {
  FontDirty = 1;
  ResetTimeFontAngle();
}

bool COverlayController::RenderCaptionMask() { return RenderMask(Params->CaptionText, Params->CaptionFont, true); }

bool COverlayController::RenderTimeMask() {
  char text[64];
  timeTextLength_ = FormatTimeText(Params->TimeFormat, Now(), text);
  return RenderMask(std::string_view(text, timeTextLength_), Params->TimeFont, false);
}

bool COverlayController::RenderMask(std::string_view text, const LOGFONTW& font, bool isCaption) {
  // FontDirty is cleared even when creation fails, so a face that cannot be loaded is not retried
  // until the next reload.
  if (FontDirty) {
    Font.CreateFromLogFont(font);
    FontDirty = 0;
  }
  if (!Font.HasFont()) return false;
  TextSize = Font.Measure(text);
  if (isCaption && !CanRender()) return false;
  if (TextSize.cx <= 0 || TextSize.cy <= 0) return false;  // nothing to draw
  // Whole 32-bit words per row: a 45-pixel text needs (76 >> 3) & ~3 = 8 bytes.
  const std::int32_t stride = MaskStrideFor(TextSize.cx);
  if (!Font.Rasterize(text, TextSize, stride, MaskBits)) return false;
  // MaskStride changes only after Rasterize succeeds, while TextSize was already updated by
  // Measure above.
  MaskStride = stride;
  return true;
}

void COverlayController::FreeAdapter() { Adapter.reset(); }

void COverlayController::FreeMask() {
  MaskBits.clear();
  // shrink_to_fit asks the vector to give back the capacity that Rasterize would otherwise keep
  // reusing.
  MaskBits.shrink_to_fit();
  MaskStride = 0;
}

bool COverlayController::Blit(std::uint8_t* frame, PointI position) {
  const std::int32_t x = position.x, y = position.y;
  const std::int32_t W = FrameWidth, H = FrameHeight, S = FrameStride;
  const std::int32_t cx = TextSize.cx, cy = TextSize.cy;
  if (x >= W || y >= H || cx <= 0 || cy <= 0 || !Adapter) return false;
  // cols and rows are the clipped right and bottom bounds in mask coordinates; a text reaching
  // past the frame edge is cut there.
  const std::int32_t cols = std::min(W - x, cx);
  const std::int32_t rows = std::min(H - y, cy);
  // A negative position (a hand-edited record) clips at the left and top edges as well.
  const std::int32_t firstCol = std::max(0, -x);
  const std::int32_t firstRow = std::max(0, -y);
  if (firstCol >= cols || firstRow >= rows) return false;
  // Refuses to read past the mask when TextSize and the stored mask disagree, as after a Rasterize
  // that failed once Measure had changed TextSize.
  if (MaskStride < MaskStrideFor(cx) || MaskBits.size() < static_cast<std::size_t>(MaskStride) * cy) return false;

  // In a bottom-up frame the top image row is the last in memory, so drawing starts there and
  // steps backwards by the stride.
  const std::ptrdiff_t step = BottomUp ? -static_cast<std::ptrdiff_t>(S) : S;
  std::uint8_t* const start = BottomUp ? frame + static_cast<std::ptrdiff_t>(S) * (H - 1) : frame;
  // Byte offset of the first drawn column: at 24 bits and x = 5 it is 15.
  const std::ptrdiff_t firstColumnOffset = (static_cast<std::ptrdiff_t>(BitCount) * (x + firstCol)) / 8;
  CBasePixel& adapter = *Adapter;
  for (std::int32_t i = firstRow; i < rows; ++i) {
    std::uint8_t* const row = start + step * (y + i) + firstColumnOffset;
    // Mask rows are stored bottom-up too, so image row i reads mask row cy - 1 - i.
    const std::uint8_t* const mask = MaskBits.data() + static_cast<std::size_t>(cy - 1 - i) * MaskStride;
    for (std::int32_t j = firstCol; j < cols; ++j) {
      // Bit j of the row lies in byte j >> 3 under mask 0x80 >> (j & 7); column 10, for example,
      // is byte 1 with bit 0x20. A clear bit is ink, drawn at frame column j - firstCol from the
      // offset above.
      if ((mask[j >> 3] & (0x80 >> (j & 7))) == 0) adapter.WritePixel(adapter.PixelAddress(row, j - firstCol));
    }
  }
  return true;
}

} // namespace orvanta
