#pragma once
// Looking into an ASF data packet for the start of a key frame, for viewers who join a live
// broadcast in the middle.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvanta {

struct AsfPayload {
  std::uint8_t streamNumber = 0;  // without the key-frame bit
  bool keyFrame = false;
  std::uint32_t mediaObject = 0;
  std::uint32_t offset = 0;  // into the media object
  std::size_t begin = 0;     // byte range of the whole payload (its header included)
  std::size_t end = 0;
};

struct AsfPacketLayout {
  std::size_t payloadsBegin = 0;  // first byte after the payload parsing information
  std::vector<AsfPayload> payloads;
  std::uint32_t sendTime = 0;  // ms
  std::uint16_t duration = 0;
  // Where the parsing information's parts lie, for rewriting.
  std::size_t errorCorrectionLength = 0;
  std::uint8_t lengthTypeFlags = 0;
  std::uint8_t propertyFlags = 0;
  std::uint32_t packetLength = 0;
  std::uint32_t sequence = 0;
  bool multiplePayloads = false;
  std::uint8_t payloadLengthType = 0;
};

// The layout of one data packet; nothing when it cannot be parsed.
std::optional<AsfPacketLayout> ParseAsfPacket(std::string_view packet);
// The index of the payload that begins a key frame of `videoStream`, if the packet holds one.
std::optional<std::size_t> KeyFrameStart(const AsfPacketLayout& layout, std::uint8_t videoStream);
// The packet with the payloads before `first` left out and the room they took given to padding,
// at the same size: a viewer that starts here sees no fragment of an earlier frame.
std::string TrimPacketBefore(std::string_view packet, const AsfPacketLayout& layout, std::size_t first);

} // namespace orvanta
