/*
 * Builds a recording's Windows Media profile as a plain value: an optional audio stream with fixed
 * settings, followed by a video stream whose bit rate, frame interval and size come from the
 * parameters. Video and Audio return the first stream of each major type, so FramesPerSecond finds
 * the video stream whether or not audio precedes it.
 */
#include "capture/WmProfile.h"

#include <algorithm>
#include <cstdlib>

namespace orvanta {

const WmStream* WmProfile::Video() const {
  for (const auto& s : streams) {
    if (s.majortype == WMMEDIATYPE_Video) return &s;
  }
  return nullptr;
}

const WmStream* WmProfile::Audio() const {
  for (const auto& s : streams) {
    if (s.majortype == WMMEDIATYPE_Audio) return &s;
  }
  return nullptr;
}

double WmProfile::FramesPerSecond() const {
  const WmStream* video = Video();
  // AvgTimePerFrame is in 100-ns units, so 1,000,000 gives 10 fps. A missing stream or an interval
  // that is not positive yields 0 instead of a division by zero.
  return video && video->video.AvgTimePerFrame > 0 ? 10'000'000.0 / static_cast<double>(video->video.AvgTimePerFrame) : 0;
}

std::pair<std::int32_t, std::int32_t> OutputSize(std::int32_t sizeIndex, std::int32_t frameWidth, std::int32_t frameHeight) {
  // Index 1 is a quarter, 2 is half and 3 is three quarters of the frame size; any other index
  // keeps the full size. For example, 1366x768 at index 3 gives 1024x576, and at index 1 it gives
  // 341x192, which becomes 340x192.
  const auto scale = [sizeIndex](std::int32_t v) {
    switch (sizeIndex) {
      case 1: return v / 4;
      case 2: return v / 2;
      case 3: return v * 3 / 4;
      default: return v;
    }
  };
  std::int32_t w = scale(frameWidth), h = scale(frameHeight);
  // Odd positive sizes lose one pixel to become even. Zero and negative values pass through
  // unchanged.
  if (w > 0 && w % 2 != 0) --w;
  if (h > 0 && h % 2 != 0) --h;
  return {w, h};
}

WmProfile BuildProfile(std::int32_t bitRateKbps, std::int32_t frameRateIndex, std::int32_t sizeIndex, bool withAudio,
                       std::int32_t frameWidth, std::int32_t frameHeight) {
  WmProfile profile;
  // The frame-rate list holds 1 to 50 frames a second; a stored index outside it must not
  // divide by zero.
  frameRateIndex = std::clamp(frameRateIndex, 0, 49);
  // Kilobits are counted as 1024 bits, so 500 kbps becomes 512000 bit/s, written both to the
  // stream and to dwBitRate.
  const std::uint32_t videoBitrate = static_cast<std::uint32_t>(bitRateKbps) * 1024u;
  if (withAudio) {
    WmStream a;
    a.majortype = WMMEDIATYPE_Audio;
    a.subtype = WMMEDIASUBTYPE_WMAudioV8;
    a.fixedSizeSamples = true;
    a.temporalCompression = false;
    a.sampleSize = 2973;
    a.formattype = WMFORMAT_WaveFormatEx;
    a.cbFormat = 28;
    a.streamNumber = 1;
    a.streamName = "OrvantaCam Audio Stream";
    a.connectionName = "OrvantaCam Audio";
    a.bufferWindow = 1000;
    a.bitrate = 128040;
    a.audio = {0x0161, 2, 44100, 16005, 2973, 16, 10};
    a.audioExtra = {0x00, 0x88, 0x00, 0x00, 0x0F, 0x00, 0xE9, 0x5C, 0x00, 0x00};
    profile.streams.push_back(a);
  }
  WmStream v;
  v.majortype = WMMEDIATYPE_Video;
  v.subtype = WMMEDIASUBTYPE_WMV2;
  v.fixedSizeSamples = false;
  v.temporalCompression = true;
  v.sampleSize = 0;
  v.formattype = FORMAT_VideoInfo;
  v.cbFormat = 88;
  // Stream numbers follow the push order: audio is 1 and video is 2, or video alone is 1.
  v.streamNumber = withAudio ? 2 : 1;
  v.streamName = "OrvantaCam Video Stream";
  v.connectionName = "OrvantaCam Video";
  v.bufferWindow = 0xFFFFFFFFu;
  v.bitrate = videoBitrate;
  const auto [w, h] = OutputSize(sizeIndex, frameWidth, frameHeight);
  v.video.rcSource = {0, 0, w, h};
  v.video.rcTarget = {0, 0, w, h};
  v.video.dwBitRate = videoBitrate;
  v.video.dwBitErrorRate = 0;
  // Index i means i+1 frames a second. Index 24 gives 400000 units, which is 25 fps.
  v.video.AvgTimePerFrame = 10'000'000 / (static_cast<std::int64_t>(frameRateIndex) + 1);
  v.video.bmiHeader.biSize = 40;
  v.video.bmiHeader.biWidth = w;
  v.video.bmiHeader.biHeight = h;
  v.video.bmiHeader.biPlanes = 1;
  v.video.bmiHeader.biBitCount = 24;
  v.video.bmiHeader.biCompression = kFourccWMV2;
  // Each row is padded to a multiple of 4 bytes. For w=340: 24*340+31 = 8191, masked to 8160 bits,
  // which is 1020 bytes; times 192 rows that gives 195840.
  v.video.bmiHeader.biSizeImage = static_cast<std::uint32_t>(std::abs(h)) * static_cast<std::uint32_t>(((24 * w + 31) & ~31) / 8);
  v.maxKeyFrameSpacing = kMaxKeyFrameSpacing;
  v.quality = kVideoQuality;
  profile.streams.push_back(v);
  return profile;
}

} // namespace orvanta
