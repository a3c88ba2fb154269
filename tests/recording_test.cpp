// Real recordings on the test desktop, read back with ffprobe and ffmpeg.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>
#include <sys/mount.h>

#include <cmath>
#include <fstream>
#include <map>
#include <sstream>

#include "capture/Usbcamera.h"
#include "capture/WmProfile.h"
#include "platform/AsfEncoder.h"
#include "settings/AppError.h"
#include "tests/support/CaptureDoubles.h"
#include "tests/support/Process.h"
#include "tests/support/XWindows.h"

namespace orvanta {
namespace {

using namespace std::chrono_literals;
using test::WaitUntil;

// ffprobe's answer as key=value pairs ("streams.stream.0.codec_name" -> "wmv2").
std::map<std::string, std::string> Probe(const std::string& path) {
  // -of flat prints lines such as streams.stream.0.width=640 and puts string values in double
  // quotes, which are stripped here; lines without '=' are skipped.
  const std::string out =
      test::Shell("ffprobe -v error -show_format -show_streams -of flat '" + path + "' 2>/dev/null");
  std::map<std::string, std::string> values;
  std::istringstream lines(out);
  for (std::string line; std::getline(lines, line);) {
    const auto eq = line.find('=');
    if (eq == std::string::npos) continue;
    std::string value = line.substr(eq + 1);
    if (value.size() >= 2 && value.front() == '"') value = value.substr(1, value.size() - 2);
    values[line.substr(0, eq)] = value;
  }
  return values;
}

// Returns -1 for a missing key, so a comparison against a real size or duration fails instead of
// matching a default 0.
double Number(const std::map<std::string, std::string>& probe, const std::string& key) {
  const auto found = probe.find(key);
  return found == probe.end() ? -1 : std::atof(found->second.c_str());
}

// Video frames that decode, counted by ffmpeg.
int DecodedFrames(const std::string& path) {
  // -count_frames makes ffprobe decode the whole stream; an empty or failed output reads as 0.
  const std::string out = test::Shell("ffprobe -v error -count_frames -select_streams v:0 -show_entries "
                                      "stream=nb_read_frames -of csv=p=0 '" + path + "' 2>/dev/null");
  return std::atoi(out.c_str());
}

// Local date as YYYY-MM-DD, the form the recording's title tag carries; localtime_r avoids the
// shared buffer that localtime uses.
std::string Today() {
  const std::time_t now = std::time(nullptr);
  std::tm t{};
  localtime_r(&now, &t);
  char text[16];
  std::strftime(text, sizeof text, "%Y-%m-%d", &t);
  return text;
}

// Video bitrate is the kbps argument times 1024, so 1000 gives 1,024,000. AvgTimePerFrame is
// 10,000,000 divided by index + 1, so index 20 gives 476,190 in 100 ns units. Each image row is
// padded to a multiple of four bytes.
TEST(Profile, ValuesOfTheStreams) {
  const WmProfile silent = BuildProfile(1000, 20, 0, false, 1366, 768);
  ASSERT_EQ(silent.streams.size(), 1u);
  const WmStream& v = silent.streams[0];
  EXPECT_EQ(v.streamNumber, 1);
  EXPECT_EQ(v.streamName, "OrvantaCam Video Stream");
  EXPECT_EQ(v.connectionName, "OrvantaCam Video");
  EXPECT_EQ(v.bufferWindow, 0xFFFFFFFFu);
  EXPECT_EQ(v.bitrate, 1024000u);
  EXPECT_EQ(v.video.dwBitRate, 1024000u);
  EXPECT_EQ(v.video.AvgTimePerFrame, 476190);
  EXPECT_EQ(v.video.bmiHeader.biCompression, 0x32564D57u);
  EXPECT_EQ(v.video.bmiHeader.biBitCount, 24);
  EXPECT_EQ(v.video.bmiHeader.biSizeImage, 768u * 4100);  // 1366 x 3 = 4098, padded to 4100
  EXPECT_EQ(v.video.rcSource, (RectI{0, 0, 1366, 768}));
  EXPECT_EQ(v.maxKeyFrameSpacing, 30'000'000);
  EXPECT_EQ(v.quality, 70u);
  EXPECT_TRUE(v.temporalCompression);

  // With sound, the audio stream comes first as number 1 and video follows as number 2, its
  // bitrate again 1335 x 1024 = 1,367,040.
  const WmProfile sound = BuildProfile(1335, 20, 0, true, 640, 480);
  ASSERT_EQ(sound.streams.size(), 2u);
  const WmStream& a = sound.streams[0];
  EXPECT_EQ(a.streamNumber, 1);
  EXPECT_EQ(sound.streams[1].streamNumber, 2);
  EXPECT_EQ(a.streamName, "OrvantaCam Audio Stream");
  EXPECT_EQ(a.connectionName, "OrvantaCam Audio");
  EXPECT_EQ(a.bufferWindow, 1000u);
  EXPECT_EQ(a.bitrate, 128040u);
  EXPECT_EQ(a.sampleSize, 2973u);
  EXPECT_EQ(a.cbFormat, 28u);
  EXPECT_EQ(a.audio.wFormatTag, 0x0161);
  EXPECT_EQ(a.audio.nAvgBytesPerSec, 16005u);
  EXPECT_EQ(a.audio.nBlockAlign, 2973);
  EXPECT_EQ(a.audio.cbSize, 10);
  EXPECT_EQ(a.audioExtra, (std::array<std::uint8_t, 10>{0x00, 0x88, 0x00, 0x00, 0x0F, 0x00, 0xE9, 0x5C, 0x00, 0x00}));
  EXPECT_EQ(sound.streams[1].bitrate, 1367040u);
}

// Indices 1 to 3 scale the frame by a quarter, a half and three quarters, rounded down to even
// numbers. So 1366 / 4 = 341.5 gives 340, and 3 x 3 at a quarter gives 0 x 0. Index 7 keeps the
// frame size, as index 0 does.
TEST(Profile, OutputSizesAndFrameTimes) {
  const std::tuple<int, int, int, int, int> sizes[] = {  // sizeIndex, frame w, h -> output w, h
      {0, 1366, 768, 1366, 768}, {1, 1366, 768, 340, 192}, {2, 1366, 768, 682, 384}, {3, 1366, 768, 1024, 576},
      {7, 1366, 768, 1366, 768}, {0, 101, 75, 100, 74},    {1, 3, 3, 0, 0}};
  for (const auto& [index, fw, fh, w, h] : sizes) {
    EXPECT_EQ(OutputSize(index, fw, fh), std::make_pair(w, h)) << index << " " << fw << "x" << fh;
  }
  // Index 49 gives 50 frames a second (200,000), and an out-of-range -1 gives the same as index 0.
  const std::pair<int, std::int64_t> rates[] = {{0, 10'000'000}, {49, 200'000}, {2, 3'333'333}, {20, 476'190}, {-1, 10'000'000}};
  for (const auto& [index, time] : rates) {
    EXPECT_EQ(BuildProfile(1335, index, 0, false, 64, 64).Video()->video.AvgTimePerFrame, time) << index;
  }
}

// Fixture that opens a capture session against test doubles: owner collects completed files and
// messages, view receives the preview, and the temporary folder holds the parameters, markers and
// the videos subfolder.
class Recording : public ::testing::Test {
protected:
  void SetUp() override {
    if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "needs the test desktop (scripts/test-env.sh)";
    // Parks the pointer at (1900, 1000), outside the capture areas used below.
    test::MovePointer(1900, 1000);
  }
  std::string Videos() const { return (folder.Path() / "videos").string() + "/"; }
  // Defaults are region capture (mode 1) of 640 x 480 at the origin with time format 3. The setup
  // callback runs after them, so a test can override any of them.
  std::unique_ptr<UsbCamera> Open(std::function<void(CDataClass&)> setup = {}) {
    auto session = std::make_unique<UsbCamera>(&owner, &view, folder.Path(), Videos(), factory);
    session->Params.CaptureMode = 1;
    session->Params.RegionRect = {0, 0, 640, 480};
    session->Params.TimeFormat = 3;
    if (setup) setup(session->Params);
    return session;
  }
  // Records for `seconds`; returns the finished file's path.
  std::string Record(UsbCamera& session, std::chrono::milliseconds length) {
    EXPECT_TRUE(session.StartRecording());
    EXPECT_EQ(session.GetState(), CaptureState::Recording);
    std::this_thread::sleep_for(length);
    // OutputPath is read while still recording, before Stop.
    const std::string path = session.OutputPath;
    session.Stop();
    return path;
  }

