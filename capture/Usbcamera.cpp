/*
 * Owns the capture session: a graph of the screen source and the sample grabber, with the frame
 * tap as callback, feeding a preview renderer, a file writer, or a writer with a network sink.
 * StartSession releases the current graph, reserves a new time-named file and builds a record or
 * broadcast graph, returning to preview on any failure. A marker file in the user folder names the
 * recording in progress, so the next start can repair a cut-off file in the background. The
 * caption and time overlays live in the frame tap and are replaced or restarted around each build.
 */
#include "capture/Usbcamera.h"

#include <algorithm>
#include <ctime>
#include <system_error>

#include "capture/Snapshots.h"
#include "platform/AsfEncoder.h"
#include "platform/FileStore.h"
#include "platform/JpegWriter.h"
#include "platform/PulseAudioSources.h"
#include "platform/ScreenGrabber.h"

namespace orvanta {

namespace {

// Reports a failed build step the way the platform shows it.
void Box(SessionOwner* owner, const char* text) {
  if (owner) owner->ShowErrorBox(text);
}
void Notice(SessionOwner* owner, const char* text) {
  if (owner) owner->ShowNotice(text);
}

// Index 0 gives 1 frame per second and 20 gives 21, capped at 50.
double FramesPerSecond(std::int32_t frameRateIndex) { return std::clamp(frameRateIndex + 1, 1, 50); }

constexpr const char* kDescription = "Orvanta屏幕录像/直播(v1.2) 录制";
constexpr const char* kDiskFullMessage = "磁盘空间不足，录像已停止。";
constexpr const char* kWriteFailedMessage = "录像文件写入失败，录像已停止。";

std::tm LocalNow() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return local;
}

// The whole screen, as it is now, without overlays.
std::optional<FrameImage> GrabWholeScreen() {
  auto grabber = platform::OpenScreenGrabber();
  if (!grabber) return std::nullopt;
  const auto screen = grabber->Screen();
  // A screen without size gives no image; otherwise the buffer holds stride times height bytes.
  if (screen.width <= 0 || screen.height <= 0) return std::nullopt;
  FrameImage image;
  image.width = screen.width;
  image.height = screen.height;
  image.stride = Rgb24RowBytes(screen.width);
  image.pixels.resize(static_cast<std::size_t>(image.stride) * image.height);
  if (!grabber->Grab({0, 0, screen.width, screen.height}, false, image.pixels.data())) return std::nullopt;
  return image;
}

} // namespace

std::unique_ptr<FilterGraph> FilterFactory::CreateFilterGraph() { return std::make_unique<FilterGraph>(); }

std::unique_ptr<CScreenSource> FilterFactory::CreateScreenSource() {
  // The default area is set here; callers apply the saved area afterwards through mySetParam.
  std::unique_ptr<CScreenSource> source(mygetFilter(0, kScreenSourceInterface));
  if (source) mySetParam_init(source.get());
  return source;
}

std::unique_ptr<CSampleGrabber> FilterFactory::CreateSampleGrabber() { return std::make_unique<CSampleGrabber>(); }

std::unique_ptr<CVideoRenderer> FilterFactory::CreateVideoRenderer() { return std::make_unique<CVideoRenderer>(); }

std::unique_ptr<CWMAsfWriter> FilterFactory::CreateAsfWriter() { return std::make_unique<CWMAsfWriter>(); }

std::unique_ptr<CAudioCaptureFilter> FilterFactory::CreateAudioCapture(const std::string& id) {
  return std::make_unique<CAudioCaptureFilter>(id);
}

UsbCamera::UsbCamera(SessionOwner* owner, platform::FrameView* previewWindow, const std::filesystem::path& userFolder,
                     const std::string& desktopVideoFolder, std::shared_ptr<FilterFactory> factory)
    : Params(userFolder / "0.bin"),
      FrameTap(SessionLock, userFolder),
      owner_(owner),
      previewWindow_(previewWindow),
      userFolder_(userFolder),
      factory_(factory ? std::move(factory) : std::make_shared<FilterFactory>()),
      messages_(owner) {
  Params.LoadParameters();
  // A placeholder caption is replaced by the title.
  if (Params.CaptionText == kUnsetCaption) Params.CaptionText = std::string(kCaptionTitle);
  FrameTap.Owner = owner;
  OutputPath.clear();
  std::error_code ec;
  // The error_code keeps is_directory from throwing. A missing or non-directory folder falls back
  // to the desktop video folder.
  if (Params.VideoFolder.empty() || !std::filesystem::is_directory(Params.VideoFolder, ec)) {
    Params.VideoFolder = WithFinalSeparator(desktopVideoFolder);
  }
  // The repair starts on its own thread before the preview opens, so start-up does not wait for
  // it.
  RepairCutOffRecording();
  OpenPreview();
}

