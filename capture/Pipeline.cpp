/*
 * Filters are kept in the order they were added, with their names. A connection is made by setting
 * both pins' peer pointers. Run, pause and stop walk the list twice, once for sources and once for
 * the rest. The shared StreamClock starts on a run from stopped and pauses and resumes with the
 * graph, so every filter's StreamTimeOf reads the same timeline. Removing a filter stops it,
 * clears both ends of each of its connections and takes away its clock.
 */
#include "capture/Pipeline.h"

#include <algorithm>

namespace orvanta {

namespace {
bool SameNameIgnoringCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           // Only ASCII letters change case: 'A' (65) becomes 'a' (97), and every other byte
           // compares as it is.
           const auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; };
           return lower(x) == lower(y);
         });
}
} // namespace

MediaType Rgb24VideoType(std::int32_t width, std::int32_t height, double fps) {
  MediaType type;
  type.majortype = MEDIATYPE_Video;
  type.subtype = MEDIASUBTYPE_RGB24;
  type.formattype = FORMAT_VideoInfo;
  type.video.rcSource = {0, 0, width, height};
  type.video.rcTarget = {0, 0, width, height};
  // At 30 fps the frame time is 10,000,000 / 30 = 333333 units of 100 ns; a rate of 0 or below
  // gives 0.
  type.video.AvgTimePerFrame = fps > 0 ? static_cast<std::int64_t>(10'000'000.0 / fps) : 0;
  type.video.bmiHeader.biWidth = width;
  type.video.bmiHeader.biHeight = height;
  type.video.bmiHeader.biBitCount = 24;
  // For 640 x 480, 1920 bytes a row times 480 rows gives 921600 bytes.
  type.video.bmiHeader.biSizeImage = static_cast<std::uint32_t>(Rgb24RowBytes(width)) * static_cast<std::uint32_t>(height);
  // The uncompressed rate: 921600 bytes x 8 x 30 fps = 221184000 bits a second.
  type.video.dwBitRate = static_cast<std::uint32_t>(type.video.bmiHeader.biSizeImage * 8.0 * std::max(fps, 0.0));
  return type;
}

void StreamClock::Start() {
  std::lock_guard lock(mutex_);
  start_ = Clock::now();
  pausedTotal_ = {};
  paused_ = false;
}

void StreamClock::Pause() {
  std::lock_guard lock(mutex_);
  if (paused_) return;
  paused_ = true;
  pausedAt_ = Clock::now();
}

void StreamClock::Resume() {
  std::lock_guard lock(mutex_);
  if (!paused_) return;
  pausedTotal_ += Clock::now() - pausedAt_;
  paused_ = false;
}

std::int64_t StreamClock::StreamTime(Clock::time_point when) const {
  std::lock_guard lock(mutex_);
  // While paused, later moments read as the start of the pause. For a clock started at 0, paused
  // at 2 s and resumed at 5 s, the time at 7 s is 7 - 3 = 4 s, or 40000000 units.
  if (paused_ && when > pausedAt_) when = pausedAt_;
  const auto t = std::chrono::duration_cast<std::chrono::nanoseconds>(when - start_ - pausedTotal_).count() / 100;
  return std::max<std::int64_t>(t, 0);
}

HRESULT Pin::ConnectionMediaType(MediaType& type) const {
  if (connected_ == nullptr) return VFW_E_NOT_CONNECTED;
  type = type_;
  return S_OK;
}

HRESULT Pin::Deliver(MediaSample& sample) {
  Pin* peer = connected_;
  if (peer == nullptr) return VFW_E_NOT_CONNECTED;
  return peer->Receive(sample);
}

Pin* FindPinByName(BaseFilter* filter, std::string_view name) {
  if (filter == nullptr) return nullptr;
  for (Pin* pin : filter->Pins()) {
    if (SameNameIgnoringCase(pin->Name(), name)) return pin;
  }
  return nullptr;
}

Pin* FindFreePin(BaseFilter* filter, PinDirection direction) {
  if (filter == nullptr) return nullptr;
  for (Pin* pin : filter->Pins()) {
    if (pin->Direction() == direction && pin->ConnectedTo() == nullptr) return pin;
  }
  return nullptr;
}

FilterGraph::~FilterGraph() {
  // Stop first ends the streaming threads. Each RemoveFilter then erases the last entry, so the
  // loop ends when the list is empty.
  Stop();
  while (!filters_.empty()) RemoveFilter(filters_.back().filter);
}