  test::TempFolder folder;
  test::RecordingOwner owner;
  test::CollectingView view;
  std::shared_ptr<FilterFactory> factory = std::make_shared<FilterFactory>();
};

// One session records five times in turn. Each run must add one completed Recording file under the
// videos folder at the wanted size, with no audio stream and about 1.5 s, some 31 frames at 21 a
// second. Its title must be the caption plus today's date.
TEST_F(Recording, Wmv2FileAtEachOutputSize) {
  test::SolidWindow red({0, 0, 320, 240}, 0xFF0000);
  struct Case {
    int sizeIndex;
    RectI area;
    int width, height;
  };
  // The last case takes a 101 x 75 area at index 0, which must come out as 100 x 74.
  const Case cases[] = {{0, {0, 0, 640, 480}, 640, 480}, {1, {0, 0, 640, 480}, 160, 120}, {2, {0, 0, 640, 480}, 320, 240},
                        {3, {0, 0, 640, 480}, 480, 360}, {0, {10, 10, 111, 85}, 100, 74}};
  auto session = Open();
  for (const Case& c : cases) {
    session->Params.SizeIndex = c.sizeIndex;
    session->Params.RegionRect = c.area;
    const auto before = owner.Files().size();
    const std::string path = Record(*session, 1500ms);
    ASSERT_EQ(owner.Files().size(), before + 1);
    EXPECT_EQ(owner.Files().back().kind, CompletedKind::Recording);
    EXPECT_EQ(owner.Files().back().path, path);
    EXPECT_TRUE(path.starts_with(Videos()));
    EXPECT_TRUE(path.ends_with(".wmv"));
    const auto probe = Probe(path);
    EXPECT_EQ(probe.at("format.format_name"), "asf");
    EXPECT_EQ(probe.at("streams.stream.0.codec_name"), "wmv2");
    EXPECT_EQ(Number(probe, "streams.stream.0.width"), c.width) << c.sizeIndex;
    EXPECT_EQ(Number(probe, "streams.stream.0.height"), c.height) << c.sizeIndex;
    EXPECT_EQ(probe.count("streams.stream.1.codec_name"), 0u) << "no sound asked for";
    EXPECT_NEAR(Number(probe, "format.duration"), 1.5, 0.4);
    EXPECT_EQ(probe.at("format.tags.title"), "Orvanta屏幕录像 " + Today());
    EXPECT_EQ(probe.at("format.tags.comment"), "Orvanta屏幕录像/直播(v1.2) 录制");
    EXPECT_NEAR(DecodedFrames(path), 1.5 * 21, 8);
  }
  // After each Stop the session returns to previewing, and no message may have been raised.
  EXPECT_EQ(session->GetState(), CaptureState::Previewing);
  EXPECT_TRUE(owner.Messages().empty());
  session->Close();
}

// The tone device yields a stereo 44.1 kHz wmav2 stream, and the session reports its name as Tone.
TEST_F(Recording, SoundFromTheToneSource) {
  auto session = Open([](CDataClass& p) {
    p.WithAudio = true;
    p.AudioDeviceId = "tone";
  });
  const std::string path = Record(*session, 3s);
  EXPECT_TRUE(session->Params.WithAudio);
  EXPECT_EQ(session->Params.AudioDeviceName, "Tone");
  const auto probe = Probe(path);
  // The audio stream may be stream 0 or 1, so its prefix is chosen from stream 0's codec type.
  std::string audio = "streams.stream.0.";
  if (probe.count("streams.stream.0.codec_type") && probe.at("streams.stream.0.codec_type") != "audio") {
    audio = "streams.stream.1.";
  }
  ASSERT_EQ(probe.count(audio + "codec_name"), 1u) << "no audio stream";
  EXPECT_EQ(probe.at(audio + "codec_name"), "wmav2");
  EXPECT_EQ(Number(probe, audio + "sample_rate"), 44100);
  EXPECT_EQ(Number(probe, audio + "channels"), 2);
  // The tone is there: a 440 Hz sine crosses zero 880 times a second where it sounds.
  const std::string pcm = test::Shell("ffmpeg -v error -i '" + path + "' -map 0:a -ac 1 -ar 44100 -f s16le - 2>/dev/null");
  // The sound is decoded to mono 16-bit samples at 44.1 kHz on stdout, so the test can count zero
  // crossings itself.
  const auto* samples = reinterpret_cast<const std::int16_t*>(pcm.data());
  const std::size_t count = pcm.size() / 2;
  ASSERT_GT(count, 44100u);
  int bestCrossings = 0;
  // Scans one-second windows every quarter second and keeps the highest crossing count, so silence
  // at the start or end cannot lower the result; a 440 Hz sine gives 880.
  for (std::size_t start = 0; start + 44100 <= count; start += 11025) {
    int crossings = 0;
    for (std::size_t i = start + 1; i < start + 44100; ++i) crossings += (samples[i - 1] < 0) != (samples[i] < 0);
    bestCrossings = std::max(bestCrossings, crossings);
  }
  EXPECT_NEAR(bestCrossings, 880, 40);
  session->Close();
}

// An unknown device id and an empty id both give a video-only recording and turn WithAudio off.
TEST_F(Recording, NoUsableDeviceRecordsWithoutSoundAndSwitchesItOff) {
  for (const char* id : {"no-such-source", ""}) {
    auto session = Open([id](CDataClass& p) {
      p.WithAudio = true;
      p.AudioDeviceId = id;
    });
    const std::string path = Record(*session, 1s);
    EXPECT_FALSE(session->Params.WithAudio) << id;
    const auto probe = Probe(path);
    EXPECT_EQ(probe.at("streams.stream.0.codec_name"), "wmv2");
    EXPECT_EQ(probe.count("streams.stream.1.codec_name"), 0u);
    session->Close();
  }
  // The switch is saved with the parameters.
  CDataClass saved(folder.Path() / "0.bin");
  saved.LoadParameters();
  EXPECT_FALSE(saved.WithAudio);
}

// Two seconds of pause between two 1.5 s spans: the file must last about 3 s, and its timestamps
// must run on without a jump.
TEST_F(Recording, PauseLeavesNoGapAndResumes) {
  auto session = Open();
  ASSERT_TRUE(session->StartRecording());
  std::this_thread::sleep_for(1500ms);
  session->TogglePause();
  EXPECT_TRUE(session->IsRecordingPaused());
  std::this_thread::sleep_for(2s);
  session->TogglePause();
  EXPECT_TRUE(session->IsRecording());
  std::this_thread::sleep_for(1500ms);
  const std::string path = session->OutputPath;
  session->Stop();
  const auto probe = Probe(path);
  EXPECT_NEAR(Number(probe, "format.duration"), 3.0, 0.5) << "the paused two seconds are not in the file";
  // No frozen gap: no two frames further apart than a few frame times.
  const std::string times = test::Shell("ffprobe -v error -select_streams v:0 -show_entries packet=pts_time -of csv=p=0 '" +
                                        path + "' 2>/dev/null");
  std::istringstream lines(times);
  // largestGap tracks the widest step between consecutive packet times; 0.25 s is about five frame
  // times at 21 a second.
  double previous = -1, largestGap = 0;
  for (std::string line; std::getline(lines, line);) {
    const double t = std::atof(line.c_str());
    if (previous >= 0) largestGap = std::max(largestGap, t - previous);
    previous = t;
  }
  EXPECT_LT(largestGap, 0.25);
  session->Close();
}

// Three starts that must not go ahead: a second start while recording, a video folder that cannot
// be created, and a profile the encoders reject.
TEST_F(Recording, StartsThatCannotGoAhead) {
  auto session = Open();
  ASSERT_TRUE(session->StartRecording());
  const std::string first = session->OutputPath;
  EXPECT_FALSE(session->StartRecording()) << "already recording";
  EXPECT_EQ(session->OutputPath, first);
  session->Stop();

  // An uncreatable video folder: the error, and the preview goes on untouched.
  std::ofstream(folder.Path() / "blocker") << "x";
  // A plain file named blocker sits where a folder in the path must be, so creating the video
  // folder fails and StartRecording throws AppError.
  session->Params.VideoFolder = (folder.Path() / "blocker" / "v").string() + "/";
  try {
    session->StartRecording();
    ADD_FAILURE() << "no error";
  } catch (const AppError& error) {
    EXPECT_STREQ(error.what(), "建立录像目录失败.");
  }
  EXPECT_EQ(session->GetState(), CaptureState::Previewing);
  session->Params.VideoFolder = Videos();

  // A profile the encoders cannot make: the notice, and back to the preview.
  session->Params.RegionRect = {0, 0, 3, 3};
  session->Params.SizeIndex = 1;
  EXPECT_FALSE(session->StartRecording());
  EXPECT_EQ(session->GetState(), CaptureState::Previewing);
  ASSERT_FALSE(owner.Messages().empty());
  EXPECT_EQ(owner.Messages().back().kind, "notice");
  EXPECT_EQ(owner.Messages().back().text, "create Porfile err");
  session->Close();
}

// Restarting twice well within one second must still give three separate, decodable files with
// distinct names.
TEST_F(Recording, RestartsInTheSameSecondKeepEveryFile) {
  auto session = Open();
  ASSERT_TRUE(session->StartRecording());
  std::this_thread::sleep_for(200ms);
  ASSERT_TRUE(session->Restart());
  std::this_thread::sleep_for(200ms);
  ASSERT_TRUE(session->Restart());
  std::this_thread::sleep_for(200ms);
  session->Stop();
  const auto files = owner.Files();
  ASSERT_EQ(files.size(), 3u);
  for (const auto& file : files) {
    EXPECT_EQ(file.kind, CompletedKind::Recording);
    EXPECT_GT(DecodedFrames(file.path), 0) << file.path;
  }
  EXPECT_NE(files[0].path, files[1].path);
  EXPECT_NE(files[1].path, files[2].path);
  session->Close();
}

// A helper process records and writes the output path as the first line of its log. SIGKILL leaves
// the file unfinished and the recording marker in place, yet more than one second of frames
// already decodes.
TEST_F(Recording, KilledRecordingStillPlaysAndIsRepairedAtTheNextStart) {
  const auto helperLog = folder.Path() / "helper.log";
  test::Process helper({ORVANTA_RECORD_HELPER, folder.Path().string(), Videos()}, {}, helperLog);
  ASSERT_TRUE(WaitUntil([&] { return !test::ReadText(helperLog).empty(); }));
  std::this_thread::sleep_for(3s);
  helper.Signal(SIGKILL);
  helper.WaitForExit(5s);
  std::string path = test::ReadText(helperLog);
  // Cuts the log text at the first newline, leaving just the path.
  path.erase(path.find('\n'));
  ASSERT_TRUE(std::filesystem::exists(path));
  EXPECT_TRUE(platform::IsUnfinishedAsf(path));
  EXPECT_TRUE(std::filesystem::exists(folder.Path() / kRecordingMarker));
  EXPECT_GT(DecodedFrames(path), 21) << "plays up to its last second";

  // Opening a session in the same folder repairs the file. Afterwards the marker and the temporary
  // .repair file are gone and the full 3 s or so is readable.
  auto session = Open();
  session->WaitForRepair();
  EXPECT_FALSE(platform::IsUnfinishedAsf(path));
  EXPECT_FALSE(std::filesystem::exists(folder.Path() / kRecordingMarker));
  EXPECT_FALSE(std::filesystem::exists(path + ".repair"));
  EXPECT_NEAR(Number(Probe(path), "format.duration"), 3.0, 1.0);
  EXPECT_GT(DecodedFrames(path), 40);
  session->Close();
}

// A 64 KB tmpfs fills within moments at 2227 kbps; mounting needs privileges, so the test is
// skipped where the mount fails.
TEST_F(Recording, FullDiskEndsTheRecordingWithAMessageAndAPlayableFile) {
  const auto small = folder.Path() / "small";
  std::filesystem::create_directory(small);
  if (::mount("tmpfs", small.c_str(), "tmpfs", 0, "size=64k") != 0) GTEST_SKIP() << "cannot mount a small file system here";
  {
    auto session = Open([&](CDataClass& p) {
      p.BitRateKbps = 2227;
      p.VideoFolder = small.string() + "/";
    });
    session->Params.VideoFolder = small.string() + "/";
    ASSERT_TRUE(session->StartRecording());
    const std::string path = session->OutputPath;
    // Waits up to 30 s for the session to report the failure through the owner.
    ASSERT_TRUE(WaitUntil([&] { return !owner.Messages().empty(); }, 30s));
    EXPECT_EQ(owner.Messages().back().kind, "failed");
    EXPECT_EQ(owner.Messages().back().text, "磁盘空间不足，录像已停止。");
    session->Stop();  // as the window does on that message
    EXPECT_EQ(session->GetState(), CaptureState::Previewing);
    EXPECT_GT(DecodedFrames(path), 0);
    session->Close();
  }
  ::umount(small.c_str());
}

} // namespace
} // namespace orvanta