UsbCamera::~UsbCamera() {
  // The flag is what the repair's cancel check returns, so the join below need not wait for a full
  // rewrite.
  cancelRepair_ = true;
  WaitForRepair();
  // The graph stops before the overlays are destroyed, so no frame reaches them afterwards.
  DismantleGraph();
  FrameTap.CaptionOverlay.reset();
  FrameTap.TimeOverlay.reset();
  Params.SaveParameters();
}

void UsbCamera::ReplaceOverlayControllers() {
  // The old controllers are disabled before they are replaced.
  if (FrameTap.CaptionOverlay) FrameTap.CaptionOverlay->DisableCaption();
  if (FrameTap.TimeOverlay) FrameTap.TimeOverlay->DisableTime();
  FrameTap.CaptionOverlay = std::make_unique<COverlayController>(&Params, &messages_);
  FrameTap.TimeOverlay = std::make_unique<COverlayController>(&Params, &messages_);
}

void UsbCamera::RestartOverlays() {
  // Frames already stream: the controllers change under the lock the frame tap holds.
  std::lock_guard lock(SessionLock);
  if (auto& caption = FrameTap.CaptionOverlay) {
    caption->DisableCaption();
    caption->ReloadCaptionFont();
    caption->PrepareCaption();
  }
  if (auto& time = FrameTap.TimeOverlay) {
    time->DisableTime();
    time->ReloadTimeFont();
    time->EnableTime();
  }
}

HRESULT UsbCamera::OpenPreview() {
  // On a failed build the partial graph is dismantled and State stays Closed.
  ClosedFlag = false;
  FrameTap.Params = &Params;
  ReplaceOverlayControllers();
  State = CaptureState::Closed;
  const HRESULT hr = BuildPreviewGraph(previewWindow_);
  if (FAILED(hr)) {
    DismantleGraph();
    return hr;
  }
  // The overlays restart only after the build, which has applied the connected format to them.
  RestartOverlays();
  State = CaptureState::Previewing;
  return S_OK;
}

HRESULT UsbCamera::CreateSourceAndGrabber(double fps) {
  source_ = factory_->CreateScreenSource();
  if (!source_) return E_FAIL;
  mySetParam(source_.get(), Params.CaptureMode, Params.RegionRect.left, Params.RegionRect.top, Params.RegionRect.right,
             Params.RegionRect.bottom, Params.CaptureWindow);
  source_->SetFrameRate(fps);
  return S_OK;
}

HRESULT UsbCamera::BuildPreviewGraph(platform::FrameView* previewWindow) {
  graph_ = factory_->CreateFilterGraph();
  if (!graph_) {
    Box(owner_, "Could not create filter graph");
    return E_FAIL;
  }
  // Preview runs at the configured rate, limited to PreviewFpsLimit.
  if (FAILED(CreateSourceAndGrabber(PreviewFramesPerSecond()))) return E_FAIL;
  mySetParamOnlyAudio(source_.get(), 1);
  if (FAILED(graph_->AddFilter(source_.get(), "Cap"))) {
    Box(owner_, "Could not put capture device in graph");
    return E_FAIL;
  }
  HRESULT hr = CreateGrabber();
  if (FAILED(hr)) return hr;
  renderer_ = factory_->CreateVideoRenderer();
  hr = renderer_ ? graph_->AddFilter(renderer_.get(), "Video Renderer") : E_FAIL;
  if (SUCCEEDED(hr)) hr = graph_->RenderStream(source_.get(), grabber_.get(), renderer_.get());
  if (FAILED(hr)) {
    Notice(owner_, "Cannot create RenderStream");
    return hr;
  }
  // The connected size must be known before the frame tap is attached and frames flow.
  hr = ReadConnectedFormat();
  if (FAILED(hr)) return hr;
  AttachFrameTap();
  if (FAILED(renderer_->put_Owner(previewWindow))) {
    Box(owner_, "Could not get video window interface");
    return E_FAIL;
  }
  renderer_->put_Visible(true);
  return RunGraph();
}

