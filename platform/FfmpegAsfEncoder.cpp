/*
 * Encodes captured B,G,R pictures and 16-bit sound as WMV2 and WMA2, and muxes them as ASF into a
 * file, a live byte stream, or both. WriteVideo and WriteAudio run on the caller's threads and
 * only queue jobs. A single writer thread, started by Open, encodes the jobs in order, writes each
 * packet to every output, and syncs the file to disk about once a second. Video jobs are counted
 * under the mutex, so a caller waits when the writer falls behind; audio never waits for room.
 * Close sets closing_, the writer empties the queue and runs Finish, and Release then frees
 * everything. The first write failure sets failed_, reports through the failure callback, and
 * turns later writes into no-ops.
 */
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/channel_layout.h>
#include <libavutil/log.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include "platform/AsfEncoder.h"

namespace orvanta::platform {
namespace {

// Counted in queuedVideo_: the thirteenth WriteVideo call waits in Push until the writer has
// finished one of the twelve queued frames.
constexpr int kQueuedVideoFrames = 12;  // the writer may be this many frames behind (key frames take longer)
// EncodeAudioFrames cuts the FIFO into frames of this many samples per channel, and pads the last
// one with silence when flushing; the FIFO starts with room for four of them.
constexpr int kAudioFrameSamples = 2048;  // WMA2 at 44.1 kHz
// Checked only after a job is done, so the file is synced only while jobs keep arriving, and at
// most once per interval.
constexpr auto kSyncInterval = std::chrono::seconds(1);

// Turns a negative FFmpeg code into its message, for Open's error text and the failure callback.
std::string AvError(int code) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(code, text, sizeof text);
  return text;
}

// The file behind the muxer: our own descriptor, so that what is written reaches the disk
// every second and a full disk is seen at once.
struct FileSink {
  // -1 marks an output with no file; the sync loop and Finish use this to skip the live stream.
  int fd = -1;
  // errno of the failed write, or ENOSPC when write wrote nothing; Fail reads it to report "disk
  // full".
  int error = 0;
  // Loops until every byte is written, retrying EINTR and continuing after short writes. For
  // example, with size 65536, a write of 40000 is followed by one of the remaining 25536. A
  // zero-byte write is taken as a full disk.
  static int Write(void* opaque, std::uint8_t* data, int size) {  // FFmpeg 5 passes a non-const buffer
    auto* sink = static_cast<FileSink*>(opaque);
    for (int done = 0; done < size;) {
      const ssize_t n = ::write(sink->fd, data + done, static_cast<std::size_t>(size - done));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        sink->error = n < 0 ? errno : ENOSPC;
        return AVERROR(sink->error);
      }
      done += static_cast<int>(n);
    }
    return size;
  }
  // An AVSEEK_SIZE request is answered by seeking to the end and back, so the position is
  // unchanged. Other requests pass `whence` to lseek with AVSEEK_FORCE removed, and a failure
  // returns a negative AVERROR code.
  static std::int64_t Seek(void* opaque, std::int64_t offset, int whence) {
    auto* sink = static_cast<FileSink*>(opaque);
    if (whence == AVSEEK_SIZE) {
      const off_t here = ::lseek(sink->fd, 0, SEEK_CUR);
      const off_t end = ::lseek(sink->fd, 0, SEEK_END);
      ::lseek(sink->fd, here, SEEK_SET);
      return end;
    }
    const off_t at = ::lseek(sink->fd, offset, whence & ~AVSEEK_FORCE);
    return at < 0 ? AVERROR(errno) : at;
  }
};

// One muxer: the file, or the live stream.
struct Output {
  AVFormatContext* muxer = nullptr;
  AVStream* video = nullptr;
  AVStream* audio = nullptr;
  FileSink sink;  // the file's descriptor; -1 for the live stream
  // Set only for the live output; OpenMuxer tests whether it is empty to choose live mode.
  std::function<void(const std::uint8_t*, std::size_t)> stream;
  // Forwards every buffer to the stream callback and always reports it fully written, so the live
  // output never shows a byte-layer error.
  static int WriteStream(void* opaque, std::uint8_t* data, int size) {
    static_cast<Output*>(opaque)->stream(data, static_cast<std::size_t>(size));
    return size;
  }
};

