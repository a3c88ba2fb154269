#pragma once
// The chunk framing of Windows Media HTTP streaming: how the streaming muxer's output is read
// and how each chunk is framed for a client.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace orvanta::platform {

// Chunk types of the framed stream ('$' and a letter, little-endian).
inline constexpr std::uint16_t kChunkHeader = 0x4824;  // "$H"
inline constexpr std::uint16_t kChunkData = 0x4424;    // "$D"
inline constexpr std::uint16_t kChunkEnd = 0x4524;     // "$E"

// Splits the byte stream of framed chunks (as the muxer hands it over, in pieces of any size)
// into whole chunks: type and payload.
class ChunkReader {
public:
  using OnChunk = std::function<void(std::uint16_t type, std::string payload)>;
  explicit ChunkReader(OnChunk onChunk) : onChunk_(std::move(onChunk)) {}
  // False when the bytes cannot be framed chunks (the stream is then dropped).
  bool Feed(const std::uint8_t* data, std::size_t size);

private:
  OnChunk onChunk_;
  std::string pending_;
  bool broken_ = false;
};

// One chunk as a client receives it: the 4-byte prefix, for header and data chunks the 8-byte
// extension (sequence, incarnation, flags, length again), then the payload.
std::string FrameChunk(std::uint16_t type, std::uint32_t sequence, std::string_view payload);
// The end of the stream, reason 0 (a player then stops instead of reconnecting).
std::string EndChunk();

} // namespace orvanta::platform