HRESULT UsbCamera::CreateGrabber() {
  grabber_ = factory_->CreateSampleGrabber();
  if (!grabber_) {
    Box(owner_, "Could not create SampleGrabber (is qedit.dll registered?)");
    return E_FAIL;
  }
  MediaType wanted;
  wanted.majortype = MEDIATYPE_Video;
  wanted.subtype = MEDIASUBTYPE_RGB24;
  if (FAILED(grabber_->SetMediaType(wanted))) {
    Box(owner_, "Could not set media type");
    return E_FAIL;
  }
  const HRESULT hr = graph_->AddFilter(grabber_.get(), "Grabber");
  if (FAILED(hr)) Box(owner_, "Could not put sample grabber in graph");
  return hr;
}

bool UsbCamera::FindAudioDevice() {
  // A filter from an earlier search is removed from the graph before it is dropped.
  if (audio_ && graph_) graph_->RemoveFilter(audio_.get());
  audio_.reset();
  if (Params.AudioDeviceId.empty()) return false;
  for (const auto& source : platform::ListAudioSources()) {
    if (source.id != Params.AudioDeviceId) continue;
    // A matching id with an empty name is skipped, and the search goes on.
    if (source.friendlyName.empty()) continue;
    Params.AudioDeviceName = source.friendlyName;
    audio_ = factory_->CreateAudioCapture(source.id);
    break;
  }
  return audio_ != nullptr;
}

void UsbCamera::ConfigureAudioCapture() {
  if (!audio_) return;
  audio_->SetFormat(44100, 2);
  audio_->SuggestBuffers(50);  // 8820 bytes of this format
}

// Sound into the writer when asked for and a device can be used; otherwise sound is switched
// off for good (the choice is saved with the parameters).
HRESULT UsbCamera::AddAudioPath() {
  if (!Params.WithAudio) return S_OK;
  if (!FindAudioDevice()) {
    Params.WithAudio = false;
    return S_FALSE;
  }
  // Sound goes straight into the writer. On any failure the filter is removed and the recording
  // continues without sound.
  HRESULT hr = graph_->AddFilter(audio_.get(), "ACap");
  if (SUCCEEDED(hr)) {
    ConfigureAudioCapture();
    hr = graph_->RenderStream(audio_.get(), nullptr, writer_.get());
  }
  if (FAILED(hr)) {
    graph_->RemoveFilter(audio_.get());
    audio_.reset();
    Params.WithAudio = false;
    return S_FALSE;
  }
  return S_OK;
}

void UsbCamera::SetHeaderAttributes(bool withTimeOfDay) {
  const std::tm now = LocalNow();
  char stamp[32];
  // A broadcast title carries the locale's time of day; a recording title carries the date.
  if (withTimeOfDay) std::strftime(stamp, sizeof stamp, "%X", &now);
  else std::strftime(stamp, sizeof stamp, "%Y-%m-%d", &now);
  writer_->SetAttribute("Title", std::string(kCaptionTitle) + " " + stamp);
  writer_->SetAttribute("Description", kDescription);
}

HRESULT UsbCamera::ConfigureProfile(std::int32_t bitRateKbps, std::int32_t frameRateIndex, std::int32_t sizeIndex,
                                    bool withAudio) {
  if (!writer_) return E_UNEXPECTED;
  const WmProfile profile =
      BuildProfile(bitRateKbps, frameRateIndex, sizeIndex, withAudio, FrameTap.FrameWidth, std::abs(FrameTap.FrameHeight));
  return writer_->ConfigureFilterUsingProfile(profile);
}

HRESULT UsbCamera::CreateWriter(const std::string& path) {
  writer_ = factory_->CreateAsfWriter();
  if (!writer_) {
    Box(owner_, "Cannot create FileWriter");
    return E_FAIL;
  }
  if (FAILED(graph_->AddFilter(writer_.get(), "File Writer"))) {
    Box(owner_, "Could not put FileWriter in graph");
    return E_FAIL;
  }
  writer_->SetFileName(path);
  // The handler captures the owner, not this. "disk full" gets its own message and every other
  // reason gets the general one.
  writer_->OnWriteFailure([owner = owner_](const std::string& reason) {
    if (owner) owner->RecordingFailed(reason == "disk full" ? kDiskFullMessage : kWriteFailedMessage);
  });
  return S_OK;
}

