// The live broadcast read by real players (ffprobe, ffmpeg, VLC) on loopback.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <sstream>

#include "capture/AsfPackets.h"
#include "capture/Usbcamera.h"
#include "platform/MmshFraming.h"
#include "platform/MmshServer.h"
#include "tests/support/CaptureDoubles.h"
#include "tests/support/Process.h"
#include "tests/support/XWindows.h"

namespace orvanta {
namespace {

using namespace std::chrono_literals;
using test::WaitUntil;

// A socket connected to `port` on loopback (a receive buffer of `receiveBuffer` bytes when
// given); -1 when the connection fails.
int ConnectLoopback(std::uint16_t port, int receiveBuffer = 0) {
  // Sets the receive buffer before connect, so a small value is in force for the whole connection.
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  if (receiveBuffer > 0) ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(port);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// A raw client: sends `request`, then reads what comes back within `wait`.
std::string Exchange(std::uint16_t port, const std::string& request, std::chrono::milliseconds wait = 2s) {
  // Reads until the deadline passes, poll times out, the peer closes or recv fails. Whatever
  // arrived by then is the answer, so an empty string means no bytes came back.
  const int fd = ConnectLoopback(port);
  std::string answer;
  if (fd >= 0) {
    ::send(fd, request.data(), request.size(), MSG_NOSIGNAL);
    const auto deadline = std::chrono::steady_clock::now() + wait;
    char buffer[4096];
    for (;;) {
      // Recomputes the remaining time each round, so the total wait never exceeds `wait`.
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      pollfd p{fd, POLLIN, 0};
      if (left.count() <= 0 || ::poll(&p, 1, static_cast<int>(left.count())) <= 0) break;
      const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
      if (n <= 0) break;
      answer.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
  }
  return answer;
}

std::string PlayRequest() {
  // The play request used by viewers that connect by hand; once it is sent, the server counts the
  // connection as a viewer.
  return "GET / HTTP/1.0\r\nAccept: */*\r\nUser-Agent: NSPlayer/4.1.0.3856\r\nPragma: no-cache,rate=1.000000\r\n"
         "Pragma: xPlayStrm=1\r\nPragma: stream-switch-count=1\r\nPragma: stream-switch-entry=ffff:1:0\r\n\r\n";
}

class Broadcast : public ::testing::Test {
protected:
  // Skips without DISPLAY. Moves the pointer to (1900, 1000), outside the region that Open
  // captures, and gives each test its own free TCP port.
  void SetUp() override {
    if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "needs the test desktop (scripts/test-env.sh)";
    test::MovePointer(1900, 1000);
    port = test::FreeTcpPort();
  }
  std::string Videos() const { return (folder.Path() / "videos").string() + "/"; }
  // Sets the defaults first and then runs `setup`, so a test can override any of them. The region
  // 200..520 × 200..440 is 320 × 240 pixels, the size the players report.
  std::unique_ptr<UsbCamera> Open(std::function<void(CDataClass&)> setup = {}) {
    auto session = std::make_unique<UsbCamera>(&owner, &view, folder.Path(), Videos());
    session->Params.CaptureMode = 1;
    session->Params.RegionRect = {200, 200, 520, 440};
    session->Params.Port = port;
    if (setup) setup(session->Params);
    return session;
  }
  std::string Url() const { return "mmsh://127.0.0.1:" + std::to_string(port) + "/"; }

  test::TempFolder folder;
  test::RecordingOwner owner;
  test::CollectingView view;
  std::uint16_t port = 0;
};

TEST_F(Broadcast, PlayersSeeTheScreenAndNoFileRemains) {
  // A red window covers exactly the captured region.
  test::SolidWindow red({200, 200, 520, 440}, 0xFF0000);
  auto session = Open([](CDataClass& p) {
    p.WithAudio = true;
    p.AudioDeviceId = "tone";
  });
  ASSERT_TRUE(session->StartBroadcast(false));
  EXPECT_TRUE(session->IsBroadcasting());
  const std::string streams = test::Shell("ffprobe -v error -show_entries stream=codec_name,width,height -of csv=p=0 " +
                                          Url() + " 2>&1");
  EXPECT_NE(streams.find("wmv2,320,240"), std::string::npos) << streams;
  EXPECT_NE(streams.find("wmav2"), std::string::npos) << streams;
  // Pictures decode, red as the screen.
  const std::string gray = test::Shell("ffmpeg -v error -i " + Url() +
                                       " -frames:v 10 -vf scale=1:1 -pix_fmt rgb24 -f rawvideo - 2>/dev/null");
  // Ten frames scaled to one 3-byte pixel give 30 bytes; bytes 27 to 29 are the last frame's red,
  // green and blue.
  ASSERT_EQ(gray.size(), 30u);
  EXPECT_GT(static_cast<unsigned char>(gray[27]), 200);
  EXPECT_LT(static_cast<unsigned char>(gray[28]), 60);
  // Reads the path before Stop. A broadcast without recording must leave no file and announce
  // nothing.
  const std::string path = session->OutputPath;
  session->Stop();
  EXPECT_FALSE(std::filesystem::exists(path));
  EXPECT_TRUE(owner.Files().empty());
  EXPECT_TRUE(owner.Messages().empty());
  session->Close();
}

TEST_F(Broadcast, ViewerLimitRefusesTheSecondAndSparesTheFirst) {
  // MaxClients 1 leaves room for one viewer.
  auto session = Open([](CDataClass& p) { p.MaxClients = 1; });
  ASSERT_TRUE(session->StartBroadcast(false));
  // The first viewer reads for 6 s in the background while the second one tries to connect.
  test::Process first({"/usr/bin/ffmpeg", "-nostdin", "-v", "error", "-i", Url(), "-t", "6", "-f", "null", "-"}, {},
                      folder.Path() / "first.log");
  ASSERT_TRUE(WaitUntil([&] { return session->BroadcastViewers() == 1; }));
  int status = 0;
  const std::string refused = test::Shell("ffprobe -v error " + Url() + " 2>&1", &status);
  EXPECT_NE(status, 0);
  // ffprobe reports the refusal as "Server returned 5XX Server Error reply".
  EXPECT_NE(refused.find("5XX"), std::string::npos) << refused;
  // The first viewer must finish normally despite the refusal of the second.
  EXPECT_EQ(first.WaitForExit(30s), 0) << test::ReadText(folder.Path() / "first.log");
  // The place is free again.
  ASSERT_TRUE(WaitUntil([&] { return session->BroadcastViewers() == 0; }));
  EXPECT_EQ(test::Shell("ffprobe -v error -show_entries stream=codec_name -of csv=p=0 " + Url() + " 2>&1"), "wmv2\n");
  session->Close();
}

TEST_F(Broadcast, PortInUseFallsBackToThePreview) {
  // Binding the fixture's port first makes the broadcast's own listen fail.
  const int blocker = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_ANY);
  address.sin_port = htons(port);
  ASSERT_EQ(::bind(blocker, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ::listen(blocker, 1);
  auto session = Open();
  // The start fails, the session stays in preview, and the owner receives a notice.
  EXPECT_FALSE(session->StartBroadcast(false));
  EXPECT_EQ(session->GetState(), CaptureState::Previewing);
  ASSERT_FALSE(owner.Messages().empty());
  EXPECT_EQ(owner.Messages().back().kind, "notice");
  EXPECT_EQ(owner.Messages().back().text, "Port opening failed");
  ::close(blocker);
  session->Close();
}

TEST_F(Broadcast, WithRecordingKeepsACompleteFileAnnouncedOnce) {
  auto session = Open();
  // StartBroadcast(true) both broadcasts and records; asking again for the same kind is refused.
  ASSERT_TRUE(session->StartBroadcast(true));
  EXPECT_FALSE(session->StartBroadcast(true)) << "the same broadcast already runs";
  test::Shell("ffmpeg -v error -i " + Url() + " -frames:v 20 -f null - 2>&1");
  const std::string path = session->OutputPath;
  // Another kind of broadcast replaces it: the first file is finished and announced.
  ASSERT_TRUE(session->StartBroadcast(false));
  ASSERT_EQ(owner.Files().size(), 1u);
  EXPECT_EQ(owner.Files()[0].path, path);
  EXPECT_EQ(owner.Files()[0].kind, CompletedKind::Recording);
  session->Stop();
  EXPECT_EQ(owner.Files().size(), 1u);
  const std::string frames = test::Shell("ffprobe -v error -count_frames -select_streams v:0 -show_entries "
                                         "stream=nb_read_frames -of csv=p=0 '" + path + "'");
  // The kept file must hold more than 10 decodable frames.
  EXPECT_GT(std::atoi(frames.c_str()), 10);
  session->Close();
}

TEST_F(Broadcast, BadRequestsGetAnErrorAndTheSinkKeepsServing) {
  auto session = Open();
  ASSERT_TRUE(session->StartBroadcast(false));
  // Pairs each request with the prefix its answer must start with; an empty prefix means the
  // connection is closed with no answer.
  const std::pair<std::string, std::string> cases[] = {
      {"POST / HTTP/1.0\r\n\r\n", "HTTP/1.0 405"},
      {"GET nowhere HTTP/1.0\r\n\r\n", "HTTP/1.0 400"},
      {"GET / HTTP/1.0\r\nX-Long: " + std::string(40000, 'a') + "\r\n\r\n", "HTTP/1.0 431"},
      {"hello there\r\n\r\n", ""},                                        // not HTTP: closed
      {std::string("\x01\x00\x00\x00\xCE\xFA\x0B\xB0", 8), ""},  // binary MMS: closed at once
  };
  for (const auto& [request, answer] : cases) {
    const auto started = std::chrono::steady_clock::now();
    const std::string got = Exchange(port, request, 3s);
    EXPECT_TRUE(got.starts_with(answer)) << request.substr(0, 20) << " -> " << got.substr(0, 40);
    // starts_with("") is always true, so these cases also check that nothing came back and that
    // the close came well before the 3 s wait.
    if (answer.empty()) {
      EXPECT_TRUE(got.empty());
      EXPECT_LT(std::chrono::steady_clock::now() - started, 2s) << "closed at once";
    }
  }
  // A request that never ends is answered with a time-out.
  EXPECT_TRUE(Exchange(port, "GET / HTTP/1.0\r\n", 8s).starts_with("HTTP/1.0 408"));
  // After every bad request, an unfinished one must have been answered with 408 within 8 s, and a
  // real probe must still see the video stream.
  EXPECT_EQ(test::Shell("ffprobe -v error -show_entries stream=codec_name -of csv=p=0 " + Url() + " 2>&1"), "wmv2\n");
  session->Close();
}

TEST_F(Broadcast, AViewerThatNeverReadsDoesNotStopAnother) {
  auto session = Open([](CDataClass& p) { p.MaxClients = 3; });
  ASSERT_TRUE(session->StartBroadcast(false));
  // Connects, asks to play, never reads.
  const int stalled = ConnectLoopback(port, 4096);
  ASSERT_GE(stalled, 0);
  const std::string request = PlayRequest();
  ::send(stalled, request.data(), request.size(), MSG_NOSIGNAL);
  const auto started = std::chrono::steady_clock::now();
  // The second viewer reads for 4 s; its exit status is echoed into the output.
  const std::string out = test::Shell("ffmpeg -v error -i " + Url() + " -t 4 -f null - 2>&1; echo rc=$?");
  EXPECT_NE(out.find("rc=0"), std::string::npos) << out;
  // The 15 s bound catches a viewer that is held up behind the stalled one.
  EXPECT_LT(std::chrono::steady_clock::now() - started, 15s);
  ::close(stalled);
  // Once the stalled socket closes, both viewer places must be freed.
  ASSERT_TRUE(WaitUntil([&] { return session->BroadcastViewers() == 0; }));
  session->Close();
}

// VLC tries the binary MMS protocol on the port first, then falls back to HTTP; its scene
// filter saves every fifth decoded picture. VLC refuses to run as root, so it runs as nobody.
TEST_F(Broadcast, VlcPlaysTheStream) {
  if (!std::filesystem::exists("/usr/bin/cvlc")) GTEST_SKIP() << "VLC is not installed";
  test::SolidWindow blue({200, 200, 520, 440}, 0x0000FF);
  auto session = Open();
  ASSERT_TRUE(session->StartBroadcast(false));
  const auto scenes = folder.Path() / "scenes";
  std::filesystem::create_directory(scenes);
  // Opens the folders to all users so that VLC, running as nobody, can write its pictures.
  std::filesystem::permissions(folder.Path(), std::filesystem::perms::all);
  std::filesystem::permissions(scenes, std::filesystem::perms::all);
  const auto started = std::chrono::steady_clock::now();
  test::Process vlc({"/usr/sbin/runuser", "-u", "nobody", "--", "env", "HOME=" + scenes.string(), "/usr/bin/cvlc", "-I",
                     "dummy", "-V", "dummy", "-A", "dummy", "--video-filter=scene", "--scene-path=" + scenes.string(),
                     "--scene-prefix=f", "--scene-format=png", "--scene-ratio=5", "--run-time=6",
                     "mms://127.0.0.1:" + std::to_string(port), "vlc://quit"},
                    {}, folder.Path() / "vlc.log");
  const auto first = scenes / "f00001.png";
  // The first saved picture must appear within 20 s; otherwise the VLC log is printed.
  ASSERT_TRUE(WaitUntil([&] { return std::filesystem::exists(first); }, 20s)) << test::ReadText(folder.Path() / "vlc.log");
  std::printf("VLC: first picture %.2f s after starting the player\n",
              std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count());
  vlc.WaitForExit(30s);
  const std::string pixel = test::Shell("ffmpeg -v error -i '" + first.string() +
                                        "' -vf scale=1:1 -pix_fmt rgb24 -f rawvideo - 2>/dev/null");
  // Checks one 3-byte pixel: red low and blue high, matching the blue window.
  ASSERT_EQ(pixel.size(), 3u);
  EXPECT_LT(static_cast<unsigned char>(pixel[0]), 60);
  EXPECT_GT(static_cast<unsigned char>(pixel[2]), 200);
  const std::string width = test::Shell("ffprobe -v error -show_entries stream=width -of csv=p=0 '" + first.string() + "'");
  EXPECT_EQ(width, "320\n");  // VLC's pictures are 16-line aligned in height
  session->Close();
}

TEST(MmshServerLimits, AViewerFallingTooFarBehindIsDropped) {
  platform::MmshLimits limits;
  // Allows each viewer a queue of at most 64 KiB and a 4096-byte send buffer, so a viewer that
  // never reads backs up quickly.
  limits.maxQueuedBytes = 64 * 1024;
  limits.sendBufferBytes = 4096;
  auto server = platform::CreateMmshServer(limits);
  std::uint16_t port = 0;
  std::string error;
  ASSERT_TRUE(server->Open(port, error)) << error;
  server->SetHeader(std::string(600, 'h'));
  const int client = ConnectLoopback(port, 4096);
  ASSERT_GE(client, 0);
  const std::string request = PlayRequest();
  ::send(client, request.data(), request.size(), MSG_NOSIGNAL);
  ASSERT_TRUE(WaitUntil([&] { return server->Viewers() == 1; }));
  const auto packet = std::make_shared<const std::string>(3200, 'p');
  // Pushes up to 200 packets of 3200 bytes, 640000 bytes in all and nearly ten times the queue
  // limit. The loop stops as soon as the viewer is dropped.
  for (int i = 0; i < 200 && server->Viewers() == 1; ++i) {
    server->PushPacket(packet, 0, false, nullptr);
    std::this_thread::sleep_for(1ms);
  }
  // The viewer must be gone while its socket is still open.
  EXPECT_EQ(server->Viewers(), 0) << "the place is freed at once";
  ::close(client);
}

TEST(MmshFraming, ChunksSplitAndFramed) {
  std::vector<std::pair<std::uint16_t, std::string>> seen;
  // Records each decoded chunk's type and payload.
  platform::ChunkReader reader([&](std::uint16_t type, std::string payload) { seen.emplace_back(type, payload); });
  const std::string stream = platform::FrameChunk(platform::kChunkHeader, 0, "HEAD") +
                             platform::FrameChunk(platform::kChunkData, 1, std::string(3200, 'x')) + platform::EndChunk();
  // Two lengths, both payload + 8; then the end chunk with reason 0.
  EXPECT_EQ(stream.substr(0, 4), std::string("$H\x0C\x00", 4));
  // The header chunk carries its length twice, at offsets 2 and 10. Both are 12: the 4 payload
  // bytes plus 8. The end chunk is the last 8 bytes.
  EXPECT_EQ(stream.substr(10, 2), std::string("\x0C\x00", 2));
  EXPECT_EQ(stream.substr(stream.size() - 8), std::string("$E\x04\x00\x00\x00\x00\x00", 8));
  // Feeds the stream in 7-byte pieces, so chunk boundaries fall inside pieces and the reader must
  // carry partial chunks across calls.
  for (std::size_t at = 0; at < stream.size(); at += 7) {
    const std::size_t n = std::min<std::size_t>(7, stream.size() - at);
    ASSERT_TRUE(reader.Feed(reinterpret_cast<const std::uint8_t*>(stream.data() + at), n));
  }
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[0], std::make_pair(platform::kChunkHeader, std::string("HEAD")));
  EXPECT_EQ(seen[1].second.size(), 3200u);
  EXPECT_EQ(seen[2].first, platform::kChunkEnd);
  // Bytes that do not start a chunk make Feed return false.
  EXPECT_FALSE(reader.Feed(reinterpret_cast<const std::uint8_t*>("garbage!"), 8));
}

} // namespace
} // namespace orvanta
