#include "capture/Usbcamera.h"

#include <algorithm>
#include <ctime>
#include <system_error>

#include "capture/Snapshots.h"
#include "platform/JpegWriter.h"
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

double FramesPerSecond(std::int32_t frameRateIndex) { return std::clamp(frameRateIndex + 1, 1, 50); }

// The whole screen, as it is now, without overlays.
std::optional<FrameImage> GrabWholeScreen() {
  auto grabber = platform::OpenScreenGrabber();
  if (!grabber) return std::nullopt;
  const auto screen = grabber->Screen();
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
  std::unique_ptr<CScreenSource> source(mygetFilter(0, kScreenSourceInterface));
  if (source) mySetParam_init(source.get());
  return source;
}

std::unique_ptr<CSampleGrabber> FilterFactory::CreateSampleGrabber() { return std::make_unique<CSampleGrabber>(); }

std::unique_ptr<CVideoRenderer> FilterFactory::CreateVideoRenderer() { return std::make_unique<CVideoRenderer>(); }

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
  if (Params.CaptionText == kUnsetCaption) Params.CaptionText = std::string(kCaptionTitle);
  FrameTap.Owner = owner;
  OutputPath.clear();
  std::error_code ec;
  if (Params.VideoFolder.empty() || !std::filesystem::is_directory(Params.VideoFolder, ec)) {
    Params.VideoFolder = WithFinalSeparator(desktopVideoFolder);
  }
  OpenPreview();
}

UsbCamera::~UsbCamera() {
  DismantleGraph();
  FrameTap.CaptionOverlay.reset();
  FrameTap.TimeOverlay.reset();
  Params.SaveParameters();
}

void UsbCamera::ReplaceOverlayControllers() {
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
  ClosedFlag = false;
  FrameTap.Params = &Params;
  ReplaceOverlayControllers();
  State = CaptureState::Closed;
  const HRESULT hr = BuildPreviewGraph(previewWindow_);
  if (FAILED(hr)) {
    DismantleGraph();
    return hr;
  }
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
  if (FAILED(CreateSourceAndGrabber(std::min(FramesPerSecond(Params.FrameRateIndex), PreviewFpsLimit)))) return E_FAIL;
  mySetParamOnlyAudio(source_.get(), 1);
  if (FAILED(graph_->AddFilter(source_.get(), "Cap"))) {
    Box(owner_, "Could not put capture device in graph");
    return E_FAIL;
  }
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
  HRESULT hr = graph_->AddFilter(grabber_.get(), "Grabber");
  if (FAILED(hr)) {
    Box(owner_, "Could not put sample grabber in graph");
    return hr;
  }
  renderer_ = factory_->CreateVideoRenderer();
  hr = renderer_ ? graph_->AddFilter(renderer_.get(), "Video Renderer") : E_FAIL;
  if (SUCCEEDED(hr)) hr = graph_->RenderStream(source_.get(), grabber_.get(), renderer_.get());
  if (FAILED(hr)) {
    Notice(owner_, "Cannot create RenderStream");
    return hr;
  }
  MediaType connected;
  hr = grabber_->GetConnectedMediaType(connected);
  if (FAILED(hr)) {
    Box(owner_, "Could not read the connected media type");
    return hr;
  }
  FrameTap.FrameWidth = connected.video.bmiHeader.biWidth;
  FrameTap.FrameHeight = connected.video.bmiHeader.biHeight;
  ApplyConnectedFormat(connected);
  grabber_->SetBufferSamples(false);
  grabber_->SetOneShot(false);
  grabber_->SetCallback(&FrameTap, 1);
  if (FAILED(renderer_->put_Owner(previewWindow))) {
    Box(owner_, "Could not get video window interface");
    return E_FAIL;
  }
  renderer_->put_Visible(true);
  hr = graph_->Run();
  if (FAILED(hr)) {
    graph_->Stop();
    Box(owner_, "Could not run graph");
    return hr;
  }
  return S_OK;
}

void UsbCamera::ApplyConnectedFormat(const MediaType& type) {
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
    grabber_->SetCallback(nullptr, 1);
    if (graph_) graph_->RemoveFilter(grabber_.get());
    grabber_.reset();
  }
  if (source_) {
    if (graph_) graph_->RemoveFilter(source_.get());
    source_.reset();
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
  DismantleGraph();
  // Only a session that wrote a file announces it: releasing the preview announces nothing.
  const bool hadFile = released != CaptureState::Previewing;
  std::error_code ec;
  if (hadFile && !OutputPath.empty()) {
    if ((released == CaptureState::Broadcasting || released == CaptureState::BroadcastPaused) && !alsoRecord) {
      std::filesystem::remove(OutputPath, ec);
    }
    if (std::filesystem::exists(OutputPath, ec) && owner_) owner_->FileCompleted(CompletedKind::Recording, OutputPath);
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
    case CaptureState::Recording: graph_->Pause(); State = CaptureState::RecordingPaused; break;
    case CaptureState::Broadcasting: graph_->Pause(); State = CaptureState::BroadcastPaused; break;
    case CaptureState::RecordingPaused: graph_->Run(); State = CaptureState::Recording; break;
    case CaptureState::BroadcastPaused: graph_->Run(); State = CaptureState::Broadcasting; break;
    default: break;
  }
}

HRESULT UsbCamera::Stop() {
  ReleaseGraph();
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
  Close();
  Stop();  // recording and broadcasting resume their activity here once they exist
  return true;
}

bool UsbCamera::UpdateCaptureArea() {
  if (!source_) return false;
  if (Params.CaptureMode == 2) Params.CaptureMode = 1;
  mySetParam(source_.get(), Params.CaptureMode, Params.RegionRect.left, Params.RegionRect.top, Params.RegionRect.right,
             Params.RegionRect.bottom, Params.CaptureWindow);
  return true;
}

void UsbCamera::RequestFrameSnapshot() {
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
  const std::string path = SaveTimeNamedFile(folder, local, ".jpg", *jpeg);
  if (!path.empty() && owner_) owner_->FileCompleted(CompletedKind::Snapshot, path);
}

void UsbCamera::CopyFullScreen() {
  if (IsClosed()) Stop();
  auto image = GrabWholeScreen();
  if (image && owner_) owner_->CopyToClipboard(std::move(*image));
}

} // namespace orvanta
