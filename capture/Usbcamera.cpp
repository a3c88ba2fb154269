#include "capture/Usbcamera.h"

namespace orvanta {

UsbCamera::UsbCamera(const std::filesystem::path& userFolder) : Params(userFolder / "0.bin") {
  Params.LoadParameters();
  if (Params.CaptionText == kUnsetCaption) Params.CaptionText = std::string(kCaptionTitle);
}

UsbCamera::~UsbCamera() { Params.SaveParameters(); }

void UsbCamera::Close() {
  State = CaptureState::Closed;
  ClosedFlag = true;
}

} // namespace orvanta