HRESULT UsbCamera::CreateSessionGraph(bool broadcast) {
  graph_ = factory_->CreateFilterGraph();
  if (!graph_) {
    Box(owner_, "Could not create filter graph");
    return E_FAIL;
  }
  // Sessions use the full configured rate, with no preview limit.
  if (FAILED(CreateSourceAndGrabber(FramesPerSecond(Params.FrameRateIndex)))) {
    Box(owner_,
        "No video capture device was detected on your system.\r\n\r\nThis sample requires a functional video capture "
        "device, such\r\nas a USB web camera.  Video capture will be disabled.");
    return E_FAIL;
  }
  // For a broadcast the source gets 1 here; BuildBroadcastGraph lowers it to 0 when wanted sound
  // cannot be had.
  if (broadcast) mySetParamOnlyAudio(source_.get(), 1);
  if (FAILED(graph_->AddFilter(source_.get(), "Cap"))) {
    Box(owner_, "Could not put capture device in graph");
    return E_FAIL;
  }
  return S_OK;
}

HRESULT UsbCamera::ReadConnectedFormat() {
  MediaType connected;
  const HRESULT hr = grabber_->GetConnectedMediaType(connected);
  if (FAILED(hr)) {
    Box(owner_, "Could not read the connected media type");
    return hr;
  }
  // biHeight is kept with its sign.
  FrameTap.FrameWidth = connected.video.bmiHeader.biWidth;
  FrameTap.FrameHeight = connected.video.bmiHeader.biHeight;
  ApplyConnectedFormat(connected);
  return S_OK;
}

void UsbCamera::AttachFrameTap() {
  grabber_->SetBufferSamples(false);
  grabber_->SetOneShot(false);
  // Which 1 sends the raw buffer to BufferCB.
  grabber_->SetCallback(&FrameTap, 1);
}

HRESULT UsbCamera::RunGraph() {
  const HRESULT hr = graph_->Run();
  if (FAILED(hr)) {
    // A failed run is stopped at once, so filters that did start stop again.
    graph_->Stop();
    Box(owner_, "Could not run graph");
  }
  return hr;
}

// The end of the record and broadcast builds: the profile, the frame tap, and run.
HRESULT UsbCamera::ConfigureAndRun() {
  const HRESULT hr = ConfigureProfile(Params.BitRateKbps, Params.FrameRateIndex, Params.SizeIndex, Params.WithAudio);
  if (FAILED(hr)) {
    Notice(owner_, "create Porfile err");
    return hr;
  }
  AttachFrameTap();
  return RunGraph();
}

HRESULT UsbCamera::BuildBroadcastGraph(const std::string& path) {
  HRESULT hr = CreateSessionGraph(true);
  if (SUCCEEDED(hr)) hr = CreateGrabber();
  if (SUCCEEDED(hr)) hr = CreateWriter(path);
  if (FAILED(hr)) return hr;
  writer_->SetLiveSource(true);
  // Unless also recording, the writer's sink is removed with a null argument before the network
  // sink is added.
  if (!alsoRecord && FAILED(writer_->RemoveSink(nullptr))) {
    Notice(owner_, " Remove Sink failed");
    return E_FAIL;
  }
  networkSink_ = std::make_unique<CWMWriterNetworkSink>();
  if (FAILED(networkSink_->SetNetworkProtocol(WMT_PROTOCOL_HTTP))) {
    Notice(owner_, "Could not Set Network protocol");
    return E_FAIL;
  }
  std::uint32_t port = Params.Port;
  // Open may change the port, and the port it opens is saved back to Params.
  if (FAILED(networkSink_->Open(&port))) {
    Notice(owner_, "Port opening failed");
    return E_FAIL;
  }
  Params.Port = port;
  networkSink_->SetMaximumClients(Params.MaxClients);
  if (FAILED(writer_->AddSink(networkSink_.get()))) {
    Notice(owner_, "Add NetSink failed");
    return E_FAIL;
  }
  const bool wanted = Params.WithAudio;
  // S_FALSE also follows when sound was never asked for, so `wanted` tells the two cases apart.
  if (AddAudioPath() == S_FALSE && wanted) mySetParamOnlyAudio(source_.get(), 0);
  SetHeaderAttributes(true);
  // The broadcast connects pins by name, where the other builds use RenderStream.
  if (FAILED(graph_->Connect(FindPinByName(source_.get(), "Out"), FindPinByName(grabber_.get(), "Input")))) {
    Notice(owner_, "Cannot connect SmartTee Captrue to GrabBase");
    return E_FAIL;
  }
  if (FAILED(graph_->Connect(FindPinByName(grabber_.get(), "Output"), FindPinByName(writer_.get(), "Video Input 01")))) {
    Box(owner_, "Can't build the screen Render");
    return E_FAIL;
  }
  hr = ReadConnectedFormat();
  return SUCCEEDED(hr) ? ConfigureAndRun() : hr;
}

