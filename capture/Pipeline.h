#pragma once
// A small media pipeline in the manner of a filter graph: filters added under names, pins found
// by name, connections negotiated on a media type, and run / pause / stop. Source filters own a
// streaming thread that pushes samples downstream through connected pins; every other filter
// works on the thread that delivers to it. All graph operations run on the user-interface
// thread; Stop() returns only when no streaming thread is inside any filter any more.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "capture/MediaTypes.h"

namespace orvanta {

// Results as the engine passes them up: negative is failure.
using HRESULT = std::int32_t;
inline constexpr HRESULT S_OK = 0;
inline constexpr HRESULT S_FALSE = 1;
inline constexpr HRESULT E_FAIL = static_cast<HRESULT>(0x80004005u);
inline constexpr HRESULT E_POINTER = static_cast<HRESULT>(0x80004003u);
inline constexpr HRESULT E_NOINTERFACE = static_cast<HRESULT>(0x80004002u);
inline constexpr HRESULT E_INVALIDARG = static_cast<HRESULT>(0x80070057u);
inline constexpr HRESULT E_UNEXPECTED = static_cast<HRESULT>(0x8000FFFFu);
inline constexpr HRESULT VFW_E_NOT_CONNECTED = static_cast<HRESULT>(0x80040209u);
inline constexpr HRESULT VFW_E_CANNOT_CONNECT = static_cast<HRESULT>(0x80040217u);
inline constexpr HRESULT VFW_E_ALREADY_CONNECTED = static_cast<HRESULT>(0x80040204u);
inline constexpr HRESULT VFW_E_DUPLICATE_NAME = static_cast<HRESULT>(0x80040240u);
inline constexpr bool FAILED(HRESULT hr) { return hr < 0; }
inline constexpr bool SUCCEEDED(HRESULT hr) { return hr >= 0; }

inline constexpr Guid MEDIATYPE_Video = {0x73646976, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};
inline constexpr Guid MEDIATYPE_Audio = {0x73647561, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};
inline constexpr Guid FORMAT_WaveFormatEx = {0x05589F81, 0xC356, 0x11CE, {0xBF, 0x01, 0x00, 0xAA, 0x00, 0x55, 0x59, 0x5A}};
inline constexpr Guid MEDIASUBTYPE_PCM = {0x00000001, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};
inline constexpr Guid GUID_NULL = {0, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0}};

struct WAVEFORMATEX {
  std::uint16_t wFormatTag = 0;
  std::uint16_t nChannels = 0;
  std::uint32_t nSamplesPerSec = 0;
  std::uint32_t nAvgBytesPerSec = 0;
  std::uint16_t nBlockAlign = 0;
  std::uint16_t wBitsPerSample = 0;
  std::uint16_t cbSize = 0;
};

struct MediaType {
  Guid majortype = GUID_NULL;
  Guid subtype = GUID_NULL;
  Guid formattype = GUID_NULL;
  VIDEOINFOHEADER video{};  // when formattype is FORMAT_VideoInfo
  WAVEFORMATEX audio{};     // when formattype is FORMAT_WaveFormatEx
};

// The 24-bit bottom-up RGB video type of a `width` x `height` frame at `fps` frames a second.
MediaType Rgb24VideoType(std::int32_t width, std::int32_t height, double fps);
// Bytes per row of a 24-bit frame: 3 x width, padded to whole 32-bit words.
inline std::int32_t Rgb24RowBytes(std::int32_t width) { return (3 * width + 3) & ~3; }

// One buffer passed downstream. The data belongs to the sender and is valid during the call;
// a receiver that keeps a copy of `holder` may go on reading the data after the call, and the
// sender does not reuse the buffer until every such copy is gone.
struct MediaSample {
  std::uint8_t* data = nullptr;
  std::size_t length = 0;
  std::int64_t time = 0;  // capture time in 100-nanosecond units since the graph started running
  std::shared_ptr<const void> holder;  // null: the data may be read during the call only
};

// The stream time of a graph: time since it started running, with paused spells left out, in
// 100-nanosecond units. All filters of a graph share it, so that the capture times of the
// picture and the sound agree. Thread-safe.
class StreamClock {
public:
  using Clock = std::chrono::steady_clock;
  void Start();   // running from stopped: stream time 0 is now
  void Pause();   // stream time stands still from now on
  void Resume();  // and goes on from where it stood
  // The stream time of the moment `when`; never below 0.
  std::int64_t StreamTime(Clock::time_point when) const;
  std::int64_t Now() const { return StreamTime(Clock::now()); }

private:
  mutable std::mutex mutex_;
  Clock::time_point start_{};
  Clock::time_point pausedAt_{};
  Clock::duration pausedTotal_{};
  bool paused_ = false;
};

