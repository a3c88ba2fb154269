/*
 * Bridges the writer's framed stream to an HTTP server. Feed passes bytes to the chunk reader,
 * whose callback stores header chunks on the server and pushes data chunks as shared packets. Each
 * packet carries its send time and, when it holds a key frame of the video stream, a copy trimmed
 * to start at that frame. Chunks that arrive while no server is open are dropped.
 */
#include "capture/NetworkSink.h"

#include "capture/AsfPackets.h"

namespace orvanta {

CWMWriterNetworkSink::CWMWriterNetworkSink()
    : reader_([this](std::uint16_t type, std::string payload) {
        if (!server_) return;
        if (type == platform::kChunkHeader) {
          server_->SetHeader(std::move(payload));
        } else if (type == platform::kChunkData) {
          // The muxer's own end chunk is never passed on: viewers get ours when the broadcast ends.
          auto packet = std::make_shared<const std::string>(std::move(payload));
          std::shared_ptr<const std::string> trimmed;
          bool keyFrame = false;
          std::uint32_t sendTime = 0;
          if (const auto layout = ParseAsfPacket(*packet)) {
            sendTime = layout->sendTime;
            if (const auto first = KeyFrameStart(*layout, videoStream_)) {
              keyFrame = true;
              trimmed = std::make_shared<const std::string>(TrimPacketBefore(*packet, *layout, *first));
            }
          }
          server_->PushPacket(packet, sendTime, keyFrame, trimmed);
        }
      }) {}

CWMWriterNetworkSink::~CWMWriterNetworkSink() { Close(); }

HRESULT CWMWriterNetworkSink::SetNetworkProtocol(int protocol) { return protocol == WMT_PROTOCOL_HTTP ? S_OK : E_INVALIDARG; }

HRESULT CWMWriterNetworkSink::Open(std::uint32_t* port) {
  // Ports above 65535 are refused here, before the 16-bit cast below could wrap them.
  if (port == nullptr || *port > 65535) return E_INVALIDARG;
  auto server = platform::CreateMmshServer();
  server->SetMaximumClients(maxClients_);
  auto wanted = static_cast<std::uint16_t>(*port);
  std::string error;
  // On failure the new server is discarded, and any server already open stays in place.
  if (!server->Open(wanted, error)) return E_FAIL;
  *port = wanted;
  server_ = std::move(server);
  return S_OK;
}

HRESULT CWMWriterNetworkSink::SetMaximumClients(int count) {
  // The count is kept so that a later Open applies it to the new server.
  maxClients_ = count;
  if (server_) server_->SetMaximumClients(count);
  return S_OK;
}

HRESULT CWMWriterNetworkSink::Close() {
  server_.reset();
  return S_OK;
}

void CWMWriterNetworkSink::Feed(const std::uint8_t* data, std::size_t size) { reader_.Feed(data, size); }

int CWMWriterNetworkSink::Viewers() const { return server_ ? server_->Viewers() : 0; }

} // namespace orvanta