HRESULT UsbCamera::BuildRecordGraph(const std::string& path) {
  HRESULT hr = CreateSessionGraph(false);
  if (SUCCEEDED(hr)) hr = CreateGrabber();
  if (SUCCEEDED(hr)) hr = CreateWriter(path);
  if (FAILED(hr)) return hr;
  AddAudioPath();
  SetHeaderAttributes(false);
  // A failed connection surfaces here as a failure to read the grabber's connected type.
  graph_->RenderStream(source_.get(), grabber_.get(), writer_.get());  // checked through the connected type
  hr = ReadConnectedFormat();
  if (FAILED(hr)) return hr;
  // Params.WithAudio is read only after AddAudioPath, which may have switched it off.
  mySetParamOnlyAudio(source_.get(), Params.WithAudio ? 1 : 0);
  return ConfigureAndRun();
}

bool UsbCamera::StartRecording() {
  if (State == CaptureState::Recording) return false;
  return StartSession(false, false);
}

bool UsbCamera::StartBroadcast(bool record) {
  if (State == CaptureState::Broadcasting && record == alsoRecord) return false;
  return StartSession(true, record);
}

bool UsbCamera::StartSession(bool broadcast, bool record) {
  // The folder is found before anything is torn down, so an exception leaves the session running.
  const std::string folder = Params.EnsureVideoFolder();  // may throw: nothing has changed yet
  const std::tm started = LocalNow();
  // A preview or a closed graph is simply dismantled. A running session goes through ReleaseGraph
  // so it finishes and announces its file.
  if (State == CaptureState::Previewing || State == CaptureState::Closed) {
    DismantleGraph();
    State = CaptureState::Closed;
  } else {
    ReleaseGraph();  // a running session finishes its own file first, with its own flag
  }
  if (broadcast) alsoRecord = record;  // after the release, which still needs the old flag
  const bool keepsFile = !broadcast || alsoRecord;
  // A new name: a file of the same second (a restart, say) is never replaced. A broadcast
  // without recording has a name but writes no file.
  OutputPath.clear();
  // A kept file is reserved by creating it empty, and any result but Exists takes the name. A
  // broadcast without recording takes the first name that does not exist.
  for (int attempt = 1; attempt < 1000 && OutputPath.empty(); ++attempt) {
    const std::string candidate = TimeNamedPath(folder, started, ".wmv", attempt);
    std::error_code ec;
    if (!keepsFile) {
      if (!std::filesystem::exists(candidate, ec)) OutputPath = candidate;
    } else if (platform::WriteNewFile(candidate, "") != platform::NewFileResult::Exists) {
      OutputPath = candidate;
    }
  }
  ReplaceOverlayControllers();
  // The marker is written before the build, so a session cut off later is found at the next start.
  if (keepsFile) MarkRecording(OutputPath);
  HRESULT hr = E_FAIL;
  if (!OutputPath.empty()) hr = broadcast ? BuildBroadcastGraph(OutputPath) : BuildRecordGraph(OutputPath);
  if (FAILED(hr)) {
    DismantleGraph();
    std::error_code ec;
    // Only an empty reserved file is removed; anything with content stays.
    if (keepsFile && !OutputPath.empty() && std::filesystem::file_size(OutputPath, ec) == 0) {
      std::filesystem::remove(OutputPath, ec);
    }
    if (keepsFile) ClearRecordingMark(OutputPath);
    // After a failure the preview comes back and the caller gets false.
    OpenPreview();
    return false;
  }
  RestartOverlays();
  ClosedFlag = false;
  State = broadcast ? CaptureState::Broadcasting : CaptureState::Recording;
  return true;
}

