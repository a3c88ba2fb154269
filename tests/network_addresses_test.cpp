// The broadcast addresses: the local lookup, the URL text, and the SOAP client of getIP against
// a small HTTP server on loopback.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "settings/NetworkAddresses.h"

namespace orvanta {
namespace {

// Serves one connection: reads the request, keeps it, and sends `answer` (nothing when empty).
class OneShotServer {
public:
  // Binds to the loopback address with port zero, so the kernel picks a free port; getsockname
  // then reads that port back and ntohs turns it from network byte order. The backlog of one fits
  // the single accept below.
  explicit OneShotServer(std::string answer) : answer_(std::move(answer)) {
    listen_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(listen_, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    ::getsockname(listen_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    ::listen(listen_, 1);
    // The worker accepts once; if the destructor shuts the listening socket before any client
    // connects, accept fails and the thread ends without touching request_.
    thread_ = std::thread([this] {
      const int fd = ::accept(listen_, nullptr, nullptr);
      if (fd < 0) return;
      char buffer[4096];
      // The request can arrive in several segments, so reading goes on until the closing envelope
      // tag is seen, or stops when the peer closes or recv fails.
      while (request_.find("</soap:Envelope>") == std::string::npos) {
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0) break;
        request_.append(buffer, static_cast<std::size_t>(n));
      }
      // MSG_NOSIGNAL keeps a peer that already closed from raising SIGPIPE; with an empty answer
      // the connection is held open without reply until done_ is set, which serves the
      // silent-server test.
      if (!answer_.empty()) ::send(fd, answer_.data(), answer_.size(), MSG_NOSIGNAL);
      else while (!done_) std::this_thread::sleep_for(std::chrono::milliseconds(10));
      ::close(fd);
    });
  }
  // Order matters: done_ releases the silent wait, shutdown wakes a pending accept, and only then
  // can join return.
  ~OneShotServer() {
    done_ = true;
    ::shutdown(listen_, SHUT_RDWR);
    ::close(listen_);
    thread_.join();
  }
  std::string Url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/WebService.asmx"; }
  const std::string& Request() const { return request_; }

private:
  std::string answer_;
  int listen_ = -1;
  std::uint16_t port_ = 0;
  std::string request_;
  // Atomic because the destructor writes it on the test thread while the worker polls it.
  std::atomic<bool> done_{false};
  std::thread thread_;
};

// Content-Length counts the bytes of body, so a three-byte body gives "Content-Length: 3";
// Connection: close marks the end of the exchange.
std::string Http(int status, const std::string& body) {
  return "HTTP/1.1 " + std::to_string(status) + " X\r\nContent-Type: text/xml; charset=utf-8\r\nContent-Length: " +
         std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
}

std::string Envelope(const std::string& inner) {
  return "<?xml version=\"1.0\" encoding=\"utf-8\"?><soap:Envelope xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\">"
         "<soap:Body>" + inner + "</soap:Body></soap:Envelope>";
}

// The port is printed as given with no range check, so even 4294967295 appears in full, and an
// empty address still leaves the colon.
TEST(BroadcastUrl, AddressAndPort) {
  EXPECT_EQ(BroadcastUrl("192.168.1.20", 8081), "mms://192.168.1.20:8081");
  EXPECT_EQ(BroadcastUrl("", 9000), "mms://:9000");
  EXPECT_EQ(BroadcastUrl("10.0.0.1", 4294967295u), "mms://10.0.0.1:4294967295");
}

TEST(LocalAddress, NeverALoopbackAddress) {
  const std::string address = FindLocalAddress();
  EXPECT_FALSE(address.starts_with("127.")) << address;
  if (!address.empty()) {
    in_addr parsed{};
    EXPECT_EQ(inet_pton(AF_INET, address.c_str(), &parsed), 1) << address;
  }
}

TEST(PublicAddress, AnswersOfTheService) {
  const std::string good = Envelope(
      "<getIPResponse xmlns=\"http://tempuri.org/\"><getIPResult> 203.0.113.7 </getIPResult></getIPResponse>");
  struct Case {
    const char* name;
    std::string answer;
    std::string expected;
  };
  const Case cases[] = {
      {"Good", Http(200, good), "203.0.113.7"},
      {"SoapFault", Http(500, Envelope("<soap:Fault><faultcode>soap:Server</faultcode></soap:Fault>")), ""},
      {"Malformed", Http(200, "<soap:Envelope><oops"), ""},
      {"NotSoap", Http(200, "<html>hello</html>"), ""},
      {"OtherNamespace", Http(200, Envelope("<getIPResponse xmlns=\"urn:other\"><getIPResult>1.2.3.4</getIPResult></getIPResponse>")), ""},
      {"NoResult", Http(200, Envelope("<getIPResponse xmlns=\"http://tempuri.org/\"/>")), ""},
  };
  for (const Case& c : cases) {
    OneShotServer server(c.answer);
    // Each case gets a fresh server; the result is trimmed of its surrounding spaces, and a fault,
    // a parse failure, a foreign namespace or a missing result each give an empty string.
    EXPECT_EQ(GetPublicAddress({server.Url(), "http://tempuri.org/", 3000}), c.expected) << c.name;
    // Document/literal SOAP 1.1: the action is the namespace and the operation.
    EXPECT_NE(server.Request().find("SOAPAction: \"http://tempuri.org/getIP\""), std::string::npos) << c.name;
    EXPECT_NE(server.Request().find("<getIP xmlns=\"http://tempuri.org/\""), std::string::npos) << c.name;
  }
}

// The silent server holds the connection without answering, so the call must give up on its own,
// well under three seconds with 500 passed; port 1 on loopback is expected to refuse, and a
// non-HTTP scheme or an empty URL gives nothing.
TEST(PublicAddress, SilentServerAndNoServerGiveNothingInTime) {
  {
    // The inner scope ends this server, releasing its held connection, before the other cases run.
    OneShotServer silent("");
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(GetPublicAddress({silent.Url(), "http://tempuri.org/", 500}), "");
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(3));
  }
  EXPECT_EQ(GetPublicAddress({"http://127.0.0.1:1/WebService.asmx", "http://tempuri.org/", 500}), "");
  EXPECT_EQ(GetPublicAddress({"file:///etc/passwd", "http://tempuri.org/", 500}), "") << "only http and https";
  EXPECT_EQ(GetPublicAddress({"", "http://tempuri.org/", 500}), "");
}

} // namespace
} // namespace orvanta