namespace orvanta {
namespace {

// Moments where a signal rises above `threshold` after staying below it for a while.
std::vector<double> Onsets(const std::vector<double>& level, const std::vector<double>& times, double threshold) {
  // A rise above threshold counts once, and another onset needs the level to fall below half the
  // threshold first, so ripples near the threshold give no extra onsets.
  std::vector<double> onsets;
  bool high = false;
  for (std::size_t i = 0; i < level.size(); ++i) {
    if (!high && level[i] > threshold) {
      onsets.push_back(times[i]);
      high = true;
    } else if (high && level[i] < threshold / 2) {
      high = false;
    }
  }
  return onsets;
}

// Sound and picture stay in step: a beep and a white flash made at the same moments land at
// the same moments in the file, within one frame. The sound comes from a pipe source fed at
// real-time pace (the sine source delivers in bursts). ORVANTA_SYNC_SECONDS sets the length.
TEST_F(Recording, SoundAndPictureStayInStep) {
  // Twelve seconds by default, giving about six beep-and-flash pairs two seconds apart.
  const double seconds = std::getenv("ORVANTA_SYNC_SECONDS") ? std::atof(std::getenv("ORVANTA_SYNC_SECONDS")) : 12;
  const auto fifo = folder.Path() / "sync.fifo";
  int status = 0;
  // Creates a pipe source named sync that reads 16-bit stereo 44.1 kHz samples from the FIFO; the
  // returned module index is kept for unloading.
  const std::string module = test::Shell("pactl load-module module-pipe-source source_name=sync file=" + fifo.string() +
                                         " format=s16le rate=44100 channels=2", &status);
  ASSERT_EQ(status, 0);
  // O_RDWR lets the FIFO open at once without waiting for another process to open the other end,
  // as Linux allows.
  const int fd = ::open(fifo.c_str(), O_RDWR);
  ASSERT_GE(fd, 0);
  // A second reader keeps the source running from the start, so the pipe is read at once.
  test::Process drain({"/usr/bin/pacat", "-r", "-d", "sync", "--raw", "/dev/null"}, {}, folder.Path() / "drain.log");
  const RectI area{1200, 100, 1520, 340};
  constexpr double kFps = 50;
  auto session = Open([&](CDataClass& p) {
    p.WithAudio = true;
    p.AudioDeviceId = "sync";
    // Index 49 records at 50 frames a second, so each frame adds at most 20 ms to a flash's
    // measured time. Caption and time overlay are off so they cannot change the area's brightness.
    p.FrameRateIndex = static_cast<int>(kFps) - 1;
    p.CaptionText = "";
    p.TimeOn = false;
  });
  session->Params.RegionRect = area;

  // The feeder: 10 ms of sound at a time on a steady clock; every 2 s a 150 ms beep together
  // with a white window over the area.
  std::atomic<bool> stop{false};
  std::thread feeder([&] {
    // One chunk holds 441 stereo sample pairs, 10 ms at 44.1 kHz.
    std::vector<std::int16_t> chunk(441 * 2);
    test::SolidWindow flash(area, 0xFFFFFF, false);
    auto next = std::chrono::steady_clock::now();
    for (long n = 0; !stop; ++n) {
      // Steps 100 to 114 of each 200 carry the beep: 150 ms of a 1000 Hz sine at amplitude 12000,
      // starting 1 s into each 2 s cycle. The white window is shown and hidden on the same steps.
      const long inCycle = n % 200;  // 10 ms steps, 2 s cycle
      const bool beep = inCycle >= 100 && inCycle < 115;
      if (inCycle == 100) flash.Show();
      if (inCycle == 115) flash.Hide();
      for (std::size_t i = 0; i < 441; ++i) {
        // Time comes from the total sample count, so the sine stays continuous across chunks.
        const double t = static_cast<double>(n * 441 + static_cast<long>(i)) / 44100.0;
        const auto v = static_cast<std::int16_t>(beep ? 12000 * std::sin(2 * M_PI * 1000 * t) : 0);
        chunk[2 * i] = chunk[2 * i + 1] = v;
      }
      [[maybe_unused]] const auto written = ::write(fd, chunk.data(), chunk.size() * 2);
      // Sleeping until a deadline advanced by 10 ms per step keeps real-time pace without drift
      // from the time spent writing.
      next += 10ms;
      std::this_thread::sleep_until(next);
    }
  });
  // Lets the feeder and the drain get going before the recording starts.
  std::this_thread::sleep_for(500ms);
  ASSERT_TRUE(session->StartRecording());
  std::this_thread::sleep_for(std::chrono::milliseconds(static_cast<long>(seconds * 1000)));
  const std::string path = session->OutputPath;
  session->Stop();
  // The feeder stops only after the session, so the source is fed for the whole recording.
  stop = true;
  feeder.join();
  ::close(fd);
  test::Shell("pactl unload-module " + module);
  ASSERT_TRUE(session->Params.WithAudio);

  // Sound level in 5 ms windows, on the file's time line (the padding puts sample 0 at time 0;
  // the decoder itself drops its first frame).
  const std::string pcm = test::Shell("ffmpeg -v error -i '" + path +
                                      "' -map 0:a -af aresample=async=1:first_pts=0 -ac 1 -ar 8000 -f s16le - 2>/dev/null");
  // The aresample filter with first_pts=0 pads the start so that sample 0 sits at file time 0, on
  // the same time line as the video frames.
  const auto* samples = reinterpret_cast<const std::int16_t*>(pcm.data());
  std::vector<double> soundLevel, soundTimes;
  const double audioStart = 0;
  // 40 samples at 8 kHz make each 5 ms window, and its peak absolute value is taken as the level.
  for (std::size_t at = 0; at + 40 <= pcm.size() / 2; at += 40) {
    double peak = 0;
    for (std::size_t i = at; i < at + 40; ++i) peak = std::max(peak, std::abs(static_cast<double>(samples[i])));
    soundLevel.push_back(peak);
    soundTimes.push_back(audioStart + static_cast<double>(at) / 8000.0);
  }
  // Picture brightness of every frame, with its time.
  const std::string gray = test::Shell("ffmpeg -v error -i '" + path +
                                       "' -map 0:v -vf scale=1:1,format=gray -fps_mode passthrough -f rawvideo - 2>/dev/null");
  const std::string frameTimes = test::Shell("ffprobe -v error -select_streams v:0 -show_entries frame=pts_time -of csv=p=0 '" +
                                             path + "' 2>/dev/null");
  // Each frame was scaled to one gray pixel, giving its mean brightness as one byte; passthrough
  // keeps exactly the decoded frames, which are paired with their times until the bytes run out.
  std::vector<double> brightness, pictureTimes;
  std::istringstream lines(frameTimes);
  for (std::string line; std::getline(lines, line) && brightness.size() < gray.size();) {
    pictureTimes.push_back(std::atof(line.c_str()));
    brightness.push_back(static_cast<unsigned char>(gray[brightness.size()]));
  }
  // The beep peaks near 12000, so 4000 finds its start; the white window drives brightness above
  // 128.
  const auto beeps = Onsets(soundLevel, soundTimes, 4000);
  const auto flashes = Onsets(brightness, pictureTimes, 128);
  // With 12 s at least five beeps must be found, and each beep needs a matching flash.
  ASSERT_GE(beeps.size(), static_cast<std::size_t>(seconds / 2 - 1));
  ASSERT_EQ(beeps.size(), flashes.size());
  double lowest = 1e9, highest = -1e9, sum = 0;
  for (std::size_t k = 0; k < beeps.size(); ++k) {
    const double offset = beeps[k] - flashes[k];
    lowest = std::min(lowest, offset);
    highest = std::max(highest, offset);
    sum += offset;
    std::printf("beep %.3f  flash %.3f  offset %+.3f s\n", beeps[k], flashes[k], offset);
  }
  // A flash shows in the first frame grabbed after the window appeared, so each measured offset
  // carries up to one 50 fps frame of its own; sound in 5 ms steps adds a little. Over the whole
  // recording the offset must stay within one frame at the default 21 frames a second, and small.
  EXPECT_LT(highest - lowest, 1.0 / 21);
  EXPECT_LT(std::abs(sum / static_cast<double>(beeps.size())), 3 / kFps);
  session->Close();
}

} // namespace
} // namespace orvanta