void UsbCamera::MarkRecording(const std::string& path) {
  platform::WriteFileAtomically(userFolder_ / kRecordingMarker, path);
}

void UsbCamera::ClearRecordingMark(const std::string& path) {
  const auto marker = userFolder_ / kRecordingMarker;
  // The marker is removed only while it still names this path, so a marker for another file stays.
  if (platform::ReadWholeFile(marker).value_or("") == path) {
    std::error_code ec;
    std::filesystem::remove(marker, ec);
  }
}

void UsbCamera::RepairCutOffRecording() {
  const auto marked = platform::ReadWholeFile(userFolder_ / kRecordingMarker);
  // A missing or empty marker means there is nothing to repair.
  if (!marked || marked->empty()) return;
  const std::string path = *marked;
  // In the background: a long recording takes a while to rewrite, and start-up must not wait.
  repair_ = std::thread([this, path] {
    bool done = true;
    std::error_code ec;
    // Only an existing, unfinished file is rewritten. When RepairAsf returns false the marker
    // stays for the next start.
    if (std::filesystem::exists(path, ec) && platform::IsUnfinishedAsf(path)) {
      done = platform::RepairAsf(path, [this] { return cancelRepair_.load(); });
    }
    if (done) ClearRecordingMark(path);
  });
}

void UsbCamera::WaitForRepair() {
  if (repair_.joinable()) repair_.join();
}

void UsbCamera::ApplyConnectedFormat(const MediaType& type) {
  // A type whose format is not VideoInfo leaves the pixel format and geometry untouched.
  if (!(type.formattype == FORMAT_VideoInfo)) return;
  const PixelFormatCode code = PixelFormatOfSubtype(type.subtype);
  FrameTap.PixelFormat = code;
  if (auto& caption = FrameTap.CaptionOverlay) {
    caption->SetCaptionPixelFormat(code);
    caption->SetFrameGeometry(type.video);
  }
  if (auto& time = FrameTap.TimeOverlay) {
    time->SetTimePixelFormat(code);
    time->SetFrameGeometry(type.video);
  }
}

void UsbCamera::DismantleGraph() {
  if (graph_) graph_->Stop();  // returns when the streaming thread has left the frame tap
  if (renderer_) {
    renderer_->put_Visible(false);
    renderer_->put_Owner(nullptr);
  }
  if (grabber_) {
    // The callback is cleared before the grabber is destroyed.
    grabber_->SetCallback(nullptr, 1);
    if (graph_) graph_->RemoveFilter(grabber_.get());
    grabber_.reset();
  }
  if (audio_) {
    if (graph_) graph_->RemoveFilter(audio_.get());
    audio_.reset();
  }
  if (source_) {
    if (graph_) graph_->RemoveFilter(source_.get());
    source_.reset();
  }
  if (writer_) {
    writer_->Stop();  // finishes the file
    if (graph_) graph_->RemoveFilter(writer_.get());
    // The writer's result is read after Stop so that ReleaseGraph can decide about the marker.
    writerFinished_ = writer_->Finished();
    writer_.reset();
  }
  if (networkSink_) {
    networkSink_->Close();  // every viewer gets the end of the stream
    networkSink_.reset();
  }
  if (renderer_) {
    if (graph_) graph_->RemoveFilter(renderer_.get());
    renderer_.reset();
  }
  graph_.reset();
}

