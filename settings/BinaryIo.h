#pragma once
// Little-endian readers and writers for the program's fixed-record files.
#include <array>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

namespace orvanta {

class BinaryWriter {
public:
  void Bytes(const void* data, std::size_t size) {
    out_.append(static_cast<const char*>(data), size);
  }
  void U8(std::uint8_t v) { out_.push_back(static_cast<char>(v)); }
  void U16(std::uint16_t v) { U8(static_cast<std::uint8_t>(v)); U8(static_cast<std::uint8_t>(v >> 8)); }
  void U32(std::uint32_t v) { U16(static_cast<std::uint16_t>(v)); U16(static_cast<std::uint16_t>(v >> 16)); }
  void I32(std::int32_t v) { U32(static_cast<std::uint32_t>(v)); }
  void F32(float v) {
    std::uint32_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    U32(bits);
  }
  void Zeros(std::size_t n) { out_.append(n, '\0'); }
  // A string as an int32 byte count followed by its UTF-16LE code units.
  void String16(std::u16string_view text) {
    I32(static_cast<std::int32_t>(text.size() * 2));
    for (char16_t unit : text) U16(unit);
  }
  const std::string& Data() const { return out_; }

private:
  std::string out_;
};

// Reads items from the front of a byte buffer. A read that the remaining bytes cannot satisfy
// returns nothing and consumes nothing, so an item cut off by the end of a file changes nothing.
class BinaryReader {
public:
  explicit BinaryReader(std::string_view data) : data_(data) {}

  std::size_t Remaining() const { return data_.size(); }

  std::optional<std::string_view> Bytes(std::size_t n) {
    if (n > data_.size()) return std::nullopt;
    auto b = data_.substr(0, n);
    data_.remove_prefix(n);
    return b;
  }
  std::optional<std::uint8_t> U8() {
    auto b = Bytes(1);
    if (!b) return std::nullopt;
    return static_cast<std::uint8_t>((*b)[0]);
  }
  std::optional<std::uint32_t> U32() {
    auto b = Bytes(4);
    if (!b) return std::nullopt;
    return DecodeU32(*b);
  }
  std::optional<std::int32_t> I32() {
    auto v = U32();
    if (!v) return std::nullopt;
    return static_cast<std::int32_t>(*v);
  }
  std::optional<float> F32() {
    auto v = U32();
    if (!v) return std::nullopt;
    float f;
    std::memcpy(&f, &*v, sizeof f);
    return f;
  }

  static std::uint16_t DecodeU16(std::string_view b, std::size_t at = 0) {
    return static_cast<std::uint16_t>(static_cast<std::uint8_t>(b[at]) |
                                      static_cast<std::uint8_t>(b[at + 1]) << 8);
  }
  static std::uint32_t DecodeU32(std::string_view b, std::size_t at = 0) {
    return DecodeU16(b, at) | static_cast<std::uint32_t>(DecodeU16(b, at + 2)) << 16;
  }

private:
  std::string_view data_;
};

} // namespace orvanta