// One queued unit of work: a picture when `pixels` is set, otherwise a block of sound samples.
struct Job {
  const std::uint8_t* pixels = nullptr;  // 24-bit bottom-up rows, `stride` bytes apart
  int stride = 0;
  std::shared_ptr<const void> holder;    // keeps the pixels while the job waits
  std::vector<std::int16_t> samples;     // interleaved
  std::int64_t time = 0;                 // 100-ns units
  bool IsVideo() const { return pixels != nullptr; }
};

class FfmpegAsfEncoder final : public AsfEncoder {
public:
  // Joins the writer and frees the encoders even when the owner never called Close.
  ~FfmpegAsfEncoder() override { Close(); }

  void OnWriteFailure(std::function<void(const std::string&)> callback) override { onFailure_ = std::move(callback); }
  // Frames the video encoder accepted; this may be read from any thread.
  std::int64_t VideoFramesWritten() const override { return framesWritten_.load(); }

  // Opens the encoders, then the file, then the live stream. Any failure releases everything and
  // returns false with `error` set, and no thread is started. The writer starts last, so outputs_
  // is never changed while it runs.
  bool Open(const AsfOutputs& outputs, const AsfVideoSettings& video, const std::optional<AsfAudioSettings>& audio,
            const AsfMetadata& metadata, std::string& error) override {
    video_ = video;
    audioSettings_ = audio;
    if (!OpenEncoders(error)) {
      Release();
      return false;
    }
    if (!outputs.filePath.empty()) {
      // The Output is added before the file is opened, so Release closes and frees whatever part
      // of it was set up. The deque keeps its address fixed for the I/O context that points to it.
      Output& file = outputs_.emplace_back();
      file.sink.fd = ::open(outputs.filePath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
      if (file.sink.fd < 0) {
        error = std::strerror(errno);
        Release();
        return false;
      }
      if (!OpenMuxer(file, "asf", metadata, error)) {
        Release();
        return false;
      }
    }
    if (outputs.stream) {
      Output& live = outputs_.emplace_back();
      live.stream = outputs.stream;
      if (!OpenMuxer(live, "asf_stream", metadata, error)) {
        Release();
        return false;
      }
    }
    writer_ = std::thread([this] { WriterLoop(); });
    return true;
  }

  // Ignored before Open and after a failure. With a holder, the caller's pixels are used in place.
  // Without one, |stride| × inputHeight bytes are copied, so the caller may reuse its buffer at
  // once; for example, stride 1920 and 480 rows copy 921600 bytes. This call may wait in Push.
  void WriteVideo(const std::uint8_t* pixels, int stride, std::int64_t time,
                  std::shared_ptr<const void> holder) override {
    if (!writer_.joinable() || failed_) return;
    Job job;
    job.time = time;
    job.stride = stride;
    if (holder) {
      job.pixels = pixels;
      job.holder = std::move(holder);
    } else {
      auto copy = std::make_shared<std::vector<std::uint8_t>>(pixels, pixels + static_cast<std::size_t>(std::abs(stride)) * video_.inputHeight);
      job.pixels = copy->data();
      job.holder = std::move(copy);
    }
    Push(std::move(job), true);
  }

  // Always copies frames × channels samples; for example, 1024 stereo frames become 2048 values.
  // Ignored when there is no audio encoder or no frames.
  void WriteAudio(const std::int16_t* samples, int frames, std::int64_t time) override {
    if (!writer_.joinable() || failed_ || !audioCodec_ || frames <= 0) return;
    Job job;
    job.samples.assign(samples, samples + static_cast<std::size_t>(frames) * audioSettings_->channels);
    job.time = time;
    Push(std::move(job), false);
  }

  // When no writer is running (Open failed, or Close already ran), this only frees and returns the
  // last result. Otherwise the writer empties the queue and runs Finish before the join. The
  // result is true only when every trailer and sync succeeded.
  bool Close() override {
    if (!writer_.joinable()) {
      Release();
      return finished_;
    }
    {
      std::lock_guard lock(mutex_);
      closing_ = true;
      wake_.notify_all();
    }
    writer_.join();
    Release();
    return finished_;
  }

private:
  // Sets up the WMV2 encoder at the output size, with a time base of one tick per frame, so a pts
  // counts frames. With no B-frames, packets come out in picture order. The global-header flag
  // puts the codec data in extradata, which avcodec_parameters_from_context hands to each muxer.
  bool OpenEncoders(std::string& error) {
    const AVCodec* videoCodec = avcodec_find_encoder(AV_CODEC_ID_WMV2);
    if (!videoCodec) {
      error = "no WMV2 encoder";
      return false;
    }
    videoCodec_ = avcodec_alloc_context3(videoCodec);
    videoCodec_->width = video_.outputWidth;
    videoCodec_->height = video_.outputHeight;
    videoCodec_->pix_fmt = AV_PIX_FMT_YUV420P;
    videoCodec_->time_base = {1, video_.framesPerSecond};
    videoCodec_->framerate = {video_.framesPerSecond, 1};
    videoCodec_->bit_rate = video_.bitRate;
    videoCodec_->gop_size = std::max(1, video_.keyFrameInterval);
    videoCodec_->max_b_frames = 0;
    videoCodec_->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    int rc = avcodec_open2(videoCodec_, videoCodec, nullptr);
    if (rc < 0) {
      error = "WMV2: " + AvError(rc);
      return false;
    }
    // The scaler converts input-size BGR24 to output-size YUV420P in one step.
    scaler_ = sws_getContext(video_.inputWidth, video_.inputHeight, AV_PIX_FMT_BGR24, video_.outputWidth,
                             video_.outputHeight, AV_PIX_FMT_YUV420P, SWS_BILINEAR, nullptr, nullptr, nullptr);
    if (!scaler_) {
      error = "no scaler";
      return false;
    }
    // Without audio settings, audioCodec_ stays null, and every audio path checks it and does
    // nothing.
    if (!audioSettings_) return true;

    const AVCodec* audioCodec = avcodec_find_encoder(AV_CODEC_ID_WMAV2);
    if (!audioCodec) {
      error = "no WMA2 encoder";
      return false;
    }
    audioCodec_ = avcodec_alloc_context3(audioCodec);
    // WMA2 takes planar float. The resampler keeps the capture rate and only changes the format
    // and layout from interleaved S16, apart from drift compensation. With a time base of
    // 1/sampleRate, an audio pts counts samples.
    audioCodec_->sample_fmt = AV_SAMPLE_FMT_FLTP;
    audioCodec_->sample_rate = audioSettings_->sampleRate;
    av_channel_layout_default(&audioCodec_->ch_layout, audioSettings_->channels);
    audioCodec_->bit_rate = audioSettings_->bitRate;
    audioCodec_->time_base = {1, audioSettings_->sampleRate};
    audioCodec_->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    rc = avcodec_open2(audioCodec_, audioCodec, nullptr);
    if (rc < 0) {
      error = "WMA2: " + AvError(rc);
      return false;
    }
    AVChannelLayout layout;
    av_channel_layout_default(&layout, audioSettings_->channels);
    rc = swr_alloc_set_opts2(&resampler_, &audioCodec_->ch_layout, AV_SAMPLE_FMT_FLTP, audioSettings_->sampleRate,
                             &layout, AV_SAMPLE_FMT_S16, audioSettings_->sampleRate, 0, nullptr);
    // Keep the sound on the capture clock: small drifts are absorbed by stretching up to 1%,
    // jumps of more than 40 ms (under a frame at 21 frames a second) by inserting silence or
    // dropping samples.
    av_opt_set_double(resampler_, "min_comp", 0.001, 0);
    av_opt_set_double(resampler_, "max_soft_comp", 0.01, 0);
    av_opt_set_double(resampler_, "min_hard_comp", 0.04, 0);
    if (rc < 0 || swr_init(resampler_) < 0) {
      error = "no resampler";
      return false;
    }
    fifo_ = av_audio_fifo_alloc(AV_SAMPLE_FMT_FLTP, audioSettings_->channels, kAudioFrameSamples * 4);
    return true;
  }

  // Creates a muxer with its own byte layer. The live stream goes through WriteStream and cannot
  // seek; the file goes through FileSink with seeking. The audio stream is added before the video
  // stream, so with sound the video is stream 1. On failure, the partly built muxer stays in
  // `output` for Release to free.
  bool OpenMuxer(Output& output, const char* format, const AsfMetadata& metadata, std::string& error) {
    int rc = avformat_alloc_output_context2(&output.muxer, nullptr, format, nullptr);
    if (rc < 0) {
      error = AvError(rc);
      return false;
    }
    const bool live = static_cast<bool>(output.stream);
    // The live stream goes out a packet at a time; the file in larger writes.
    const int bufferSize = live ? 4096 : 64 * 1024;
    auto* buffer = static_cast<unsigned char*>(av_malloc(static_cast<std::size_t>(bufferSize)));
    // The opaque pointer is the Output or its sink itself, which is why outputs_ must never move
    // its elements.
    output.muxer->pb = live ? avio_alloc_context(buffer, bufferSize, 1, &output, nullptr, Output::WriteStream, nullptr)
                            : avio_alloc_context(buffer, bufferSize, 1, &output.sink, nullptr, FileSink::Write, FileSink::Seek);
    // Stops the muxer from seeking back on the live stream.
    if (live) output.muxer->pb->seekable = 0;
    av_dict_set(&output.muxer->metadata, "title", metadata.title.c_str(), 0);
    av_dict_set(&output.muxer->metadata, "comment", metadata.description.c_str(), 0);
    if (audioCodec_) {
      output.audio = avformat_new_stream(output.muxer, nullptr);
      avcodec_parameters_from_context(output.audio->codecpar, audioCodec_);
      output.audio->time_base = audioCodec_->time_base;
    }
    output.video = avformat_new_stream(output.muxer, nullptr);
    avcodec_parameters_from_context(output.video->codecpar, videoCodec_);
    output.video->time_base = videoCodec_->time_base;
    output.video->avg_frame_rate = videoCodec_->framerate;
    rc = avformat_write_header(output.muxer, nullptr);
    if (rc < 0) {
      error = AvError(rc);
      return false;
    }
    // Sends the header out at once instead of leaving it in the buffer.
    avio_flush(output.muxer->pb);
    return true;
  }

  // A video job waits for a free slot. When closing or failed, it is dropped instead, and its
  // holder is released as the job goes out of scope. Audio is queued without waiting.
  void Push(Job job, bool isVideo) {
    std::unique_lock lock(mutex_);
    if (isVideo) {
      // Back pressure on the picture only: the source then skips frames it cannot deliver.
      space_.wait(lock, [&] { return queuedVideo_ < kQueuedVideoFrames || closing_ || failed_; });
      if (closing_ || failed_) return;
      ++queuedVideo_;
    }
    jobs_.push_back(std::move(job));
    wake_.notify_all();
  }

  // Takes jobs in order and works on each one outside the lock, so callers can queue meanwhile. It
  // exits only when closing_ is set and the queue is empty, so every queued job is handled before
  // Finish. After a failure, jobs are still taken but not encoded, which frees their buffers and
  // their waiting callers.
  void WriterLoop() {
    auto lastSync = std::chrono::steady_clock::now();
    for (;;) {
      Job job;
      {
        std::unique_lock lock(mutex_);
        wake_.wait(lock, [&] { return !jobs_.empty() || closing_; });
        if (jobs_.empty()) break;
        job = std::move(jobs_.front());
        jobs_.pop_front();
      }
      if (!failed_) {
        if (job.IsVideo()) EncodeVideo(job);
        else EncodeAudio(job.samples, job.time);
      }
      if (job.IsVideo()) {
        // Released before the slot is freed, so a caller woken by space_ finds its buffer already
        // free.
        job.holder.reset();  // the capture thread may refill that buffer now
        std::lock_guard lock(mutex_);
        --queuedVideo_;
        space_.notify_all();
      }
      const auto now = std::chrono::steady_clock::now();
      if (!failed_ && now - lastSync >= kSyncInterval) {
        // What is written survives a killed program or a lost machine up to the last second.
        for (Output& output : outputs_) {
          // Only the file is synced; the live stream is flushed packet by packet in Drain.
          if (output.sink.fd < 0) continue;
          avio_flush(output.muxer->pb);
          if (output.muxer->pb->error < 0) Fail(output.muxer->pb->error, output.sink.error);
          ::fdatasync(output.sink.fd);
        }
        lastSync = now;
      }
    }
    Finish();
  }

  // The frame is allocated once at the output size and reused. The pts is time × fps / 1e7,
  // rounded. For example, at 25 fps, a time of 12340000 gives 30.85, which rounds to 31.
  void EncodeVideo(const Job& job) {
    if (!videoFrame_) {
      videoFrame_ = av_frame_alloc();
      videoFrame_->format = AV_PIX_FMT_YUV420P;
      videoFrame_->width = video_.outputWidth;
      videoFrame_->height = video_.outputHeight;
      if (av_frame_get_buffer(videoFrame_, 0) < 0) return Fail(AVERROR(ENOMEM));
    }
    // The encoder may still hold the last frame: then a fresh buffer is taken.
    if (av_frame_make_writable(videoFrame_) < 0) return Fail(AVERROR(ENOMEM));
    // Bottom-up rows: start at the last row and walk backwards.
    const int stride = std::abs(job.stride);
    // Points at the last stored row and steps back one stride per row, so the scaler reads the top
    // row first. For example, with stride 1920 and 480 rows, the offset is 1920 × 479.
    const std::uint8_t* source[1] = {job.pixels + static_cast<std::ptrdiff_t>(stride) * (video_.inputHeight - 1)};
    const int sourceStride[1] = {-stride};
    sws_scale(scaler_, source, sourceStride, 0, video_.inputHeight, videoFrame_->data, videoFrame_->linesize);
    AVFrame* frame = videoFrame_;
    const std::int64_t time = job.time;
    std::int64_t pts = std::llround(static_cast<double>(time) * video_.framesPerSecond / 1e7);
    // Keeps pts strictly rising. For example, at 10 fps, times 1000000 and 1040000 both round to
    // 1, so the second frame gets 2.
    if (pts <= lastVideoPts_) pts = lastVideoPts_ + 1;
    lastVideoPts_ = pts;
    frame->pts = pts;
    if (avcodec_send_frame(videoCodec_, frame) >= 0) {
      // Counts frames the encoder accepted, not packets written.
      framesWritten_.fetch_add(1);
      Drain(videoCodec_, true);
    }
  }

  // For example, at 44100 Hz, a time of 5000000 (0.5 s) gives 22050 samples, and wanted is 22050 ×
  // 44100. Passing it to swr_next_pts lets the resampler compare this with where its output stands
  // and stretch, pad or drop as set in OpenEncoders.
  void EncodeAudio(const std::vector<std::int16_t>& samples, std::int64_t time) {
    const int rate = audioSettings_->sampleRate;
    const int frames = static_cast<int>(samples.size() / audioSettings_->channels);
    // Where these samples belong on the capture clock, in 1/(rate*rate) units.
    const std::int64_t wanted = static_cast<std::int64_t>(std::llround(static_cast<double>(time) / 1e7 * rate)) * rate;
    const std::int64_t outPts = swr_next_pts(resampler_, wanted);
    // Only the first block sets the FIFO clock, in samples. After that, audio pts follow the count
    // of samples read, not the capture times.
    if (fifoPts_ == AV_NOPTS_VALUE) fifoPts_ = outPts / rate;
    const int capacity = swr_get_out_samples(resampler_, frames);
    if (capacity <= 0) return;
    // One buffer is cut into one plane per channel of `capacity` floats each, which is the layout
    // of planar output.
    std::vector<float> planes(static_cast<std::size_t>(capacity) * audioSettings_->channels);
    std::vector<std::uint8_t*> out(static_cast<std::size_t>(audioSettings_->channels));
    for (int c = 0; c < audioSettings_->channels; ++c) {
      out[static_cast<std::size_t>(c)] = reinterpret_cast<std::uint8_t*>(planes.data() + static_cast<std::size_t>(c) * capacity);
    }
    const std::uint8_t* in[1] = {reinterpret_cast<const std::uint8_t*>(samples.data())};
    const int converted = swr_convert(resampler_, out.data(), capacity, in, frames);
    if (converted <= 0) return;
    av_audio_fifo_write(fifo_, reinterpret_cast<void**>(out.data()), converted);
    EncodeAudioFrames(false);
  }

  // Runs while the FIFO holds a whole frame, or, when flushing, any samples at all. The frame is
  // silenced first, so a short final read leaves silence after the real samples. For example, a
  // last read of 500 samples sends a 2048-sample frame, and fifoPts_ advances by 500.
  void EncodeAudioFrames(bool flush) {
    while (av_audio_fifo_size(fifo_) >= kAudioFrameSamples || (flush && av_audio_fifo_size(fifo_) > 0)) {
      AVFrame* frame = av_frame_alloc();
      frame->nb_samples = kAudioFrameSamples;
      frame->format = AV_SAMPLE_FMT_FLTP;
      frame->sample_rate = audioSettings_->sampleRate;
      av_channel_layout_copy(&frame->ch_layout, &audioCodec_->ch_layout);
      av_frame_get_buffer(frame, 0);
      av_samples_set_silence(frame->data, 0, kAudioFrameSamples, audioSettings_->channels, AV_SAMPLE_FMT_FLTP);
      const int got = av_audio_fifo_read(fifo_, reinterpret_cast<void**>(frame->data), kAudioFrameSamples);
      frame->pts = fifoPts_;
      fifoPts_ += got;
      if (avcodec_send_frame(audioCodec_, frame) >= 0) Drain(audioCodec_, false);
      av_frame_free(&frame);
    }
  }

  // Pulls every ready packet and clones it for each output, rescaling its times from the codec's
  // time base to that stream's, which the muxer may have changed in avformat_write_header. It
  // stops at the first failure.
  void Drain(AVCodecContext* codec, bool isVideo) {
    AVPacket* packet = av_packet_alloc();
    while (!failed_ && avcodec_receive_packet(codec, packet) >= 0) {
      // Encoded once, written to every output.
      for (Output& output : outputs_) {
        AVStream* stream = isVideo ? output.video : output.audio;
        AVPacket* copy = av_packet_clone(packet);
        av_packet_rescale_ts(copy, codec->time_base, stream->time_base);
        copy->stream_index = stream->index;
        int rc = av_interleaved_write_frame(output.muxer, copy);
        av_packet_free(&copy);
        // The byte layer keeps its write errors to itself; ask it.
        if (rc >= 0 && output.muxer->pb->error < 0) rc = output.muxer->pb->error;
        if (rc < 0) Fail(rc, output.sink.error);
        if (output.stream) avio_flush(output.muxer->pb);  // live: out at once
      }
      av_packet_unref(packet);
    }
    av_packet_free(&packet);
  }

  // The exchange lets only the first failure report. The notify frees callers waiting in Push.
  // Every caller of Fail runs on the writer thread, so the callback does too.
  void Fail(int code, int systemError = 0) {
    if (failed_.exchange(true)) return;
    {
      std::lock_guard lock(mutex_);
      space_.notify_all();
    }
    // The live output's sink error is always 0, so its failures are reported as FFmpeg text.
    const std::string reason = systemError == ENOSPC ? "disk full" : AvError(code);
    if (onFailure_) onFailure_(reason);
  }

  // Runs on the writer thread after the last job. Without a failure, it flushes the FIFO
  // remainder, then sends a null frame to each encoder to drain the remaining packets, audio
  // before video, and writes every trailer. Any error from the trailer, sink, byte layer or fsync
  // makes the result false.
  void Finish() {
    if (!failed_) {
      if (audioCodec_) {
        EncodeAudioFrames(true);
        avcodec_send_frame(audioCodec_, nullptr);
        Drain(audioCodec_, false);
      }
      avcodec_send_frame(videoCodec_, nullptr);
      Drain(videoCodec_, true);
    }
    bool finished = !failed_;
    for (Output& output : outputs_) {
      if (!failed_) {
        const int rc = av_write_trailer(output.muxer);
        if (rc >= 0) avio_flush(output.muxer->pb);
        if (rc < 0 || output.sink.error != 0 || output.muxer->pb->error < 0) finished = false;
        if (output.sink.fd >= 0 && ::fsync(output.sink.fd) != 0) finished = false;
      } else {
        avio_flush(output.muxer->pb);  // keep what can be kept: the file still plays up to here
      }
    }
    finished_ = finished;
  }

  // Called by Open's failure paths and by Close after the join, so the writer is no longer
  // running. Every pointer is nulled, so a second call does nothing. The I/O buffer is freed on
  // its own, because avio_context_free does not free it. failed_ and finished_ are kept.
  void Release() {
    std::lock_guard lock(mutex_);
    jobs_.clear();
    av_frame_free(&videoFrame_);
    for (Output& output : outputs_) {
      if (output.muxer) {
        if (output.muxer->pb) {
          av_freep(&output.muxer->pb->buffer);
          avio_context_free(&output.muxer->pb);
        }
        avformat_free_context(output.muxer);
      }
      if (output.sink.fd >= 0) ::close(output.sink.fd);
    }
    outputs_.clear();
    avcodec_free_context(&videoCodec_);
    avcodec_free_context(&audioCodec_);
    sws_freeContext(scaler_);
    scaler_ = nullptr;
    swr_free(&resampler_);
    if (fifo_) av_audio_fifo_free(fifo_);
    fifo_ = nullptr;
  }

  AsfVideoSettings video_;
  std::optional<AsfAudioSettings> audioSettings_;
  std::deque<Output> outputs_;  // a deque: the muxers keep pointers to their Output
  AVCodecContext* videoCodec_ = nullptr;
  AVCodecContext* audioCodec_ = nullptr;
  SwsContext* scaler_ = nullptr;
  SwrContext* resampler_ = nullptr;
  AVAudioFifo* fifo_ = nullptr;
  // The pts, in samples, of the next sample leaving the FIFO; AV_NOPTS_VALUE until the first sound
  // arrives.
  std::int64_t fifoPts_ = AV_NOPTS_VALUE;
  // Starts at -1 so that the first frame may have pts 0.
  std::int64_t lastVideoPts_ = -1;

  std::thread writer_;
  std::mutex mutex_;  // guards jobs_, queuedVideo_ and closing_
  std::condition_variable wake_;
  std::condition_variable space_;
  std::deque<Job> jobs_;
  AVFrame* videoFrame_ = nullptr;  // writer thread only
  int queuedVideo_ = 0;
  bool closing_ = false;
  std::atomic<bool> failed_{false};
  // Written by Finish on the writer thread and read by Close after the join.
  bool finished_ = false;
  std::atomic<std::int64_t> framesWritten_{0};
  std::function<void(const std::string&)> onFailure_;
};

} // namespace

// The log level is process-wide, so it is set only once, however many encoders are made.
std::unique_ptr<AsfEncoder> CreateAsfEncoder() {
  // The encoders' warnings (coefficients clipped at the coarsest quantiser, say) are no news to
  // a user; errors still reach the log.
  static std::once_flag once;
  std::call_once(once, [] { av_log_set_level(AV_LOG_ERROR); });
  return std::make_unique<FfmpegAsfEncoder>();
}

} // namespace orvanta::platform
