#pragma once
// The sample grabber "Grabber": passes every sample from its pin "Input" to "Output" unchanged
// in size, after handing the buffer to its callback (the frame tap), on the streaming thread.
#include <atomic>
#include <memory>

#include "capture/Pipeline.h"

namespace orvanta {

// The callback interface of the grabber, in the form of its COM counterpart.
class ISampleGrabberCB {
public:
  virtual HRESULT QueryInterface(const Guid& iid, void** out) = 0;
  virtual std::uint32_t AddRef() = 0;
  virtual std::uint32_t Release() = 0;
  virtual HRESULT SampleCB(double sampleTime, MediaSample* sample) = 0;
  virtual HRESULT BufferCB(double sampleTime, std::uint8_t* buffer, long length) = 0;

protected:
  ~ISampleGrabberCB() = default;
};

class CSampleGrabber : public BaseFilter {
public:
  CSampleGrabber();
  ~CSampleGrabber() override;

  // The type the input accepts: major type and subtype, with a VIDEOINFOHEADER format.
  HRESULT SetMediaType(const MediaType& type);
  HRESULT GetConnectedMediaType(MediaType& type) const;
  HRESULT SetBufferSamples(bool) { return S_OK; }  // samples are never kept
  HRESULT SetOneShot(bool) { return S_OK; }        // every sample passes
  // `which` 0: SampleCB, 1: BufferCB. Null removes the callback (also while running).
  HRESULT SetCallback(ISampleGrabberCB* callback, int which);

private:
  class InputPin;
  class OutputPin;
  HRESULT Receive(MediaSample& sample);

  MediaType wanted_;
  std::atomic<ISampleGrabberCB*> callback_{nullptr};
  std::atomic<int> which_{1};
  std::unique_ptr<InputPin> input_;
  std::unique_ptr<OutputPin> output_;
};

} // namespace orvanta
