#pragma once
// The audio capture filter "ACap": a live source that records one sound server source and
// pushes the sound, with its capture times, through its pin "Capture".
#include <memory>
#include <mutex>
#include <string>

#include "capture/Pipeline.h"
#include "platform/PulseAudioRecorder.h"

namespace orvanta {

class CAudioCaptureFilter : public BaseFilter {
public:
  explicit CAudioCaptureFilter(std::string sourceName);
  ~CAudioCaptureFilter() override;

  const std::string& SourceName() const { return sourceName_; }
  // The capture format (16-bit PCM) and the server's fragment size.
  void SetFormat(int sampleRate, int channels);
  void SuggestBuffers(int fragmentMs) { format_.fragmentMs = fragmentMs; }

  HRESULT Run() override;
  HRESULT Pause() override;
  HRESULT Stop() override;
  bool IsSource() const override { return true; }

private:
  class OutPin;
  void OnData(const std::int16_t* samples, int frames, std::chrono::steady_clock::time_point captured);

  std::string sourceName_;
  platform::AudioFormat format_;
  std::unique_ptr<OutPin> out_;
  std::mutex recorderMutex_;
  std::unique_ptr<platform::AudioRecorder> recorder_;
};

} // namespace orvanta
