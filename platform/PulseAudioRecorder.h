#pragma once
// Records from one sound server source (PulseAudio, or PipeWire speaking its protocol).
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace orvanta::platform {

struct AudioFormat {
  int sampleRate = 44100;
  int channels = 2;        // 16-bit interleaved samples
  int fragmentMs = 50;     // how much the server gathers before it hands data over
};

class AudioRecorder {
public:
  // Interleaved 16-bit samples, `frames` per channel, the first of them captured at `captured`.
  // Called on the recorder's own thread.
  using DataCallback =
      std::function<void(const std::int16_t* samples, int frames, std::chrono::steady_clock::time_point captured)>;

  virtual ~AudioRecorder() = default;  // stops; no callback runs after the destructor returns
};

// Starts recording `sourceName` in `format`; null with `error` set when the server or the
// source is not there.
std::unique_ptr<AudioRecorder> StartAudioRecorder(const std::string& sourceName, const AudioFormat& format,
                                                  AudioRecorder::DataCallback onData, std::string& error);

} // namespace orvanta::platform
