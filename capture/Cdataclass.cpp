#include "capture/Cdataclass.h"

#include <system_error>

#include "platform/FileStore.h"
#include "settings/AppError.h"
#include "settings/BinaryIo.h"
#include "settings/Utf16.h"

namespace orvanta {

std::string WithFinalSeparator(std::string folder) {
  if (!folder.empty() && folder.back() != '/') folder.push_back('/');
  return folder;
}

CDataClass::CDataClass(std::filesystem::path parameterFile) : ParameterFile(std::move(parameterFile)) {}

void CDataClass::LoadParameters() {
  if (const auto bytes = platform::ReadWholeFile(ParameterFile)) Deserialize(*bytes);
}

bool CDataClass::SaveParameters() {
  return platform::WriteFileAtomically(ParameterFile, Serialize());
}

std::string EnsureFolder(const std::string& folder) {
  if (!folder.empty()) {
    std::error_code ec;
    if (std::filesystem::is_directory(folder, ec)) return folder;
    std::filesystem::create_directories(folder, ec);
    if (std::filesystem::is_directory(folder, ec)) return folder;
  }
  throw AppError("建立录像目录失败.");
}

std::string CDataClass::EnsureVideoFolder() const { return EnsureFolder(VideoFolder); }

std::string CDataClass::Serialize() {
  VideoFolder = WithFinalSeparator(VideoFolder);
  BinaryWriter w;
  const auto point = [&](const PointI& p) { w.I32(p.x); w.I32(p.y); };
  const auto rect = [&](const RectI& r) { w.I32(r.left); w.I32(r.top); w.I32(r.right); w.I32(r.bottom); };
  const auto color = [&](const Rgb8& c) { w.U8(c.red); w.U8(c.green); w.U8(c.blue); };
  const auto font = [&](const LOGFONTW& f) {
    std::string bytes;
    EncodeLogFont(f, bytes);
    w.Bytes(bytes.data(), bytes.size());
  };

  w.String16(Utf8ToUtf16(VideoFolder));        // 1
  w.String16(Utf8ToUtf16(CaptionText));        // 2
  point(CaptionPos);                           // 3
  font(CaptionFont);                           // 4
  color(CaptionColor);                         // 5-7
  w.I32(Reserved8);                            // 8
  w.I32(Reserved9);                            // 9
  rect(Reserved10);                            // 10
  w.I32(Reserved11);                           // 11
  w.U8(Reserved12);                            // 12
  w.I32(Reserved13);                           // 13
  w.F32(Reserved14);                           // 14
  w.I32(Reserved15);                           // 15
  w.U8(Reserved16);                            // 16
  w.U8(TimeOn);                                // 17
  w.I32(TimeFormat);                           // 18
  point(TimePos);                              // 19
  font(TimeFont);                              // 20
  color(TimeColor);                            // 21-23
  w.I32(MaxClients);                           // 24
  w.U32(Port);                                 // 25
  w.I32(SizeIndex);                            // 26
  w.U8(WithAudio);                             // 27
  w.I32(FrameRateIndex);                       // 28
  w.I32(BitRateKbps);                          // 29
  w.I32(Orientation);                          // 30
  w.U8(TimeOn);                                // 31
  rect(RegionRect);                            // 32
  w.String16(Utf8ToUtf16(AudioDeviceName));    // 33
  w.String16(Utf8ToUtf16(AudioDeviceId));      // 34
  return w.Data();
}

void CDataClass::Deserialize(std::string_view bytes) {
  BinaryReader in(bytes);
  // Each reader takes one item. An item cut off by the end of the data, or a string whose byte
  // count is negative, odd or beyond the data, ends the reading there: what came before stays.
  const auto str = [&](std::string& field, bool emptyWhenZero) {
    const auto count = in.I32();
    if (!count || *count < 0 || *count % 2 != 0 || static_cast<std::size_t>(*count) > in.Remaining()) {
      return false;
    }
    if (*count == 0) {
      if (emptyWhenZero) field.clear();
      return true;
    }
    const auto raw = *in.Bytes(static_cast<std::size_t>(*count));
    std::u16string text;
    for (std::size_t at = 0; at < raw.size(); at += 2) {
      const char16_t unit = BinaryReader::DecodeU16(raw, at);
      if (unit == u'\0') break;
      text.push_back(unit);
    }
    field = Utf16ToUtf8(text);
    return true;
  };
  const auto i32 = [&](std::int32_t& field) {
    const auto v = in.I32();
    if (v) field = *v;
    return v.has_value();
  };
  const auto u32 = [&](std::uint32_t& field) {
    const auto v = in.U32();
    if (v) field = *v;
    return v.has_value();
  };
  const auto u8 = [&](std::uint8_t& field) {
    const auto v = in.U8();
    if (v) field = *v;
    return v.has_value();
  };
  const auto flag = [&](bool& field) {
    const auto v = in.U8();
    if (v) field = *v != 0;
    return v.has_value();
  };
  const auto f32 = [&](float& field) {
    const auto v = in.F32();
    if (v) field = *v;
    return v.has_value();
  };
  const auto point = [&](PointI& p) {
    const auto b = in.Bytes(8);
    if (b) p = {static_cast<std::int32_t>(BinaryReader::DecodeU32(*b, 0)),
                static_cast<std::int32_t>(BinaryReader::DecodeU32(*b, 4))};
    return b.has_value();
  };
  const auto rect = [&](RectI& r) {
    const auto b = in.Bytes(16);
    if (b) r = {static_cast<std::int32_t>(BinaryReader::DecodeU32(*b, 0)),
                static_cast<std::int32_t>(BinaryReader::DecodeU32(*b, 4)),
                static_cast<std::int32_t>(BinaryReader::DecodeU32(*b, 8)),
                static_cast<std::int32_t>(BinaryReader::DecodeU32(*b, 12))};
    return b.has_value();
  };
  const auto font = [&](LOGFONTW& f) {
    const auto b = in.Bytes(kLogFontSize);
    if (b) f = DecodeLogFont(*b);
    return b.has_value();
  };
  const auto color = [&](Rgb8& c) { return u8(c.red) && u8(c.green) && u8(c.blue); };

  std::int32_t dropped = 0;
  RectI droppedRect;
  bool secondTimeOn = TimeOn;

  if (!str(VideoFolder, false)) return;                       // 1
  VideoFolder = WithFinalSeparator(VideoFolder);
  if (!str(CaptionText, true)) return;                        // 2
  if (!point(CaptionPos) || !font(CaptionFont) || !color(CaptionColor)) return;  // 3-7
  if (!i32(dropped)) return;                                  // 8: stays 50
  if (!i32(Reserved9) || !rect(Reserved10) || !i32(Reserved11) || !u8(Reserved12) ||
      !i32(Reserved13) || !f32(Reserved14) || !i32(Reserved15) || !u8(Reserved16)) {
    return;                                                   // 9-16
  }
  if (!flag(TimeOn) || !i32(TimeFormat) || !point(TimePos) || !font(TimeFont) || !color(TimeColor)) {
    return;                                                   // 17-23
  }
  if (!i32(MaxClients)) return;                               // 24
  if (!u32(Port)) return;                                     // 25
  if (Port < 80) Port = kDefaultPort;
  if (!i32(SizeIndex) || !flag(WithAudio) || !i32(FrameRateIndex) || !i32(BitRateKbps) ||
      !i32(Orientation)) {
    return;                                                   // 26-30
  }
  if (!flag(secondTimeOn)) return;                            // 31: the second read wins
  TimeOn = secondTimeOn;
  if (!rect(droppedRect)) return;                             // 32: the region is not restored
  if (!str(AudioDeviceName, false)) return;                   // 33
  str(AudioDeviceId, false);                                  // 34
}

} // namespace orvanta
