#pragma once
// The capture session: owns the session parameter record and, from the capture engine on,
// the capture pipeline. One instance for the life of the process, owned by Option.
#include <filesystem>

#include "capture/Cdataclass.h"

namespace orvanta {

inline constexpr std::string_view kCaptionTitle = "Orvanta屏幕录像";

enum class CaptureState { Closed, Previewing, Recording, Broadcasting, RecordingPaused, BroadcastPaused };

class UsbCamera {
public:
  // Loads the parameters from "0.bin" in `userFolder`.
  explicit UsbCamera(const std::filesystem::path& userFolder);
  // Saves the parameters; a file that cannot be written leaves the old one in place.
  virtual ~UsbCamera();
  UsbCamera(const UsbCamera&) = delete;
  UsbCamera& operator=(const UsbCamera&) = delete;

  bool IsClosed() const { return ClosedFlag; }
  // Releases the graph and sets the closed flag.
  virtual void Close();

  CDataClass Params;

protected:
  CaptureState State = CaptureState::Closed;
  bool ClosedFlag = false;
};

} // namespace orvanta
