// The audio device lists against the test desktop's sound server.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>
#include <cstdlib>

#include "capture/CaptureDevices.h"
#include "platform/PulseAudioSources.h"
#include "tests/support/Process.h"

namespace orvanta {
namespace {

// Skips each test unless PULSE_SERVER points at a sound server.
class AudioDevices : public ::testing::Test {
protected:
  void SetUp() override {
    if (std::getenv("PULSE_SERVER") == nullptr) GTEST_SKIP() << "needs the test sound server (scripts/test-env.sh)";
  }
};

// Relies on a source with id "tone" and name "Tone" from the test environment; its name must sit
// at the same index as its id.
TEST_F(AudioDevices, ListsTheServersSourcesIndexForIndex) {
  std::vector<std::string> ids, names;
  EnumAudioCaptureDevices(ids, names);
  ASSERT_EQ(ids.size(), names.size());
  const auto tone = std::find(ids.begin(), ids.end(), "tone");
  ASSERT_NE(tone, ids.end());
  EXPECT_EQ(names[tone - ids.begin()], "Tone");
  // The monitor of an output is a capture source too: the sound the desktop plays.
  EXPECT_NE(std::find(ids.begin(), ids.end(), "speakers.monitor"), ids.end());
}

TEST_F(AudioDevices, SameFriendlyNameIsToldApartByTheId) {
  int status = 0;
  // Loads a second sine source with the same description; the module index that comes back is used
  // to unload it.
  const std::string module = test::Shell(
      "pactl load-module module-sine-source source_name=tone2 frequency=880 "
      "source_properties=device.description=Tone", &status);
  ASSERT_EQ(status, 0);
  std::vector<std::string> ids, names;
  EnumAudioCaptureDevices(ids, names);
  // Unloads before the checks, so a failing expectation does not leave the extra source behind.
  test::Shell("pactl unload-module " + module);
  std::vector<std::string> toneIds;
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (names[i] == "Tone") toneIds.push_back(ids[i]);
  }
  // Both sources must be listed, in this order, even though their names alone cannot tell them
  // apart.
  EXPECT_EQ(toneIds, (std::vector<std::string>{"tone", "tone2"}));
}

TEST_F(AudioDevices, NoServerGivesTwoEmptyListsQuickly) {
  // The fixture guarantees PULSE_SERVER is set here, so getenv is not null; the value is restored
  // right after the call.
  const std::string server = std::getenv("PULSE_SERVER");
  setenv("PULSE_SERVER", "unix:/nonexistent/pulse.sock", 1);
  std::vector<std::string> ids, names;
  const auto start = std::chrono::steady_clock::now();
  EnumAudioCaptureDevices(ids, names);
  const auto took = std::chrono::steady_clock::now() - start;
  setenv("PULSE_SERVER", server.c_str(), 1);
  EXPECT_TRUE(ids.empty());
  EXPECT_TRUE(names.empty());
  EXPECT_LT(took, std::chrono::seconds(3));  // refused at once, not left to the time-out
}

TEST_F(AudioDevices, ServerThatNeverAnswersIsGivenUpAfterTheTimeOut) {
  // A socket that accepts connections but never speaks.
  test::TempFolder folder;
  const auto socket = folder.Path() / "silent.sock";
  // The listener binds the socket and then sleeps for 60 s without accepting, so a client connects
  // but never gets an answer.
  test::Process listener({"/usr/bin/python3", "-c",
                          "import socket,sys,time;s=socket.socket(socket.AF_UNIX);s.bind(sys.argv[1]);"
                          "s.listen(5);time.sleep(60)",
                          socket.string()},
                         {}, folder.Path() / "listener.log");
  // Waits up to 100 × 20 ms = 2 s for the socket file to appear.
  for (int i = 0; i < 100 && !std::filesystem::exists(socket); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  const std::string server = std::getenv("PULSE_SERVER");
  setenv("PULSE_SERVER", ("unix:" + socket.string()).c_str(), 1);
  // With a 500 ms time-out, the listing gives up and returns no sources.
  const auto sources = platform::ListAudioSources(std::chrono::milliseconds(500));
  setenv("PULSE_SERVER", server.c_str(), 1);
  EXPECT_TRUE(sources.empty());
}

} // namespace
} // namespace orvanta
