#pragma once
// The live broadcast's server: Windows Media HTTP streaming (the "MMSH" flavour players use for
// mms:// addresses) on one TCP port. It answers describe requests with the stream header and
// play requests with the header, a fast start from the last key frame, and the live packets.
// Its own thread serves every connection; the encoder's thread hands it chunks.
#include <cstdint>
#include <memory>
#include <string>

namespace orvanta::platform {

struct MmshLimits {
  std::size_t maxRequestBytes = 16 * 1024;
  int requestSeconds = 5;                         // a request must arrive whole within this
  std::size_t maxQueuedBytes = 8 * 1024 * 1024;   // a viewer further behind is dropped
  int sendBufferBytes = 256 * 1024;
};

class MmshServer {
public:
  virtual ~MmshServer() = default;  // ends the broadcast: every viewer gets the end chunk

  // Listens on `port` on every interface; 0 picks a free port. The port opened is written back.
  virtual bool Open(std::uint16_t& port, std::string& error) = 0;
  virtual void SetMaximumClients(int count) = 0;
  // The stream header (ASF header object and the start of the data object).
  virtual void SetHeader(std::string header) = 0;
  // One ASF data packet, sent at `sendTimeMs` of the stream; `keyFrameStart` tells that a
  // video key frame begins in it, and `trimmed` is the packet without what comes before that
  // (for a viewer who starts there).
  virtual void PushPacket(std::shared_ptr<const std::string> packet, std::uint32_t sendTimeMs, bool keyFrameStart,
                          std::shared_ptr<const std::string> trimmed) = 0;
  virtual int Viewers() const = 0;
  virtual std::uint64_t PacketsSent() const = 0;
};

std::unique_ptr<MmshServer> CreateMmshServer(const MmshLimits& limits = {});

} // namespace orvanta::platform
