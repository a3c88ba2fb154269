#include "platform/MmshServer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <strings.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <deque>
#include <list>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/MmshFraming.h"

namespace orvanta::platform {
namespace {

using Clock = std::chrono::steady_clock;
constexpr std::size_t kMaxConnections = 64;      // viewers and requests together
constexpr std::size_t kMaxCachedPackets = 4000;  // the fast start never holds more
// Players wait until they hold the stream's preroll (about 3.1 s) before they show anything:
// the fast start gives a new viewer at least that much, from a key frame.
constexpr std::uint32_t kFastStartMs = 3200;

struct CachedPacket {
  std::shared_ptr<const std::string> packet;
  std::shared_ptr<const std::string> trimmed;  // for key-frame starts: the packet a viewer starts with
  std::uint32_t sendTime = 0;
};
constexpr auto kDrainTime = std::chrono::seconds(2);

struct Connection {
  enum class Stage { Request, Answer, Streaming, Draining };
  int fd = -1;
  Stage stage = Stage::Request;
  std::string in;
  std::string out;           // bytes waiting to be sent
  bool closeAfterSend = false;  // shut down writing once `out` is sent, then drain
  bool tooSlow = false;         // fell too far behind: closed by the server's thread
  std::uint32_t sequence = 0;
  int clientId = 0;
  Clock::time_point deadline;
};

// "GET / HTTP/1.0": a request line that starts like one, method in capitals then a blank.
bool LooksLikeHttp(std::string_view bytes) {
  std::size_t i = 0;
  while (i < bytes.size() && i < 16 && bytes[i] >= 'A' && bytes[i] <= 'Z') ++i;
  if (i == bytes.size()) return true;  // too early to tell
  return i > 0 && bytes[i] == ' ';
}

std::string Status(int code, const char* reason, const char* extra = "") {
  return "HTTP/1.0 " + std::to_string(code) + " " + reason + "\r\n" + extra +
         "Content-Length: 0\r\nConnection: close\r\nCache-Control: no-cache\r\n\r\n";
}

class Server final : public MmshServer {
public:
  explicit Server(const MmshLimits& limits) : limits_(limits) {}

  ~Server() override {
    if (!thread_.joinable()) return;
    {
      std::lock_guard lock(mutex_);
      // Every viewer gets the end of the stream, then the connections close.
      for (Connection& c : connections_) {
        if (c.stage == Connection::Stage::Streaming) {
          c.out += EndChunk();
          c.closeAfterSend = true;
        }
      }
      ending_ = true;
      endBy_ = Clock::now() + std::chrono::seconds(1);
    }
    Wake();
    thread_.join();
    for (Connection& c : connections_) ::close(c.fd);
    if (listen_ >= 0) ::close(listen_);
    ::close(wake_[0]);
    ::close(wake_[1]);
  }

  bool Open(std::uint16_t& port, std::string& error) override {
    listen_ = Listen(port, error);
    if (listen_ < 0) return false;
    if (::pipe2(wake_, O_CLOEXEC | O_NONBLOCK) != 0) {
      error = std::strerror(errno);
      return false;
    }
    thread_ = std::thread([this] { Loop(); });
    return true;
  }

  void SetMaximumClients(int count) override { maxClients_ = std::max(0, count); }

  void SetHeader(std::string header) override {
    std::lock_guard lock(mutex_);
    header_ = std::move(header);
  }

  void PushPacket(std::shared_ptr<const std::string> packet, std::uint32_t sendTimeMs, bool keyFrameStart,
                  std::shared_ptr<const std::string> trimmed) override {
    bool wake = false;
    {
      std::lock_guard lock(mutex_);
      if (keyFrameStart || !cache_.empty()) {
        cache_.push_back({packet, keyFrameStart ? (trimmed ? trimmed : packet) : nullptr, sendTimeMs});
      }
      // Keep from the latest key frame that still leaves the fast start long enough.
      std::size_t keep = 0;
      for (std::size_t i = 1; i < cache_.size(); ++i) {
        if (cache_[i].trimmed && sendTimeMs - cache_[i].sendTime >= kFastStartMs) keep = i;
      }
      if (cache_.size() - keep > kMaxCachedPackets) keep = cache_.size();  // no key frames: nothing worth keeping
      cache_.erase(cache_.begin(), cache_.begin() + static_cast<std::ptrdiff_t>(keep));
      for (Connection& c : connections_) {
        if (c.stage != Connection::Stage::Streaming || c.closeAfterSend || c.tooSlow) continue;
        wake |= c.out.empty();
        c.out += FrameChunk(kChunkData, c.sequence++, *packet);
        if (c.out.size() > limits_.maxQueuedBytes && !c.tooSlow) {
          // Too far behind: its place is free at once, the server's thread closes it.
          c.tooSlow = true;
          c.out.clear();
          viewers_.fetch_sub(1);
          wake = true;
        }
      }
      packets_.fetch_add(1, std::memory_order_relaxed);
    }
    if (wake) Wake();
  }

