#pragma once
// The session parameter record: everything a capture session needs to know, kept in "0.bin"
// in the user folder. The user-interface thread writes the fields; the streaming thread reads
// the orientation, caption and stamp fields for every frame (under the session's lock where
// the capture session says so).
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "overlay/LogFont.h"

namespace orvanta {

struct PointI {
  std::int32_t x = 0;
  std::int32_t y = 0;
  bool operator==(const PointI&) const = default;
};

struct RectI {
  std::int32_t left = 0;
  std::int32_t top = 0;
  std::int32_t right = 0;
  std::int32_t bottom = 0;
  bool operator==(const RectI&) const = default;
};

struct Rgb8 {
  std::uint8_t red = 0;
  std::uint8_t green = 0;
  std::uint8_t blue = 0;
  bool operator==(const Rgb8&) const = default;
};

inline constexpr std::string_view kUnsetCaption = "noset";
inline constexpr std::uint32_t kDefaultPort = 8081;

class CDataClass {
public:
  // Every field at its default; `parameterFile` is where Load/SaveParameters read and write.
  explicit CDataClass(std::filesystem::path parameterFile = {});

  // Reads the file; a missing file keeps the defaults. A record cut short loads what it holds.
  void LoadParameters();
  // Replaces the file whole; false when it cannot be written (the old file then stays).
  bool SaveParameters();
  // The video folder, created with its parents when missing; throws AppError("建立录像目录失败.").
  std::string EnsureVideoFolder() const;

  // The file's bytes for the current fields, and the loading rules applied to given bytes.
  std::string Serialize();
  void Deserialize(std::string_view bytes);

  std::int32_t MaxClients = 2;
  std::uint32_t Port = kDefaultPort;
  std::int32_t SizeIndex = 0;
  std::int32_t FrameRateIndex = 20;
  std::int32_t BitRateKbps = 1335;
  bool WithAudio = false;
  std::int32_t Orientation = 0;  // 0 upright, 1 flipped top to bottom, 2 mirrored
  std::string AudioDeviceName;
  std::string AudioDeviceId;
  std::string VideoFolder;  // ends with "/" once loaded or saved (unless empty)
  std::string CaptionText{kUnsetCaption};
  PointI CaptionPos{10, 2};
  LOGFONTW CaptionFont = DefaultLogFont();
  Rgb8 CaptionColor{255, 0, 0};
  bool TimeOn = true;
  std::int32_t TimeFormat = 0;
  PointI TimePos{10, 30};
  LOGFONTW TimeFont = DefaultLogFont();
  Rgb8 TimeColor{255, 0, 0};
  std::int32_t CaptureMode = 0;  // 0 full screen, 1 region (a picked window is a region)
  RectI RegionRect{60, 60, 300, 300};
  std::uint64_t CaptureWindow = 0;  // the window picked last; 0 for none

  // Stored and loaded, used by no operation.
  std::int32_t Reserved8 = 50;
  std::int32_t Reserved9 = 8;
  RectI Reserved10{20, 20, 200, 200};
  std::int32_t Reserved11 = 3;
  std::uint8_t Reserved12 = 0;
  std::int32_t Reserved13 = 2;
  float Reserved14 = 1.0f;
  std::int32_t Reserved15 = 0;
  std::uint8_t Reserved16 = 0;

  std::filesystem::path ParameterFile;
};

// `folder`, created with its parents when missing; throws AppError("建立录像目录失败.").
std::string EnsureFolder(const std::string& folder);

// `folder` with a final "/" (an empty folder stays empty).
std::string WithFinalSeparator(std::string folder);

} // namespace orvanta