enum class PinDirection { Input, Output };
enum class FilterState { Stopped, Paused, Running };

class BaseFilter;

class Pin {
public:
  Pin(BaseFilter* owner, std::string name, PinDirection direction)
      : owner_(owner), name_(std::move(name)), direction_(direction) {}
  virtual ~Pin() = default;

  const std::string& Name() const { return name_; }
  PinDirection Direction() const { return direction_; }
  BaseFilter* Owner() const { return owner_; }
  Pin* ConnectedTo() const { return connected_; }
  // The type agreed on when the pin was connected; fails when it is not connected.
  HRESULT ConnectionMediaType(MediaType& type) const;

  // Output pins: the types they can deliver, best first.
  virtual std::vector<MediaType> OfferedTypes() { return {}; }
  // Input pins: whether they take `type`.
  virtual bool Accepts(const MediaType&) { return false; }
  // Input pins: one sample, on the streaming thread of the source upstream.
  virtual HRESULT Receive(MediaSample&) { return E_UNEXPECTED; }

  // Output pins: passes a sample to the connected input pin.
  HRESULT Deliver(MediaSample& sample);

private:
  friend class FilterGraph;
  BaseFilter* owner_;
  std::string name_;
  PinDirection direction_;
  Pin* connected_ = nullptr;
  MediaType type_;
};

class BaseFilter {
public:
  virtual ~BaseFilter() = default;
  const std::vector<Pin*>& Pins() const { return pins_; }
  FilterState State() const { return state_.load(); }

  // Stopped -> running or paused -> running. A source starts or resumes its streaming thread.
  virtual HRESULT Run() {
    state_ = FilterState::Running;
    return S_OK;
  }
  virtual HRESULT Pause() {
    state_ = FilterState::Paused;
    return S_OK;
  }
  // Returns only when the filter's own streaming thread, if any, has ended.
  virtual HRESULT Stop() {
    state_ = FilterState::Stopped;
    return S_OK;
  }
  // A pin of this filter was connected with `type` (on the user-interface thread).
  virtual HRESULT OnConnected(Pin*, const MediaType&) { return S_OK; }
  // Sources push samples on their own thread; the graph stops them before the others.
  virtual bool IsSource() const { return false; }
  // The graph's clock, given when the filter is added to a graph.
  void SetSyncSource(const StreamClock* clock) { clock_ = clock; }

protected:
  // Stream time of `when` by the graph's clock (0 outside a graph).
  std::int64_t StreamTimeOf(StreamClock::Clock::time_point when) const { return clock_ ? clock_->StreamTime(when) : 0; }
  const StreamClock* clock_ = nullptr;
  void AddPin(Pin* pin) { pins_.push_back(pin); }
  std::atomic<FilterState> state_{FilterState::Stopped};  // read by streaming threads

private:
  std::vector<Pin*> pins_;
};

// The first pin of `filter` whose name equals `name` without regard to ASCII case.
Pin* FindPinByName(BaseFilter* filter, std::string_view name);
// The first pin of `filter` in that direction that is not connected.
Pin* FindFreePin(BaseFilter* filter, PinDirection direction);

class FilterGraph {
public:
  FilterGraph() = default;
  ~FilterGraph();
  FilterGraph(const FilterGraph&) = delete;
  FilterGraph& operator=(const FilterGraph&) = delete;

  // The graph refers to the filter; the caller keeps owning it and removes it before freeing it.
  HRESULT AddFilter(BaseFilter* filter, std::string_view name);
  HRESULT RemoveFilter(BaseFilter* filter);
  BaseFilter* FindFilterByName(std::string_view name) const;

  // Connects an output pin to an input pin on the first type offered that the input accepts.
  HRESULT Connect(Pin* output, Pin* input);
  // Source -> intermediate -> sink by their free pins; a null intermediate connects directly.
  HRESULT RenderStream(BaseFilter* source, BaseFilter* intermediate, BaseFilter* sink);

  // Runs, pauses or stops every filter. Stop stops the sources first, so that no sample is in
  // flight when the others stop; it returns when all streaming threads have ended.
  HRESULT Run();
  HRESULT Pause();
  HRESULT Stop();
  FilterState State() const { return state_; }
  const StreamClock& Clock() const { return clock_; }

private:
  void Disconnect(BaseFilter* filter);
  StreamClock clock_;
  struct Entry {
    BaseFilter* filter;
    std::string name;
  };
  std::vector<Entry> filters_;
  FilterState state_ = FilterState::Stopped;
};

} // namespace orvanta