HRESULT FilterGraph::AddFilter(BaseFilter* filter, std::string_view name) {
  if (filter == nullptr) return E_POINTER;
  for (const Entry& e : filters_) {
    if (e.filter == filter) return E_INVALIDARG;
    // Both the filter and its name must be new to the graph, and names compare with case.
    if (e.name == name) return VFW_E_DUPLICATE_NAME;
  }
  filters_.push_back({filter, std::string(name)});
  filter->SetSyncSource(&clock_);
  return S_OK;
}

void FilterGraph::Disconnect(BaseFilter* filter) {
  for (Pin* pin : filter->Pins()) {
    if (Pin* peer = pin->connected_) {
      peer->connected_ = nullptr;
      pin->connected_ = nullptr;
    }
  }
}

HRESULT FilterGraph::RemoveFilter(BaseFilter* filter) {
  const auto found = std::find_if(filters_.begin(), filters_.end(), [&](const Entry& e) { return e.filter == filter; });
  if (found == filters_.end()) return E_INVALIDARG;
  filter->Stop();
  Disconnect(filter);
  filter->SetSyncSource(nullptr);
  filters_.erase(found);
  return S_OK;
}

BaseFilter* FilterGraph::FindFilterByName(std::string_view name) const {
  for (const Entry& e : filters_) {
    if (e.name == name) return e.filter;
  }
  return nullptr;
}

HRESULT FilterGraph::Connect(Pin* output, Pin* input) {
  if (output == nullptr || input == nullptr) return E_POINTER;
  if (output->Direction() != PinDirection::Output || input->Direction() != PinDirection::Input) return E_INVALIDARG;
  if (output->connected_ || input->connected_) return VFW_E_ALREADY_CONNECTED;
  for (const MediaType& type : output->OfferedTypes()) {
    if (!input->Accepts(type)) continue;
    output->connected_ = input;
    input->connected_ = output;
    // Pins are linked and typed before their owners are told, so OnConnected can already read
    // ConnectionMediaType. If either owner refuses, the link is undone and the next offered type
    // is tried.
    output->type_ = input->type_ = type;
    HRESULT hr = input->Owner()->OnConnected(input, type);
    if (SUCCEEDED(hr)) hr = output->Owner()->OnConnected(output, type);
    if (SUCCEEDED(hr)) return S_OK;
    output->connected_ = input->connected_ = nullptr;
  }
  return VFW_E_CANNOT_CONNECT;
}

HRESULT FilterGraph::RenderStream(BaseFilter* source, BaseFilter* intermediate, BaseFilter* sink) {
  if (source == nullptr || sink == nullptr) return E_POINTER;
  BaseFilter* upstream = source;
  if (intermediate != nullptr) {
    // A null pin from FindFreePin makes Connect return E_POINTER, which is passed up.
    const HRESULT hr = Connect(FindFreePin(source, PinDirection::Output), FindFreePin(intermediate, PinDirection::Input));
    if (FAILED(hr)) return hr;
    upstream = intermediate;
  }
  Pin* output = FindFreePin(upstream, PinDirection::Output);
  if (output == nullptr) return VFW_E_CANNOT_CONNECT;
  // The sink may have several inputs (picture and sound): the first free one that takes it.
  for (Pin* input : sink->Pins()) {
    if (input->Direction() != PinDirection::Input || input->ConnectedTo() != nullptr) continue;
    if (SUCCEEDED(Connect(output, input))) return S_OK;
  }
  return VFW_E_CANNOT_CONNECT;
}

HRESULT FilterGraph::Run() {
  // Only a run from stopped resets stream time to 0; a run from paused continues it.
  if (state_ == FilterState::Stopped) clock_.Start();
  else if (state_ == FilterState::Paused) clock_.Resume();
  // Sinks first, so that they are ready before the first sample arrives.
  for (bool sources : {false, true}) {
    for (const Entry& e : filters_) {
      if (e.filter->IsSource() != sources) continue;
      const HRESULT hr = e.filter->Run();
      if (FAILED(hr)) {
        // A filter that fails to run stops the whole graph, including the filters already running.
        Stop();
        return hr;
      }
    }
  }
  state_ = FilterState::Running;
  return S_OK;
}

HRESULT FilterGraph::Pause() {
  clock_.Pause();
  // Sources pause first, in the same order that Stop uses.
  for (bool sources : {true, false}) {
    for (const Entry& e : filters_) {
      if (e.filter->IsSource() == sources) e.filter->Pause();
    }
  }
  state_ = FilterState::Paused;
  return S_OK;
}

HRESULT FilterGraph::Stop() {
  for (bool sources : {true, false}) {
    for (const Entry& e : filters_) {
      if (e.filter->IsSource() == sources) e.filter->Stop();
    }
  }
  state_ = FilterState::Stopped;
  return S_OK;
}

} // namespace orvanta
