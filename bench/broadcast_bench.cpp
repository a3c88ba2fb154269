// The live broadcast on loopback (run on the test desktop): processor time of the program per
// second of broadcast with 0, 1 and 20 viewers (ffmpeg clients copying the stream to nothing),
// the delay from a frame's capture to its arrival at a viewer (median and 95th percentile, by
// a reader in this process that compares each packet's send time with the stream clock), and
// the time from a viewer's start to its first decoded picture.
// Usage: broadcast_bench [SECONDS_PER_STEP]
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "capture/AsfPackets.h"
#include "bench/BenchDoubles.h"
#include "capture/Usbcamera.h"
#include "platform/MmshFraming.h"

namespace {

using namespace orvanta;
using Clock = std::chrono::steady_clock;

double CpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

pid_t Viewer(const std::string& url) {
  const pid_t pid = fork();
  if (pid == 0) {
    execlp("ffmpeg", "ffmpeg", "-nostdin", "-v", "quiet", "-i", url.c_str(), "-c", "copy", "-f", "null", "-",
           static_cast<char*>(nullptr));
    _exit(127);
  }
  return pid;
}

}  // namespace

int main(int argc, char** argv) {
  const int seconds = argc > 1 ? std::atoi(argv[1]) : 15;
  orvanta::bench::QuietOwner owner;
  orvanta::bench::NoPreview preview;
  const std::string folder = "/tmp/orvanta-broadcast-bench";
  std::system(("mkdir -p " + folder).c_str());
  UsbCamera session(&owner, &preview, folder, folder + "/videos");
  session.Params.CaptureMode = 0;  // the whole 1920x1080 screen at 21 frames a second
  session.Params.WithAudio = false;
  session.Params.Port = 0;
  session.Params.MaxClients = 32;
  session.Close();
  if (!session.StartBroadcast(false)) return 1;
  const std::string url = "mmsh://127.0.0.1:" + std::to_string(session.Params.Port) + "/";

  // The delay probe: a viewer in this process.
  std::atomic<bool> stop{false};
  std::vector<double> delays;
  std::mutex delaysMutex;
  std::thread probe([&] {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<std::uint16_t>(session.Params.Port));
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) return;
    const std::string request = "GET / HTTP/1.0\r\nPragma: xPlayStrm=1\r\n\r\n";
    send(fd, request.data(), request.size(), 0);
    std::string head;
    char c;
    while (head.find("\r\n\r\n") == std::string::npos && recv(fd, &c, 1, 0) == 1) head += c;
    bool live = false;  // the fast-start burst is old by design: measure from the live packets on
    auto lastArrival = Clock::now();
    platform::ChunkReader reader([&](std::uint16_t type, std::string payload) {
      if (type != platform::kChunkData) return;
      const auto now = Clock::now();
      if (!live && now - lastArrival > std::chrono::milliseconds(20)) live = true;
      lastArrival = now;
      if (!live) return;
      const auto layout = ParseAsfPacket(payload);
      if (!layout) return;
      // The streaming muxer's send time is the capture time of the packet's first payload, in
      // ms of stream time (the preroll is added to the presentation times only).
      const double captured = layout->sendTime / 1000.0;
      const double streamNow = static_cast<double>(session.StreamTimeNow()) / 1e7;
      std::lock_guard lock(delaysMutex);
      delays.push_back(streamNow - captured);
    });
    char buffer[65536];
    while (!stop) {
      const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
      if (n <= 0) break;
      reader.Feed(reinterpret_cast<const std::uint8_t*>(buffer), static_cast<std::size_t>(n));
    }
    close(fd);
  });

  std::vector<pid_t> viewers;
  const auto measure = [&](const char* label) {
    std::this_thread::sleep_for(std::chrono::seconds(2));  // let the viewers settle
    const double before = CpuSeconds();
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    const double perSecond = (CpuSeconds() - before) / seconds;
    std::printf("%-10s viewers=%2d  cpu=%.3f s/s\n", label, session.BroadcastViewers(), perSecond);
    return perSecond;
  };
  std::this_thread::sleep_for(std::chrono::seconds(1));
  const double none = measure("probe only");
  viewers.push_back(Viewer(url));
  const double one = measure("+1 ffmpeg");
  for (int i = 0; i < 19; ++i) viewers.push_back(Viewer(url));
  const double twenty = measure("+20 ffmpeg");

  // Time to the first decoded picture, as a new viewer sees it.
  const auto started = Clock::now();
  std::system(("ffmpeg -nostdin -v quiet -i " + url + " -frames:v 1 -f null - ").c_str());
  const double firstPicture = std::chrono::duration<double>(Clock::now() - started).count();

  stop = true;
  for (pid_t pid : viewers) kill(pid, SIGTERM);
  for (pid_t pid : viewers) waitpid(pid, nullptr, 0);
  session.Close();
  probe.join();
  std::sort(delays.begin(), delays.end());
  const auto at = [&](double q) {
    return delays.empty() ? 0 : delays[static_cast<std::size_t>(q * static_cast<double>(delays.size() - 1))];
  };
  std::printf("extra processor time: 1 viewer %+.1f%% of a core, 20 viewers %+.1f%% of a core (over the probe alone)\n",
              100 * (one - none), 100 * (twenty - none));
  std::printf("capture-to-arrival delay: median %.3f s, 95th percentile %.3f s (%zu packets)\n", at(0.5), at(0.95),
              delays.size());
  std::printf("first decoded picture of a new viewer (ffmpeg, start to finish): %.2f s\n", firstPicture);
  return 0;
}
