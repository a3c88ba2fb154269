#include "capture/AsfPackets.h"


namespace orvanta {

namespace {

// Sizes coded in two bits: none, byte, word, dword.
std::size_t FieldSize(unsigned code) { return code == 3 ? 4 : code; }

class Cursor {
public:
  explicit Cursor(std::string_view data) : data_(data) {}
  bool Read(std::size_t size, std::uint32_t& value) {
    if (size > data_.size() - at_) return false;
    value = 0;
    for (std::size_t i = 0; i < size; ++i) value |= static_cast<std::uint32_t>(static_cast<std::uint8_t>(data_[at_ + i])) << (8 * i);
    at_ += size;
    return true;
  }
  bool Skip(std::size_t size) {
    if (size > data_.size() - at_) return false;
    at_ += size;
    return true;
  }
  std::size_t At() const { return at_; }
  std::size_t Left() const { return data_.size() - at_; }

private:
  std::string_view data_;
  std::size_t at_ = 0;
};

void PutLe(std::string& out, std::uint32_t value, std::size_t size) {
  for (std::size_t i = 0; i < size; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

} // namespace

std::optional<AsfPacketLayout> ParseAsfPacket(std::string_view packet) {
  AsfPacketLayout layout;
  Cursor c(packet);
  std::uint32_t v = 0;
  if (!c.Read(1, v)) return std::nullopt;
  if (v & 0x80) {  // error correction data present
    layout.errorCorrectionLength = v & 0x0F;
    if (!c.Skip(layout.errorCorrectionLength)) return std::nullopt;
    if (!c.Read(1, v)) return std::nullopt;
  }
  layout.lengthTypeFlags = static_cast<std::uint8_t>(v);
  if (!c.Read(1, v)) return std::nullopt;
  layout.propertyFlags = static_cast<std::uint8_t>(v);
  const std::uint8_t lt = layout.lengthTypeFlags, pf = layout.propertyFlags;
  layout.multiplePayloads = lt & 0x01;
  std::uint32_t padding = 0;
  if (!c.Read(FieldSize((lt >> 5) & 3), layout.packetLength) || !c.Read(FieldSize((lt >> 1) & 3), layout.sequence) ||
      !c.Read(FieldSize((lt >> 3) & 3), padding) || !c.Read(4, layout.sendTime)) {
    return std::nullopt;
  }
  std::uint32_t duration = 0;
  if (!c.Read(2, duration)) return std::nullopt;
  layout.duration = static_cast<std::uint16_t>(duration);
  std::uint32_t count = 1;
  if (layout.multiplePayloads) {
    if (!c.Read(1, v)) return std::nullopt;
    count = v & 0x3F;
    layout.payloadLengthType = static_cast<std::uint8_t>((v >> 6) & 3);
  }
  layout.payloadsBegin = c.At();
  const std::size_t usable = packet.size() - padding;
  for (std::uint32_t i = 0; i < count; ++i) {
    AsfPayload p;
    p.begin = c.At();
    std::uint32_t stream = 0, replicated = 0, length = 0;
    if (!c.Read(1, stream) || !c.Read(FieldSize((pf >> 4) & 3), p.mediaObject) ||
        !c.Read(FieldSize((pf >> 2) & 3), p.offset) || !c.Read(FieldSize(pf & 3), replicated)) {
      return std::nullopt;
    }
    p.streamNumber = static_cast<std::uint8_t>(stream & 0x7F);
    p.keyFrame = stream & 0x80;
    if (replicated == 1) return std::nullopt;  // compressed payloads: not written by our muxer
    if (!c.Skip(replicated)) return std::nullopt;
    if (layout.multiplePayloads) {
      if (!c.Read(FieldSize(layout.payloadLengthType), length)) return std::nullopt;
    } else {
      if (c.At() > usable) return std::nullopt;
      length = static_cast<std::uint32_t>(usable - c.At());
    }
    if (!c.Skip(length)) return std::nullopt;
    p.end = c.At();
    layout.payloads.push_back(p);
  }
  return layout;
}

std::optional<std::size_t> KeyFrameStart(const AsfPacketLayout& layout, std::uint8_t videoStream) {
  for (std::size_t i = 0; i < layout.payloads.size(); ++i) {
    const AsfPayload& p = layout.payloads[i];
    if (p.streamNumber == videoStream && p.keyFrame && p.offset == 0) return i;
  }
  return std::nullopt;
}

std::string TrimPacketBefore(std::string_view packet, const AsfPacketLayout& layout, std::size_t first) {
  if (first == 0 || first >= layout.payloads.size() || !layout.multiplePayloads) return std::string(packet);
  std::string out;
  if (layout.errorCorrectionLength) {
    out.push_back(static_cast<char>(0x80 | layout.errorCorrectionLength));
    out.append(packet.substr(1, layout.errorCorrectionLength));
  }
  // Same parsing information, but with a word-sized padding length to take up the room.
  const std::uint8_t lt = static_cast<std::uint8_t>((layout.lengthTypeFlags & ~0x18) | 0x10);
  out.push_back(static_cast<char>(lt));
  out.push_back(static_cast<char>(layout.propertyFlags));
  PutLe(out, layout.packetLength, FieldSize((lt >> 5) & 3));
  PutLe(out, layout.sequence, FieldSize((lt >> 1) & 3));
  const std::size_t paddingAt = out.size();
  PutLe(out, 0, 2);
  PutLe(out, layout.sendTime, 4);
  PutLe(out, layout.duration, 2);
  const auto kept = static_cast<std::uint8_t>(layout.payloads.size() - first);
  out.push_back(static_cast<char>((layout.payloadLengthType << 6) | kept));
  out.append(packet.substr(layout.payloads[first].begin, layout.payloads.back().end - layout.payloads[first].begin));
  if (out.size() > packet.size()) return std::string(packet);  // cannot be smaller: keep it whole
  const std::size_t padding = packet.size() - out.size();
  out[paddingAt] = static_cast<char>(padding & 0xFF);
  out[paddingAt + 1] = static_cast<char>((padding >> 8) & 0xFF);
  out.append(padding, '\0');
  return out;
}

} // namespace orvanta
