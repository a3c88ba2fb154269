/*
 * Frames chunks for a byte stream. Each chunk starts with a two-byte type, whose low byte is '$',
 * and a two-byte little-endian length; header and data chunks add eight more bytes.
 * ChunkReader::Feed buffers input across calls and passes each complete chunk's payload to its
 * callback. FrameChunk and EndChunk build outgoing chunks.
 */
#include "platform/MmshFraming.h"

namespace orvanta::platform {

namespace {

constexpr std::size_t kPrefixBytes = 4;
constexpr std::size_t kExtensionBytes = 8;

void PutLe(std::string& out, std::uint32_t value, std::size_t size) {
  for (std::size_t i = 0; i < size; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

} // namespace

// Bytes collect in pending_; only whole chunks are consumed, and the consumed bytes are erased
// once at the end. The length counts the bytes after the prefix. For an extended chunk with length
// 20, the payload is 12 bytes. Once the stream is broken, every later call returns false.
bool ChunkReader::Feed(const std::uint8_t* data, std::size_t size) {
  if (broken_) return false;
  pending_.append(reinterpret_cast<const char*>(data), size);
  std::size_t at = 0;
  while (pending_.size() - at >= kPrefixBytes) {
    const auto* p = reinterpret_cast<const std::uint8_t*>(pending_.data() + at);
    const std::uint16_t type = static_cast<std::uint16_t>(p[0] | p[1] << 8);
    const std::size_t length = static_cast<std::size_t>(p[2] | p[3] << 8);
    if (p[0] != '$') {
      broken_ = true;
      return false;
    }
    if (pending_.size() - at < kPrefixBytes + length) break;
    const bool extended = type == kChunkHeader || type == kChunkData;
    if (extended && length < kExtensionBytes) {
      broken_ = true;
      return false;
    }
    const std::size_t skip = kPrefixBytes + (extended ? kExtensionBytes : 0);
    onChunk_(type, pending_.substr(at + skip, kPrefixBytes + length - skip));
    at += kPrefixBytes + length;
  }
  pending_.erase(0, at);
  return true;
}

// The length covers the extension and the payload, and is repeated at the end of the extension.
// For example, a 100-byte payload gives length 108 and a 112-byte chunk.
std::string FrameChunk(std::uint16_t type, std::uint32_t sequence, std::string_view payload) {
  const auto length = static_cast<std::uint32_t>(payload.size() + kExtensionBytes);
  std::string out;
  out.reserve(kPrefixBytes + kExtensionBytes + payload.size());
  PutLe(out, type, 2);
  PutLe(out, length, 2);
  PutLe(out, sequence, 4);
  out.push_back(0);  // incarnation
  out.push_back(type == kChunkHeader ? 0x0C : 0);  // flags: the header chunk is complete in itself
  PutLe(out, length, 2);
  out.append(payload);
  return out;
}

std::string EndChunk() {
  std::string out;
  PutLe(out, kChunkEnd, 2);
  // A length of 4 covers the reason field that follows.
  PutLe(out, 4, 2);
  PutLe(out, 0, 4);  // reason 0: the broadcast ended normally
  return out;
}

} // namespace orvanta::platform