  int Viewers() const override { return viewers_.load(); }
  std::uint64_t PacketsSent() const override { return packets_.load(); }

private:
  int Listen(std::uint16_t& port, std::string& error) {
    // One socket for IPv6 and IPv4 where the system allows it, IPv4 alone otherwise.
    int fd = ::socket(AF_INET6, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    const int on = 1, off = 0;
    if (fd >= 0) {
      ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
      ::setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &off, sizeof off);
      sockaddr_in6 address{};
      address.sin6_family = AF_INET6;
      address.sin6_addr = in6addr_any;
      address.sin6_port = htons(port);
      if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        if (errno == EADDRINUSE || errno == EACCES) return Fail(fd, error);
        ::close(fd);
        fd = -1;
      }
    }
    if (fd < 0) {
      fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
      if (fd < 0) return Fail(fd, error);
      ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
      sockaddr_in address{};
      address.sin_family = AF_INET;
      address.sin_addr.s_addr = htonl(INADDR_ANY);
      address.sin_port = htons(port);
      if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) return Fail(fd, error);
    }
    if (::listen(fd, 16) != 0) return Fail(fd, error);
    sockaddr_storage bound{};
    socklen_t length = sizeof bound;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&bound), &length);
    port = ntohs(bound.ss_family == AF_INET6 ? reinterpret_cast<sockaddr_in6*>(&bound)->sin6_port
                                             : reinterpret_cast<sockaddr_in*>(&bound)->sin_port);
    return fd;
  }

  static int Fail(int fd, std::string& error) {
    error = std::strerror(errno);
    if (fd >= 0) ::close(fd);
    return -1;
  }

  void Wake() {
    const char byte = 1;
    [[maybe_unused]] const auto written = ::write(wake_[1], &byte, 1);
  }

  // Under the lock. Streaming viewers free their place at once.
  void Drop(Connection& c) {
    if (c.stage == Connection::Stage::Streaming) viewers_.fetch_sub(1);
    ::close(c.fd);
    c.fd = -1;
  }

  void StartDrain(Connection& c) {
    if (c.stage == Connection::Stage::Streaming) viewers_.fetch_sub(1);
    // Shutting down writing first lets the client see a clean end; then whatever it still
    // sends is read away until it closes (a player falling back from another protocol then
    // retries at once instead of waiting for a time-out).
    ::shutdown(c.fd, SHUT_WR);
    c.stage = Connection::Stage::Draining;
    c.deadline = Clock::now() + kDrainTime;
  }

  void Loop() {
    std::vector<pollfd> fds;
    for (;;) {
      {
        std::lock_guard lock(mutex_);
        for (Connection& c : connections_) {
          if (c.tooSlow && c.fd >= 0) {
            ::close(c.fd);
            c.fd = -1;
          }
        }
        connections_.remove_if([](const Connection& c) { return c.fd < 0; });
        if (ending_ && (Clock::now() > endBy_ ||
                        std::all_of(connections_.begin(), connections_.end(), [](const Connection& c) {
                          return c.out.empty() || c.stage != Connection::Stage::Streaming;
                        }))) {
          return;
        }
        fds.assign(1, {wake_[0], POLLIN, 0});
        fds.push_back({listen_, static_cast<short>(ending_ ? 0 : POLLIN), 0});
        for (const Connection& c : connections_) {
          short events = 0;
          if (c.stage == Connection::Stage::Request || c.stage == Connection::Stage::Draining) events |= POLLIN;
          if (!c.out.empty()) events |= POLLOUT;
          fds.push_back({c.fd, events, 0});
        }
      }
      ::poll(fds.data(), fds.size(), 200);
      char sink[256];
      while (::read(wake_[0], sink, sizeof sink) > 0) {
      }
      std::lock_guard lock(mutex_);
      if (fds[1].revents & POLLIN) Accept();
      const auto now = Clock::now();
      for (Connection& c : connections_) {
        if (c.fd < 0) continue;
        const auto found = std::find_if(fds.begin() + 2, fds.end(), [&](const pollfd& p) { return p.fd == c.fd; });
        const short revents = found == fds.end() ? 0 : found->revents;
        Serve(c, revents, now);
      }
    }
  }

  void Accept() {
    for (;;) {
      const int fd = ::accept4(listen_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
      if (fd < 0) return;
      if (connections_.size() >= kMaxConnections) {
        ::close(fd);
        continue;
      }
      const int on = 1;
      ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
      ::setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &limits_.sendBufferBytes, sizeof limits_.sendBufferBytes);
      Connection c;
      c.fd = fd;
      c.clientId = ++nextClientId_;
      c.deadline = Clock::now() + std::chrono::seconds(limits_.requestSeconds);
      connections_.push_back(std::move(c));
    }
  }

  void Serve(Connection& c, short revents, Clock::time_point now) {
    if (revents & (POLLERR | POLLNVAL)) return Drop(c);
    if (c.stage == Connection::Stage::Request || c.stage == Connection::Stage::Draining) {
      if (revents & (POLLIN | POLLHUP)) {
        char buffer[4096];
        const ssize_t n = ::recv(c.fd, buffer, sizeof buffer, 0);
        if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) return Drop(c);
        if (n > 0 && c.stage == Connection::Stage::Request) {
          c.in.append(buffer, static_cast<std::size_t>(n));
          HandleRequest(c);
          if (c.fd < 0) return;
        }
      }
      if (c.stage == Connection::Stage::Request && now > c.deadline) Answer(c, Status(408, "Request Timeout"));
      if (c.stage == Connection::Stage::Draining && now > c.deadline) return Drop(c);
    }
    if ((revents & POLLOUT) && !c.out.empty()) {
      const ssize_t n = ::send(c.fd, c.out.data(), c.out.size(), MSG_NOSIGNAL);
      if (n < 0 && errno != EAGAIN && errno != EINTR) return Drop(c);
      if (n > 0) c.out.erase(0, static_cast<std::size_t>(n));
      if (c.out.empty() && c.closeAfterSend) StartDrain(c);
    }
  }

  // A short answer, then the connection closes.
  void Answer(Connection& c, std::string text) {
    c.stage = Connection::Stage::Answer;
    c.out = std::move(text);
    c.closeAfterSend = true;
  }

  void HandleRequest(Connection& c) {
    if (!LooksLikeHttp(c.in)) {
      // Not HTTP (the binary MMS protocol that players try first, say): close at once.
      c.out.clear();
      return StartDrain(c);
    }
    std::size_t end = c.in.find("\r\n\r\n");
    std::size_t endLength = 4;
    if (end == std::string::npos) {
      end = c.in.find("\n\n");
      endLength = 2;
    }
    if (end == std::string::npos) {
      if (c.in.size() > limits_.maxRequestBytes) Answer(c, Status(431, "Request Header Fields Too Large"));
      return;
    }
    if (end + endLength > limits_.maxRequestBytes) return Answer(c, Status(431, "Request Header Fields Too Large"));
    const std::string request = c.in.substr(0, end);
    c.in.clear();
    const std::size_t lineEnd = request.find('\n');
    const std::string line = request.substr(0, lineEnd == std::string::npos ? request.size() : lineEnd);
    const std::size_t space1 = line.find(' ');
    const std::size_t space2 = line.find(' ', space1 + 1);
    if (space1 == std::string::npos || space2 == std::string::npos || line.compare(space2 + 1, 5, "HTTP/") != 0 ||
        line[space1 + 1] != '/') {
      return Answer(c, Status(400, "Bad Request"));
    }
    if (line.compare(0, space1, "GET") != 0) return Answer(c, Status(405, "Method Not Allowed", "Allow: GET\r\n"));
    // Only the Pragma headers matter; a play request carries xPlayStrm=1 among them.
    bool play = false;
    std::size_t at = lineEnd == std::string::npos ? request.size() : lineEnd + 1;
    while (at < request.size()) {
      std::size_t next = request.find('\n', at);
      if (next == std::string::npos) next = request.size();
      const std::string header = request.substr(at, next - at);
      if (header.size() >= 7 && strncasecmp(header.c_str(), "pragma:", 7) == 0 &&
          header.find("xPlayStrm=1") != std::string::npos) {
        play = true;
      }
      at = next + 1;
    }
    if (header_.empty()) return Answer(c, Status(503, "Service Unavailable"));
    const std::string pragma = "Pragma: no-cache,client-id=" + std::to_string(c.clientId) + ",features=\"broadcast\"\r\n";
    if (!play) {
      const std::string chunk = FrameChunk(kChunkHeader, 0, header_);
      return Answer(c, "HTTP/1.0 200 OK\r\nContent-Type: application/vnd.ms.wms-hdr.asfv1\r\nContent-Length: " +
                           std::to_string(chunk.size()) + "\r\n" + pragma + "Cache-Control: no-cache\r\n\r\n" + chunk);
    }
    if (viewers_.load() >= maxClients_.load()) return Answer(c, Status(503, "Service Unavailable"));
    viewers_.fetch_add(1);
    c.stage = Connection::Stage::Streaming;
    c.out = "HTTP/1.0 200 OK\r\nContent-Type: application/x-mms-framed\r\n" + pragma + "Cache-Control: no-cache\r\n\r\n";
    c.out += FrameChunk(kChunkHeader, c.sequence++, header_);
    // The fast start: the packets since a key frame, so the picture comes at once.
    for (std::size_t i = 0; i < cache_.size(); ++i) {
      c.out += FrameChunk(kChunkData, c.sequence++, i == 0 ? *cache_[i].trimmed : *cache_[i].packet);
    }
  }

  MmshLimits limits_;
  int listen_ = -1;
  int wake_[2] = {-1, -1};
  std::thread thread_;
  mutable std::mutex mutex_;  // guards everything below but the atomics
  std::list<Connection> connections_;
  std::string header_;
  std::deque<CachedPacket> cache_;  // starts with a key frame, or is empty
  bool ending_ = false;
  Clock::time_point endBy_;
  int nextClientId_ = 0;
  std::atomic<int> maxClients_{2};
  std::atomic<int> viewers_{0};
  std::atomic<std::uint64_t> packets_{0};
};

} // namespace

std::unique_ptr<MmshServer> CreateMmshServer(const MmshLimits& limits) { return std::make_unique<Server>(limits); }

} // namespace orvanta::platform