void UsbCamera::ReleaseGraph() {
  if (State == CaptureState::Closed) {
    DismantleGraph();  // a failed build may have left parts behind
    return;
  }
  const CaptureState released = State;
  // Resetting the flag first keeps a value from an earlier session from clearing this file's mark.
  writerFinished_ = false;
  DismantleGraph();
  // Only a session that wrote a file announces it: releasing the preview announces nothing.
  const bool hadFile = released != CaptureState::Previewing;
  std::error_code ec;
  if (hadFile && !OutputPath.empty()) {
    if ((released == CaptureState::Broadcasting || released == CaptureState::BroadcastPaused) && !alsoRecord) {
      // A broadcast without recording removes the file reserved under its name, so nothing is
      // announced.
      std::filesystem::remove(OutputPath, ec);
    }
    if (std::filesystem::exists(OutputPath, ec) && owner_) owner_->FileCompleted(CompletedKind::Recording, OutputPath);
    // A finished file needs no repair; an unfinished one stays marked for the next start.
    if (writerFinished_ || !std::filesystem::exists(OutputPath, ec)) ClearRecordingMark(OutputPath);
  }
  State = CaptureState::Closed;
  if (FrameTap.CaptionOverlay) FrameTap.CaptionOverlay->DisableCaption();
  if (FrameTap.TimeOverlay) FrameTap.TimeOverlay->DisableTime();
  FrameTap.CaptionOverlay.reset();
  FrameTap.TimeOverlay.reset();
}

void UsbCamera::TogglePause() {
  if (!graph_) return;
  switch (State) {
    // Each running state flips with its paused twin; any other state is ignored.
    case CaptureState::Recording: graph_->Pause(); State = CaptureState::RecordingPaused; break;
    case CaptureState::Broadcasting: graph_->Pause(); State = CaptureState::BroadcastPaused; break;
    case CaptureState::RecordingPaused: graph_->Run(); State = CaptureState::Recording; break;
    case CaptureState::BroadcastPaused: graph_->Run(); State = CaptureState::Broadcasting; break;
    default: break;
  }
}

HRESULT UsbCamera::Stop() {
  ReleaseGraph();
  // Stop returns to preview, while Close leaves the session closed with ClosedFlag set.
  const HRESULT hr = OpenPreview();
  ClosedFlag = false;
  return hr;
}

void UsbCamera::Close() {
  ReleaseGraph();
  ClosedFlag = true;
}

bool UsbCamera::Restart() {
  if (!source_) return false;
  // A paused session counts as neither, so it comes back as a preview.
  const bool record = State == CaptureState::Recording;
  const bool broadcast = State == CaptureState::Broadcasting;
  // The flag is kept so the broadcast restarts with the same recording choice. After Close the
  // state is Closed, so StartBroadcast does not refuse.
  const bool keep = alsoRecord;
  Close();
  if (record) StartRecording();
  else if (broadcast) StartBroadcast(keep);
  else Stop();
  return true;
}

double UsbCamera::PreviewFramesPerSecond() const { return std::min(FramesPerSecond(Params.FrameRateIndex), PreviewFpsLimit); }

bool UsbCamera::UpdateCaptureArea() {
  if (!source_) return false;
  // Window mode becomes region mode, and the window is no longer followed.
  if (Params.CaptureMode == 2) Params.CaptureMode = 1;
  mySetParam(source_.get(), Params.CaptureMode, Params.RegionRect.left, Params.RegionRect.top, Params.RegionRect.right,
             Params.RegionRect.bottom, Params.CaptureWindow);
  return true;
}

void UsbCamera::RequestFrameSnapshot() {
  // A closed session reopens the preview so that the frame tap receives a frame to answer the
  // request.
  if (IsClosed()) Stop();
  FrameTap.SnapshotRequested = true;
}

void UsbCamera::RequestFrameCopy() {
  if (IsClosed()) Stop();
  FrameTap.CopyRequested = true;
}

void UsbCamera::SnapshotFullScreen() {
  if (IsClosed()) Stop();
  const auto image = GrabWholeScreen();
  if (!image) return;
  const std::string folder = Params.EnsureVideoFolder();
  const auto jpeg = platform::EncodeJpeg(image->pixels.data(), image->width, image->height, image->stride, true);
  if (!jpeg) return;
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  // The full-screen picture is saved beside the videos under a time-based name and announced only
  // when a file was made.
  const std::string path = SaveTimeNamedFile(folder, local, ".jpg", *jpeg);
  if (!path.empty() && owner_) owner_->FileCompleted(CompletedKind::Snapshot, path);
}

void UsbCamera::CopyFullScreen() {
  if (IsClosed()) Stop();
  auto image = GrabWholeScreen();
  if (image && owner_) owner_->CopyToClipboard(std::move(*image));
}

} // namespace orvanta
