#pragma once
// The network sink of the live broadcast: serves the writer's framed ASF stream to viewers over
// HTTP (Windows Media HTTP streaming) on one port, with a viewer limit.
#include <cstdint>
#include <memory>
#include <mutex>

#include "capture/Pipeline.h"
#include "platform/MmshFraming.h"
#include "platform/MmshServer.h"

namespace orvanta {

inline constexpr int WMT_PROTOCOL_HTTP = 0;

class CWMWriterNetworkSink {
public:
  CWMWriterNetworkSink();
  ~CWMWriterNetworkSink();

  HRESULT SetNetworkProtocol(int protocol);
  // Opens the listening port on every interface; writes back the port opened (for 0, a free one).
  HRESULT Open(std::uint32_t* port);
  HRESULT SetMaximumClients(int count);
  // Ends the broadcast for every viewer and closes the port.
  HRESULT Close();

  // The video stream's number in the ASF stream, whose key frames start the viewers.
  void SetVideoStreamNumber(std::uint8_t number) { videoStream_ = number; }
  // The writer's framed stream, on the writer's thread.
  void Feed(const std::uint8_t* data, std::size_t size);
  int Viewers() const;

private:
  std::unique_ptr<platform::MmshServer> server_;
  platform::ChunkReader reader_;
  std::uint8_t videoStream_ = 1;
  int maxClients_ = 2;
};

} // namespace orvanta
