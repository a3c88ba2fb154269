/*
 * Records one sound server source through a threaded PulseAudio main loop. Start connects a
 * context and then a 16-bit record stream, and blocks under the loop's lock until each reports
 * ready or fails; Signal wakes that wait on every state change. While recording, OnRead runs on
 * the loop's thread and passes each fragment to the callback with the time its first sample was
 * captured. The destructor detaches the read callback and disconnects under the lock, then stops
 * the loop.
 */
#include "platform/PulseAudioRecorder.h"

#include <pulse/pulseaudio.h>

#include <vector>

namespace orvanta::platform {
namespace {

class PulseAudioRecorder final : public AudioRecorder {
public:
  PulseAudioRecorder(AudioFormat format, DataCallback onData) : format_(format), onData_(std::move(onData)) {}

  ~PulseAudioRecorder() override {
    // Start may have failed part way, so only what it created is released here.
    if (!loop_) return;
    pa_threaded_mainloop_lock(loop_);
    if (stream_) {
      // The read callback is removed before disconnecting, so no fragment reaches onData_ once
      // destruction has begun.
      pa_stream_set_read_callback(stream_, nullptr, nullptr);
      pa_stream_disconnect(stream_);
      pa_stream_unref(stream_);
    }
    if (context_) {
      pa_context_disconnect(context_);
      pa_context_unref(context_);
    }
    pa_threaded_mainloop_unlock(loop_);
    // The loop is stopped only after unlocking, because stopping joins its thread, and that thread
    // needs the lock.
    pa_threaded_mainloop_stop(loop_);
    pa_threaded_mainloop_free(loop_);
  }

  bool Start(const std::string& source, std::string& error) {
    loop_ = pa_threaded_mainloop_new();
    if (!loop_) return Failed(error, "no main loop");
    context_ = pa_context_new(pa_threaded_mainloop_get_api(loop_), "Orvanta屏幕录像");
    pa_context_set_state_callback(context_, &PulseAudioRecorder::Signal, this);
    if (pa_context_connect(context_, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0 || pa_threaded_mainloop_start(loop_) < 0) {
      return Failed(error, pa_strerror(pa_context_errno(context_)));
    }
    pa_threaded_mainloop_lock(loop_);
    pa_context_state_t state;
    // Each state change signals the loop. A failed or terminated context ends the wait with a
    // state other than ready.
    while ((state = pa_context_get_state(context_)) != PA_CONTEXT_READY && PA_CONTEXT_IS_GOOD(state)) {
      pa_threaded_mainloop_wait(loop_);
    }
    if (state != PA_CONTEXT_READY) {
      pa_threaded_mainloop_unlock(loop_);
      return Failed(error, "no sound server");
    }
    const pa_sample_spec sampleFormat{PA_SAMPLE_S16LE, static_cast<std::uint32_t>(format_.sampleRate),
                              static_cast<std::uint8_t>(format_.channels)};
    stream_ = pa_stream_new(context_, "Orvanta屏幕录像", &sampleFormat, nullptr);
    pa_stream_set_state_callback(stream_, &PulseAudioRecorder::Signal, this);
    pa_stream_set_read_callback(stream_, &PulseAudioRecorder::OnRead, this);
    pa_buffer_attr attr{};
    attr.maxlength = static_cast<std::uint32_t>(-1);
    // The fragment size in bytes: for example, 50 ms of 44100 Hz stereo is 2205 frames of 4 bytes,
    // so 8820 bytes.
    attr.fragsize = static_cast<std::uint32_t>(pa_usec_to_bytes(static_cast<pa_usec_t>(format_.fragmentMs) * 1000, &sampleFormat));
    const auto flags = static_cast<pa_stream_flags_t>(PA_STREAM_ADJUST_LATENCY | PA_STREAM_INTERPOLATE_TIMING |
                                                      PA_STREAM_AUTO_TIMING_UPDATE);
    if (pa_stream_connect_record(stream_, source.c_str(), &attr, flags) < 0) {
      pa_threaded_mainloop_unlock(loop_);
      return Failed(error, pa_strerror(pa_context_errno(context_)));
    }
    pa_stream_state_t streamState;
    while ((streamState = pa_stream_get_state(stream_)) != PA_STREAM_READY && PA_STREAM_IS_GOOD(streamState)) {
      pa_threaded_mainloop_wait(loop_);
    }
    pa_threaded_mainloop_unlock(loop_);
    if (streamState != PA_STREAM_READY) return Failed(error, "the source cannot be recorded");
    return true;
  }

private:
  static bool Failed(std::string& error, const char* text) {
    error = text;
    return false;
  }

  // Two overloads let one wake-up serve both the context's and the stream's state callbacks.
  static void Signal(pa_context*, void* self) { pa_threaded_mainloop_signal(static_cast<PulseAudioRecorder*>(self)->loop_, 0); }
  static void Signal(pa_stream*, void* self) { pa_threaded_mainloop_signal(static_cast<PulseAudioRecorder*>(self)->loop_, 0); }

  // On the main loop's thread: hands every fragment on with the moment its first sample was
  // taken. For a record stream the latency is the age of the oldest unread sample (what the
  // device still holds plus what waits in the stream's buffer).
  static void OnRead(pa_stream* stream, std::size_t, void* userdata) {
    auto* self = static_cast<PulseAudioRecorder*>(userdata);
    pa_usec_t latency = 0;
    int negative = 0;
    // Without timing data, or with a negative latency, the fragment is stamped with the current
    // time.
    if (pa_stream_get_latency(stream, &latency, &negative) < 0 || negative) latency = 0;
    auto captured = std::chrono::steady_clock::now() - std::chrono::microseconds(latency);
    const int bytesPerFrame = 2 * self->format_.channels;
    const void* data = nullptr;
    std::size_t bytes = 0;
    // A hole comes back as null data with a length. It is not handed on, but it still advances the
    // capture time and is dropped.
    while (pa_stream_readable_size(stream) > 0 && pa_stream_peek(stream, &data, &bytes) == 0 && bytes > 0) {
      const int frames = static_cast<int>(bytes / bytesPerFrame);
      if (data != nullptr && frames > 0) self->onData_(static_cast<const std::int16_t*>(data), frames, captured);
      // Each piece moves the timestamp on by its own duration: 8820 bytes of stereo at 44100 Hz is
      // 2205 frames, or 50000 µs.
      captured += std::chrono::microseconds(static_cast<std::int64_t>(bytes / bytesPerFrame) * 1'000'000 / self->format_.sampleRate);
      pa_stream_drop(stream);
    }
  }

  AudioFormat format_;
  DataCallback onData_;
  pa_threaded_mainloop* loop_ = nullptr;
  pa_context* context_ = nullptr;
  pa_stream* stream_ = nullptr;
};

} // namespace

std::unique_ptr<AudioRecorder> StartAudioRecorder(const std::string& sourceName, const AudioFormat& format,
                                                  AudioRecorder::DataCallback onData, std::string& error) {
  auto recorder = std::make_unique<PulseAudioRecorder>(format, std::move(onData));
  // A failed Start leaves the half-built recorder to its destructor, which releases whatever was
  // created.
  if (!recorder->Start(sourceName, error)) return nullptr;
  return recorder;
}

} // namespace orvanta::platform
