#pragma once
// Encodes pictures and sound into an ASF stream with FFmpeg's libraries: libswscale turns the
// bottom-up BGR24 frames into YUV 4:2:0 at the output size, libavcodec encodes WMV2 and WMA2,
// libavformat writes ASF to a file and, for a live broadcast, the framed ASF stream. One writer
// thread owns the converter, the encoders and the muxers; the capture threads hand it their
// data through a short queue.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace orvanta::platform {

struct AsfVideoSettings {
  int inputWidth = 0;  // the captured frames
  int inputHeight = 0;
  int outputWidth = 0;  // the encoded picture
  int outputHeight = 0;
  int framesPerSecond = 21;
  std::int64_t bitRate = 0;  // bit/s
  int keyFrameInterval = 63;  // frames
};

struct AsfAudioSettings {
  int sampleRate = 44100;  // of the captured sound and the encoded stream
  int channels = 2;
  std::int64_t bitRate = 128000;
};

// Where the encoded stream goes: a file, a live stream of framed chunks, or both (encoded once).
struct AsfOutputs {
  std::string filePath;  // empty: no file
  // The framed byte stream of the live output, on the writer thread; empty: no live output.
  std::function<void(const std::uint8_t* data, std::size_t size)> stream;
};

struct AsfMetadata {
  std::string title;
  std::string description;
};

class AsfEncoder {
public:
  virtual ~AsfEncoder() = default;

  // Creates the outputs and writes their headers. False with `error` set when that fails.
  virtual bool Open(const AsfOutputs& outputs, const AsfVideoSettings& video,
                    const std::optional<AsfAudioSettings>& audio, const AsfMetadata& metadata, std::string& error) = 0;
  // One captured frame (24-bit B,G,R, bottom row first, `stride` bytes a row) taken at
  // `time` (100-ns units of stream time). Converted and encoded on the writer thread: with a
  // `holder` (which keeps the pixels unchanged while held) the pixels are read there, without
  // one only during the call (they are copied). Waits while the writer is several frames behind.
  virtual void WriteVideo(const std::uint8_t* pixels, int stride, std::int64_t time,
                          std::shared_ptr<const void> holder = nullptr) = 0;
  // Interleaved 16-bit samples, `frames` per channel, the first captured at `time`.
  virtual void WriteAudio(const std::int16_t* samples, int frames, std::int64_t time) = 0;
  // Encodes what is queued, writes the index and closes the file. False when the file could
  // not be finished (it then still plays up to what was written).
  virtual bool Close() = 0;
  // Called once, on the writer thread, when writing fails (a full disk, for one): the
  // recording cannot go on. Set before Open.
  virtual void OnWriteFailure(std::function<void(const std::string&)> callback) = 0;
  // Frames encoded so far.
  virtual std::int64_t VideoFramesWritten() const = 0;
};

std::unique_ptr<AsfEncoder> CreateAsfEncoder();

// A recording whose writer ended without finishing it (killed, power lost) carries no
// duration and no index. True when `path` is such a file.
bool IsUnfinishedAsf(const std::string& path);
// Rewrites an unfinished recording in place, with its duration and index, keeping the original
// until the new file is complete. `cancel` is polled; true when the file was repaired.
bool RepairAsf(const std::string& path, const std::function<bool()>& cancel = {});

} // namespace orvanta::platform
