#pragma once
// The capture session: owns the one running graph (screen source "Cap" -> "Grabber" with the
// frame tap -> preview renderer, or the record and broadcast sinks), the session parameter
// record and the two overlay controllers. All operations run on the user-interface thread;
// only the frame tap runs on the graph's streaming thread. One session for the life of the
// process, owned by Option.
#include <filesystem>
#include <memory>
#include <atomic>
#include <mutex>
#include <string>
#include <thread>

#include "capture/AsfWriter.h"
#include "capture/AudioCapture.h"
#include "capture/Cdataclass.h"
#include "capture/EngineMessages.h"
#include "capture/FrameTap.h"
#include "capture/NetworkSink.h"
#include "capture/Pipeline.h"
#include "capture/SampleGrabber.h"
#include "capture/ScreenSource.h"
#include "capture/SessionOwner.h"
#include "capture/VideoRenderer.h"
#include "capture/WmProfile.h"
#include "platform/FrameView.h"

namespace orvanta {

inline constexpr std::string_view kCaptionTitle = "Orvanta屏幕录像";
inline constexpr double kPreviewMaxFps = 10;  // the preview panel is small: no need for more

enum class CaptureState { Closed, Previewing, Recording, Broadcasting, RecordingPaused, BroadcastPaused };

// Makes the filters of a graph. Tests replace it to make a chosen build step fail.
class FilterFactory {
public:
  virtual ~FilterFactory() = default;
  virtual std::unique_ptr<FilterGraph> CreateFilterGraph();
  // The screen source with its three creation calls made; null when none can be made.
  virtual std::unique_ptr<CScreenSource> CreateScreenSource();
  virtual std::unique_ptr<CSampleGrabber> CreateSampleGrabber();
  virtual std::unique_ptr<CVideoRenderer> CreateVideoRenderer();
  virtual std::unique_ptr<CWMAsfWriter> CreateAsfWriter();
  // The capture filter of the sound server source `id`; null when there is no such source.
  virtual std::unique_ptr<CAudioCaptureFilter> CreateAudioCapture(const std::string& id);
};

// The file that marks a recording in progress, in the user folder: it names the file being
// written, so that a recording cut off by a crash is found and repaired at the next start.
inline constexpr std::string_view kRecordingMarker = "recording.inprogress";

class UsbCamera {
public:
  // Loads the parameters from "0.bin" in `userFolder` and opens the preview in `previewWindow`.
  // `desktopVideoFolder` replaces a stored video folder that is empty or missing.
  UsbCamera(SessionOwner* owner, platform::FrameView* previewWindow, const std::filesystem::path& userFolder,
            const std::string& desktopVideoFolder, std::shared_ptr<FilterFactory> factory = nullptr);
  // Saves the parameters. The owner calls Close() first; a graph still running is stopped.
  virtual ~UsbCamera();
  UsbCamera(const UsbCamera&) = delete;
  UsbCamera& operator=(const UsbCamera&) = delete;

  bool IsRecording() const { return State == CaptureState::Recording; }
  bool IsBroadcasting() const { return State == CaptureState::Broadcasting; }
  bool IsRecordingPaused() const { return State == CaptureState::RecordingPaused; }
  bool IsBroadcastPaused() const { return State == CaptureState::BroadcastPaused; }
  bool IsClosed() const { return ClosedFlag; }
  CaptureState GetState() const { return State; }

  // Starts a recording into a new time-named file in the video folder; false when already
  // recording or when the graph cannot be built (the preview then runs again). Throws
  // AppError("建立录像目录失败.") before anything changes when the folder cannot be made.
  bool StartRecording();
  // Starts a live broadcast on Params.Port for at most Params.MaxClients viewers, keeping the
  // recording too when `alsoRecord`; false when that very broadcast already runs or the graph
  // cannot be built (the preview then runs again). Throws like StartRecording.
  bool StartBroadcast(bool alsoRecord);
  // The running graph's stream time now (100-ns units; 0 without a graph): the time base of
  // every capture time, for measuring how late frames arrive downstream.
  std::int64_t StreamTimeNow() const { return graph_ ? graph_->Clock().Now() : 0; }
  // The file a running or paused session is writing; empty when none (nothing may delete it).
  std::string FileBeingWritten() const {
    const bool writes = State == CaptureState::Recording || State == CaptureState::RecordingPaused ||
                        ((State == CaptureState::Broadcasting || State == CaptureState::BroadcastPaused) && alsoRecord);
    return writes ? OutputPath : std::string();
  }
  // Viewers watching the broadcast now.
  int BroadcastViewers() const { return networkSink_ ? networkSink_->Viewers() : 0; }
  // Pauses or resumes a running recording or broadcast; nothing otherwise.
  void TogglePause();
  // Ends any session and returns to the preview; the preview build's result.
  HRESULT Stop();
  // Releases the graph and sets the closed flag.
  void Close();
  // Rebuilds the current activity after a change of the capture area or mode; false when the
  // current graph has no screen source.
  bool Restart();
  // Moves the running capture to the area in Params without a rebuild; false without a source.
  bool UpdateCaptureArea();

