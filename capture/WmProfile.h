#pragma once
// The Windows Media profile of a recording or broadcast, computed from the session parameters
// and the connected frame size as a plain value. The encoders take their settings from it;
// what the container has no place for (stream and connection names, buffer windows, the
// audio format's extra bytes, quality) is kept here as the profile describes it.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "capture/MediaTypes.h"
#include "capture/Pipeline.h"

namespace orvanta {

inline constexpr Guid WMMEDIATYPE_Audio = MEDIATYPE_Audio;
inline constexpr Guid WMMEDIATYPE_Video = MEDIATYPE_Video;
inline constexpr Guid WMMEDIASUBTYPE_WMAudioV8 = {0x00000161, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};
inline constexpr Guid WMMEDIASUBTYPE_WMV2 = {0x32564D57, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};
inline constexpr Guid WMFORMAT_WaveFormatEx = FORMAT_WaveFormatEx;
inline constexpr std::uint32_t kFourccWMV2 = 0x32564D57;
inline constexpr std::int64_t kMaxKeyFrameSpacing = 30'000'000;  // 3 s in 100-ns units
inline constexpr std::uint32_t kVideoQuality = 70;

struct WmStream {
  Guid majortype = GUID_NULL;
  Guid subtype = GUID_NULL;
  bool fixedSizeSamples = false;
  bool temporalCompression = false;
  std::uint32_t sampleSize = 0;
  Guid formattype = GUID_NULL;
  std::uint32_t cbFormat = 0;
  std::uint16_t streamNumber = 0;
  std::string streamName;
  std::string connectionName;
  std::uint32_t bufferWindow = 0;  // ms; 0xFFFFFFFF: as the codec chooses
  std::uint32_t bitrate = 0;       // bit/s
  WAVEFORMATEX audio{};
  std::array<std::uint8_t, 10> audioExtra{};  // the bytes after the WAVEFORMATEX
  VIDEOINFOHEADER video{};
  std::int64_t maxKeyFrameSpacing = 0;  // 100-ns units
  std::uint32_t quality = 0;
};

struct WmProfile {
  std::vector<WmStream> streams;  // audio first when present, then video
  const WmStream* Video() const;
  const WmStream* Audio() const;
  // Frames a second of the video stream.
  double FramesPerSecond() const;
};

// The output size for `sizeIndex` from the connected frame size; odd results lose one pixel.
std::pair<std::int32_t, std::int32_t> OutputSize(std::int32_t sizeIndex, std::int32_t frameWidth, std::int32_t frameHeight);

// The profile for these parameters and frame size.
WmProfile BuildProfile(std::int32_t bitRateKbps, std::int32_t frameRateIndex, std::int32_t sizeIndex, bool withAudio,
                       std::int32_t frameWidth, std::int32_t frameHeight);

} // namespace orvanta
