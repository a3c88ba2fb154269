#include "capture/AudioCapture.h"

namespace orvanta {

class CAudioCaptureFilter::OutPin : public Pin {
public:
  explicit OutPin(CAudioCaptureFilter* owner) : Pin(owner, "Capture", PinDirection::Output), filter_(owner) {}
  std::vector<MediaType> OfferedTypes() override {
    const platform::AudioFormat& f = filter_->format_;
    MediaType type;
    type.majortype = MEDIATYPE_Audio;
    type.subtype = MEDIASUBTYPE_PCM;
    type.formattype = FORMAT_WaveFormatEx;
    type.audio.wFormatTag = 1;
    type.audio.nChannels = static_cast<std::uint16_t>(f.channels);
    type.audio.nSamplesPerSec = static_cast<std::uint32_t>(f.sampleRate);
    type.audio.wBitsPerSample = 16;
    type.audio.nBlockAlign = static_cast<std::uint16_t>(2 * f.channels);
    type.audio.nAvgBytesPerSec = type.audio.nSamplesPerSec * type.audio.nBlockAlign;
    return {type};
  }

private:
  CAudioCaptureFilter* filter_;
};

CAudioCaptureFilter::CAudioCaptureFilter(std::string sourceName)
    : sourceName_(std::move(sourceName)), out_(std::make_unique<OutPin>(this)) {
  AddPin(out_.get());
}

CAudioCaptureFilter::~CAudioCaptureFilter() { Stop(); }

void CAudioCaptureFilter::SetFormat(int sampleRate, int channels) {
  format_.sampleRate = sampleRate;
  format_.channels = channels;
}

HRESULT CAudioCaptureFilter::Run() {
  std::lock_guard lock(recorderMutex_);
  if (!recorder_) {
    std::string error;
    recorder_ = platform::StartAudioRecorder(
        sourceName_, format_,
        [this](const std::int16_t* samples, int frames, std::chrono::steady_clock::time_point captured) {
          OnData(samples, frames, captured);
        },
        error);
    // A source that went away since the graph was built: the picture goes on without sound.
  }
  state_ = FilterState::Running;
  return S_OK;
}

HRESULT CAudioCaptureFilter::Pause() {
  state_ = FilterState::Paused;  // sound taken while paused is dropped
  return S_OK;
}

HRESULT CAudioCaptureFilter::Stop() {
  std::unique_ptr<platform::AudioRecorder> recorder;
  {
    std::lock_guard lock(recorderMutex_);
    recorder = std::move(recorder_);
  }
  recorder.reset();  // returns once no callback runs any more
  state_ = FilterState::Stopped;
  return S_OK;
}

void CAudioCaptureFilter::OnData(const std::int16_t* samples, int frames, std::chrono::steady_clock::time_point captured) {
  if (state_ != FilterState::Running) return;
  MediaSample sample;
  sample.data = reinterpret_cast<std::uint8_t*>(const_cast<std::int16_t*>(samples));
  sample.length = static_cast<std::size_t>(frames) * 2 * format_.channels;
  sample.time = StreamTimeOf(captured);
  out_->Deliver(sample);
}

} // namespace orvanta