  // Snapshot and clipboard requests. The frame ones are served by the next frame; the
  // whole-screen ones at once (the snapshot throws AppError when the video folder cannot be made).
  void RequestFrameSnapshot();
  void RequestFrameCopy();
  void SnapshotFullScreen();
  void CopyFullScreen();

  // The frame tap's pixel format and geometry from the grabber's connected type.
  void ApplyConnectedFormat(const MediaType& type);
  // The profile for these values and the connected frame size, given to the ASF writer.
  HRESULT ConfigureProfile(std::int32_t bitRateKbps, std::int32_t frameRateIndex, std::int32_t sizeIndex, bool withAudio);
  // Finds the sound server source named AudioDeviceId; stores its description in
  // AudioDeviceName and keeps its capture filter. False when there is none.
  bool FindAudioDevice();
  // 44100 Hz, 2 channels, 16 bits, 50 ms fragments on the audio capture filter.
  void ConfigureAudioCapture();
  // Waits for the repair of a recording cut off in an earlier run (started at construction).
  void WaitForRepair();

  CDataClass Params;
  bool alsoRecord = false;
  std::string OutputPath;
  // Guards the overlay state shared with the frame tap: the caption and stamp fields of
  // Params and the two overlay controllers. The frame tap holds it for each frame.
  std::mutex SessionLock;
  CSampleGrabberCB FrameTap;
  double PreviewFpsLimit = kPreviewMaxFps;  // the preview's frame rate is the smaller of this and the chosen one
  double PreviewFramesPerSecond() const;

protected:
  HRESULT BuildPreviewGraph(platform::FrameView* previewWindow);
  HRESULT BuildRecordGraph(const std::string& path);
  HRESULT BuildBroadcastGraph(const std::string& path);
  HRESULT CreateWriter(const std::string& path);
  HRESULT CreateSessionGraph(bool broadcast);
  HRESULT ReadConnectedFormat();
  void AttachFrameTap();
  HRESULT RunGraph();
  HRESULT ConfigureAndRun();
  bool StartSession(bool broadcast, bool record);
  HRESULT CreateGrabber();
  HRESULT AddAudioPath();
  void SetHeaderAttributes(bool withTimeOfDay);
  void MarkRecording(const std::string& path);
  void ClearRecordingMark(const std::string& path);
  void RepairCutOffRecording();
  void ReplaceOverlayControllers();
  void RestartOverlays();
  HRESULT OpenPreview();
  void ReleaseGraph();
  // Stops and dismantles whatever graph exists, complete or partial.
  void DismantleGraph();
  HRESULT CreateSourceAndGrabber(double fps);

  CaptureState State = CaptureState::Closed;
  bool ClosedFlag = false;

  SessionOwner* owner_;
  platform::FrameView* previewWindow_;
  std::filesystem::path userFolder_;
  std::shared_ptr<FilterFactory> factory_;
  ThrottledMessages messages_;

  std::unique_ptr<FilterGraph> graph_;
  std::unique_ptr<CScreenSource> source_;
  std::unique_ptr<CSampleGrabber> grabber_;
  std::unique_ptr<CVideoRenderer> renderer_;
  std::unique_ptr<CWMAsfWriter> writer_;
  std::unique_ptr<CAudioCaptureFilter> audio_;
  std::unique_ptr<CWMWriterNetworkSink> networkSink_;
  std::thread repair_;
  std::atomic<bool> cancelRepair_{false};
  bool writerFinished_ = false;
};

} // namespace orvanta
