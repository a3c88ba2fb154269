// Finding and repairing recordings that were cut off before their writer finished them.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <vector>

extern "C" {
#include <libavformat/avformat.h>
}

#include "platform/AsfEncoder.h"
#include "platform/FileStore.h"

namespace orvanta::platform {
namespace {

constexpr std::uint8_t kHeaderObject[16] = {0x30, 0x26, 0xB2, 0x75, 0x8E, 0x66, 0xCF, 0x11,
                                            0xA6, 0xD9, 0x00, 0xAA, 0x00, 0x62, 0xCE, 0x6C};
constexpr std::uint8_t kFilePropertiesObject[16] = {0xA1, 0xDC, 0xAB, 0x8C, 0x47, 0xA9, 0xCF, 0x11,
                                                    0x8E, 0xE4, 0x00, 0xC0, 0x0C, 0x20, 0x53, 0x65};

// Reads eight bytes as a little-endian unsigned value, the byte order of ASF's size fields.
std::uint64_t Le64(const std::uint8_t* p) {
  std::uint64_t v = 0;
  for (int i = 7; i >= 0; --i) v = (v << 8) | p[i];
  return v;
}

} // namespace

bool IsUnfinishedAsf(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  std::vector<std::uint8_t> head(64 * 1024);
  // Only the first 64 KiB are read; a header larger than that is walked only as far as it was
  // read.
  const ssize_t n = ::read(fd, head.data(), head.size());
  const off_t size = ::lseek(fd, 0, SEEK_END);
  ::close(fd);
  // Needs the 16-byte identifier, the 8-byte size and six more bytes before the first object at
  // offset 30. A read error returns -1 and fails here too.
  if (n < 30 || std::memcmp(head.data(), kHeaderObject, 16) != 0) return false;
  const std::uint64_t headerSize = Le64(head.data() + 16);
  // Walk the header's objects to the file properties: a finished file has its packet count
  // and size filled in; the writer leaves them 0 until it finishes.
  for (std::size_t at = 30; at + 24 <= static_cast<std::size_t>(n) && at < headerSize;) {
    // Each object starts with a 16-byte identifier and an 8-byte size that counts those 24 bytes.
    const std::uint64_t objectSize = Le64(head.data() + at + 16);
    // A size below 24 would not move the walk past the object, so the file is not judged.
    if (objectSize < 24) return false;
    if (std::memcmp(head.data() + at, kFilePropertiesObject, 16) == 0) {
      // The two values read lie 16 and 32 bytes into the object's body, so 48 body bytes must have
      // been read.
      if (at + 24 + 48 > static_cast<std::size_t>(n)) return false;
      const std::uint64_t fileSize = Le64(head.data() + at + 24 + 16);
      const std::uint64_t packets = Le64(head.data() + at + 24 + 32);
      // Only a file reaching more than 50 bytes past its header counts, so there is data after the
      // header to recover.
      return (fileSize == 0 || packets == 0) && static_cast<std::uint64_t>(size) > headerSize + 50;
    }
    at += objectSize;
  }
  return false;
}

bool RepairAsf(const std::string& path, const std::function<bool()>& cancel) {
  AVFormatContext* input = nullptr;
  if (avformat_open_input(&input, path.c_str(), nullptr, nullptr) < 0) return false;
  if (avformat_find_stream_info(input, nullptr) < 0) {
    avformat_close_input(&input);
    return false;
  }
  const std::string temp = path + ".repair";
  AVFormatContext* output = nullptr;
  // The repaired copy is written beside the original under a ".repair" suffix and only replaces it
  // at the end.
  bool ok = avformat_alloc_output_context2(&output, nullptr, "asf", temp.c_str()) >= 0;
  std::vector<std::int64_t> lastDts(input->nb_streams, AV_NOPTS_VALUE);
  for (unsigned i = 0; ok && i < input->nb_streams; ++i) {
    AVStream* stream = avformat_new_stream(output, nullptr);
    ok = stream && avcodec_parameters_copy(stream->codecpar, input->streams[i]->codecpar) >= 0;
    if (ok) {
      // A zero tag lets the ASF muxer choose its own tag for the copied codec parameters.
      stream->codecpar->codec_tag = 0;
      stream->time_base = input->streams[i]->time_base;
    }
  }
  if (ok) {
    av_dict_copy(&output->metadata, input->metadata, 0);
    ok = avio_open(&output->pb, temp.c_str(), AVIO_FLAG_WRITE) >= 0 && avformat_write_header(output, nullptr) >= 0;
  }
  AVPacket* packet = av_packet_alloc();
  // Everything that can be read goes across; a cut-off last packet ends the reading.
  while (ok && av_read_frame(input, packet) >= 0) {
    if (cancel && cancel()) ok = false;
    const auto index = static_cast<std::size_t>(packet->stream_index);
    const bool inOrder = index < lastDts.size() &&
                         (packet->dts == AV_NOPTS_VALUE || lastDts[index] == AV_NOPTS_VALUE || packet->dts > lastDts[index]);
    if (ok && inOrder) {
      if (packet->dts != AV_NOPTS_VALUE) lastDts[index] = packet->dts;
      // The muxer may change a stream's time base when writing the header, so times are converted
      // from the input's to the output's.
      av_packet_rescale_ts(packet, input->streams[index]->time_base, output->streams[index]->time_base);
      if (av_interleaved_write_frame(output, packet) < 0) ok = false;
    }
    av_packet_unref(packet);
  }
  av_packet_free(&packet);
  // The trailer adds the duration and index the unfinished file lacked.
  if (ok) ok = av_write_trailer(output) >= 0;
  if (output) {
    if (output->pb) avio_closep(&output->pb);
    avformat_free_context(output);
  }
  avformat_close_input(&input);
  if (ok) {
    const int fd = ::open(temp.c_str(), O_RDONLY | O_CLOEXEC);
    // The copy is flushed to disk before the rename, so the original is only replaced by a
    // complete file.
    ok = fd >= 0 && ::fsync(fd) == 0;
    if (fd >= 0) ::close(fd);
  }
  ok = ok && std::rename(temp.c_str(), path.c_str()) == 0;
  // On any failure or cancellation the partial copy is deleted and the original stays as it was.
  if (!ok) std::remove(temp.c_str());
  return ok;
}

} // namespace orvanta::platform
