#include "capture/AsfWriter.h"

#include <cstdlib>

namespace orvanta {

class CWMAsfWriter::VideoPin : public Pin {
public:
  explicit VideoPin(CWMAsfWriter* owner) : Pin(owner, "Video Input 01", PinDirection::Input), writer_(owner) {}
  bool Accepts(const MediaType& type) override {
    return type.majortype == MEDIATYPE_Video && type.subtype == MEDIASUBTYPE_RGB24 && type.formattype == FORMAT_VideoInfo;
  }
  HRESULT Receive(MediaSample& sample) override {
    std::lock_guard lock(writer_->encoderMutex_);
    if (!writer_->encoder_ || writer_->state_ != FilterState::Running) return S_FALSE;
    MediaType type;
    ConnectionMediaType(type);
    const int height = std::abs(type.video.bmiHeader.biHeight);
    if (height <= 0) return E_UNEXPECTED;
    writer_->encoder_->WriteVideo(sample.data, static_cast<int>(sample.length / static_cast<std::size_t>(height)), sample.time,
                                  sample.holder);
    return S_OK;
  }

private:
  CWMAsfWriter* writer_;
};

class CWMAsfWriter::AudioPin : public Pin {
public:
  explicit AudioPin(CWMAsfWriter* owner) : Pin(owner, "Audio Input 01", PinDirection::Input), writer_(owner) {}
  bool Accepts(const MediaType& type) override {
    return type.majortype == MEDIATYPE_Audio && type.subtype == MEDIASUBTYPE_PCM && type.formattype == FORMAT_WaveFormatEx &&
           type.audio.wBitsPerSample == 16 && type.audio.nChannels > 0;
  }
  HRESULT Receive(MediaSample& sample) override {
    std::lock_guard lock(writer_->encoderMutex_);
    if (!writer_->encoder_ || writer_->state_ != FilterState::Running) return S_FALSE;
    MediaType type;
    ConnectionMediaType(type);
    const int frames = static_cast<int>(sample.length / (2u * type.audio.nChannels));
    writer_->encoder_->WriteAudio(reinterpret_cast<const std::int16_t*>(sample.data), frames, sample.time);
    return S_OK;
  }

private:
  CWMAsfWriter* writer_;
};

CWMAsfWriter::CWMAsfWriter() : video_(std::make_unique<VideoPin>(this)), audio_(std::make_unique<AudioPin>(this)) {
  AddPin(audio_.get());
  AddPin(video_.get());
}

CWMAsfWriter::~CWMAsfWriter() { Stop(); }

HRESULT CWMAsfWriter::SetFileName(const std::string& path) {
  path_ = path;
  return S_OK;
}

HRESULT CWMAsfWriter::SetAttribute(const std::string& name, const std::string& value) {
  if (name == "Title") title_ = value;
  else if (name == "Description") description_ = value;
  else return E_INVALIDARG;
  return S_OK;
}

HRESULT CWMAsfWriter::ConfigureFilterUsingProfile(const WmProfile& profile) {
  const WmStream* video = profile.Video();
  if (!video || video->video.bmiHeader.biWidth <= 0 || video->video.bmiHeader.biHeight <= 0 || video->bitrate == 0 ||
      profile.FramesPerSecond() < 1) {
    return E_INVALIDARG;
  }
  profile_ = profile;
  configured_ = true;
  return S_OK;
}

std::int64_t CWMAsfWriter::FramesWritten() const { return framesWritten_; }

HRESULT CWMAsfWriter::SetLiveSource(bool live) {
  live_ = live;
  return S_OK;
}

HRESULT CWMAsfWriter::RemoveSink(CWMWriterNetworkSink* sink) {
  if (sink == nullptr) fileSink_ = false;
  else if (sink == networkSink_) networkSink_ = nullptr;
  else return E_INVALIDARG;
  return S_OK;
}

HRESULT CWMAsfWriter::AddSink(CWMWriterNetworkSink* sink) {
  if (sink == nullptr) return E_POINTER;
  networkSink_ = sink;
  return S_OK;
}

HRESULT CWMAsfWriter::Run() {
  if (state_ == FilterState::Paused) {
    state_ = FilterState::Running;
    return S_OK;
  }
  if (state_ == FilterState::Running) return S_OK;
  MediaType input;
  if (!configured_ || (fileSink_ && path_.empty()) || (!fileSink_ && !networkSink_) ||
      FAILED(video_->ConnectionMediaType(input))) {
    return VFW_E_NOT_CONNECTED;
  }
  const WmStream* stream = profile_.Video();
  platform::AsfVideoSettings video;
  video.inputWidth = input.video.bmiHeader.biWidth;
  video.inputHeight = std::abs(input.video.bmiHeader.biHeight);
  video.outputWidth = stream->video.bmiHeader.biWidth;
  video.outputHeight = stream->video.bmiHeader.biHeight;
  video.framesPerSecond = static_cast<int>(profile_.FramesPerSecond() + 0.5);
  video.bitRate = stream->bitrate;
  video.keyFrameInterval = static_cast<int>(stream->maxKeyFrameSpacing * video.framesPerSecond / 10'000'000);
  std::optional<platform::AsfAudioSettings> audio;
  MediaType sound;
  if (profile_.Audio() && SUCCEEDED(audio_->ConnectionMediaType(sound))) {
    audio = platform::AsfAudioSettings{static_cast<int>(sound.audio.nSamplesPerSec), sound.audio.nChannels, 128000};
  }
  platform::AsfOutputs outputs;
  if (fileSink_) outputs.filePath = path_;
  if (networkSink_) {
    networkSink_->SetVideoStreamNumber(static_cast<std::uint8_t>(stream->streamNumber));
    outputs.stream = [sink = networkSink_](const std::uint8_t* data, std::size_t size) { sink->Feed(data, size); };
  }
  auto encoder = platform::CreateAsfEncoder();
  encoder->OnWriteFailure(onFailure_);
  std::string error;
  if (!encoder->Open(outputs, video, audio, {title_, description_}, error)) return E_FAIL;
  {
    std::lock_guard lock(encoderMutex_);
    encoder_ = std::move(encoder);
  }
  finished_ = false;
  state_ = FilterState::Running;
  return S_OK;
}

HRESULT CWMAsfWriter::Stop() {
  std::unique_ptr<platform::AsfEncoder> encoder;
  {
    std::lock_guard lock(encoderMutex_);
    encoder = std::move(encoder_);
    state_ = FilterState::Stopped;
  }
  if (encoder) {
    framesWritten_ = encoder->VideoFramesWritten();
    finished_ = encoder->Close();
  }
  return S_OK;
}

} // namespace orvanta
