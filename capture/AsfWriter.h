#pragma once
// The ASF writer "File Writer": takes frames on its pin "Video Input 01" and sound on
// "Audio Input 01" and writes them, encoded by the configured profile, to its file. The file
// is opened when the graph runs and finished when it stops.
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "capture/NetworkSink.h"
#include "capture/Pipeline.h"
#include "capture/WmProfile.h"
#include "platform/AsfEncoder.h"

namespace orvanta {

class CWMAsfWriter : public BaseFilter {
public:
  CWMAsfWriter();
  ~CWMAsfWriter() override;

  HRESULT SetFileName(const std::string& path);
  // String attributes of the file: "Title" and "Description".
  HRESULT SetAttribute(const std::string& name, const std::string& value);
  // Takes the profile; fails for one the encoders cannot make (an empty picture, for one).
  HRESULT ConfigureFilterUsingProfile(const WmProfile& profile);
  const WmProfile& Profile() const { return profile_; }
  // Called once, on the writer's thread, when the file cannot be written any further.
  void OnWriteFailure(std::function<void(const std::string&)> callback) { onFailure_ = std::move(callback); }
  // Live broadcast: the writer runs on the capture clock and feeds network sinks.
  HRESULT SetLiveSource(bool live);
  // Null removes the file sink (no file is written); a network sink is removed by pointer.
  HRESULT RemoveSink(CWMWriterNetworkSink* sink);
  HRESULT AddSink(CWMWriterNetworkSink* sink);
  // Whether the last run ended with a complete file.
  bool Finished() const { return finished_; }
  std::int64_t FramesWritten() const;

  HRESULT Run() override;
  HRESULT Stop() override;

private:
  class VideoPin;
  class AudioPin;
  std::unique_ptr<VideoPin> video_;
  std::unique_ptr<AudioPin> audio_;
  std::string path_;
  std::string title_;
  std::string description_;
  WmProfile profile_;
  bool configured_ = false;
  bool live_ = false;
  bool fileSink_ = true;
  CWMWriterNetworkSink* networkSink_ = nullptr;
  std::function<void(const std::string&)> onFailure_;
  std::mutex encoderMutex_;  // guards encoder_ against Stop while samples arrive
  std::unique_ptr<platform::AsfEncoder> encoder_;
  bool finished_ = false;
  std::int64_t framesWritten_ = 0;
};

} // namespace orvanta
