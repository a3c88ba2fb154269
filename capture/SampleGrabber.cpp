/*
 * Sits between an upstream and a downstream pin as a frame tap. The input pin accepts only a type
 * whose major type and subtype match wanted_ and whose format is VideoInfo. Receive hands each
 * sample to the registered callback, then forwards it unchanged through the output pin. The output
 * pin offers exactly the type the input connected with, so the output can connect only after the
 * input.
 */
#include "capture/SampleGrabber.h"

namespace orvanta {

class CSampleGrabber::InputPin : public Pin {
public:
  explicit InputPin(CSampleGrabber* owner) : Pin(owner, "Input", PinDirection::Input), grabber_(owner) {}
  // Only these three fields are compared, so a matching type of any frame size is accepted.
  bool Accepts(const MediaType& type) override {
    return type.majortype == grabber_->wanted_.majortype && type.subtype == grabber_->wanted_.subtype &&
           type.formattype == FORMAT_VideoInfo;
  }
  HRESULT Receive(MediaSample& sample) override { return grabber_->Receive(sample); }

private:
  CSampleGrabber* grabber_;
};

class CSampleGrabber::OutputPin : public Pin {
public:
  explicit OutputPin(CSampleGrabber* owner) : Pin(owner, "Output", PinDirection::Output), grabber_(owner) {}
  std::vector<MediaType> OfferedTypes() override {
    MediaType type;
    // Until the input is connected there is no type to offer.
    if (FAILED(grabber_->GetConnectedMediaType(type))) return {};
    return {type};
  }

private:
  CSampleGrabber* grabber_;
};

CSampleGrabber::CSampleGrabber()
    : input_(std::make_unique<InputPin>(this)), output_(std::make_unique<OutputPin>(this)) {
  wanted_.majortype = MEDIATYPE_Video;
  wanted_.subtype = MEDIASUBTYPE_RGB24;
  AddPin(input_.get());
  AddPin(output_.get());
}

CSampleGrabber::~CSampleGrabber() = default;

HRESULT CSampleGrabber::SetMediaType(const MediaType& type) {
  wanted_ = type;
  return S_OK;
}

HRESULT CSampleGrabber::GetConnectedMediaType(MediaType& type) const { return input_->ConnectionMediaType(type); }

HRESULT CSampleGrabber::SetCallback(ISampleGrabberCB* callback, int which) {
  which_ = which;
  callback_ = callback;
  return S_OK;
}

HRESULT CSampleGrabber::Receive(MediaSample& sample) {
  // A stopped grabber drops the sample with S_FALSE and does not call the callback.
  if (state_ == FilterState::Stopped) return S_FALSE;
  // The pointer is loaded once and used for the whole call, so a concurrent SetCallback cannot
  // swap it midway.
  if (ISampleGrabberCB* callback = callback_.load()) {
    // Dividing by 1e7 gives the seconds passed to the callback: a time of 15000000 becomes 1.5.
    const double seconds = static_cast<double>(sample.time) / 1e7;
    // A which_ of 1 gets the raw bytes; any other value gets the whole sample.
    if (which_ == 1) callback->BufferCB(seconds, sample.data, static_cast<long>(sample.length));
    else callback->SampleCB(seconds, &sample);
  }
  // With nothing downstream, the grabber acts as a pure tap and reports success.
  if (output_->ConnectedTo() == nullptr) return S_OK;
  return output_->Deliver(sample);
}

} // namespace orvanta
