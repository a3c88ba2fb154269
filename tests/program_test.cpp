// Starts the built program on the test display as a user would, ends it the way a user or the
// desktop does, and checks what it leaves behind.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>

#include <fstream>
#include <sstream>
#include <thread>

#include "capture/Cdataclass.h"
#include "platform/AsfEncoder.h"
#include "settings/IniFile.h"
#include "settings/Option.h"
#include "tests/support/Desktop.h"
#include "tests/support/CaptureDoubles.h"
#include "tests/support/Process.h"

namespace orvanta::test {
namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::WaitUntil;

// The sixteen keys the program must have written under [Settings] in Corvix.ini after any orderly
// exit; ExpectSettingsFilesComplete checks each one.
constexpr const char* kIniKeys[] = {
    "startMode", "start_powon", "TopWindow", "Taskbar_Show_Hide", "Desktop_Show_Hide",
    "DisableTaskManager", "DisableTaskSwitching", "AppToAll", "PowerOff", "PowerOff_daily",
    "PowerOff_day", "PowerOff_time", "historyDays", "spy_rgn_mode", "ComboBox_liststyle",
    "diskspaceLimited"};

// Fixture giving each test its own temporary home, so the program under test finds no earlier
// settings. Its user folder, logs and runtime folder all live under that home and vanish with it.
class ProgramTest : public ::testing::Test {
protected:
  void SetUp() override {
    // Skipped rather than failed without an X display, because the program opens windows and the
    // tests drive them with xdotool.
    if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "needs the test display (scripts/test-env.sh)";
    // The runtime folder is restricted to its owner because the XDG base directory rules expect
    // XDG_RUNTIME_DIR to be accessible only to the user.
    fs::create_directory(Runtime());
    ::chmod(Runtime().c_str(), 0700);
  }

  fs::path Home() const { return home_.Path(); }
  fs::path Runtime() const { return Home() / "run"; }
  fs::path UserFolder() const { return Home() / "Documents" / "OrvantaScreen Files"; }
  // Each started process writes its output to <name>.log in the home, which failing checks print
  // for diagnosis.
  fs::path Log(const std::string& name) const { return Home() / (name + ".log"); }

  std::unique_ptr<Process> Start(const std::string& name) {
    // HOME and XDG_RUNTIME_DIR point into the temporary home. XDG_CONFIG_HOME and the session bus
    // address are given no value, so the run does not depend on the caller's desktop session.
    const EnvChanges env = {{"HOME", Home().string()},
                            {"XDG_RUNTIME_DIR", Runtime().string()},
                            {"XDG_CONFIG_HOME", std::nullopt},
                            {"DBUS_SESSION_BUS_ADDRESS", std::nullopt}};
    return std::make_unique<Process>(std::vector<std::string>{ORVANTA_PROGRAM}, env, Log(name));
  }

  // Starts the program and waits for its main window.
  std::pair<std::unique_ptr<Process>, WindowId> StartShown(const std::string& name) {
    auto program = Start(name);
    const auto window = WaitForWindowOf(program->Pid());
    // On timeout the program's log is printed and window 0 is returned; callers assert a nonzero
    // window before using it.
    EXPECT_TRUE(window) << ReadText(Log(name));
    return {std::move(program), window.value_or(0)};
  }

  // Checks the files an orderly exit leaves behind: every key from kIniKeys present in Corvix.ini,
  // and config.bin at exactly kConfigFileSize bytes.
  void ExpectSettingsFilesComplete() {
    const std::string ini = ReadText(UserFolder() / "Corvix.ini");
    for (const char* key : kIniKeys) EXPECT_TRUE(FindProfileString(ini, "Settings", key)) << key;
    EXPECT_EQ(fs::file_size(UserFolder() / "config.bin"), kConfigFileSize);
  }

private:
  TempFolder home_;
};

// Runs the first-start test once for each ending signal listed in INSTANTIATE_TEST_SUITE_P below.
class ProgramEndsOnSignal : public ProgramTest, public ::testing::WithParamInterface<int> {};

// A first start in an empty home shows the main window with its title at 611 x 385 and creates the
// user folder. The three settings files appear only when a signal ends the program, which must
// then exit with status 0.
TEST_P(ProgramEndsOnSignal, FirstStartShowsWindowAndSavesEverythingOnSignal) {
  auto [program, window] = StartShown("first");
  ASSERT_NE(window, 0u);
  EXPECT_EQ(WindowTitle(window), "Orvanta屏幕录像/直播(v1.2)");
  EXPECT_EQ(WindowSize(window), std::make_pair(611, 385));
  EXPECT_TRUE(fs::is_directory(UserFolder()));
  // Nothing is written before the first exit.
  EXPECT_FALSE(fs::exists(UserFolder() / "Corvix.ini"));
  EXPECT_FALSE(fs::exists(UserFolder() / "config.bin"));
  EXPECT_FALSE(fs::exists(UserFolder() / "0.bin"));

  program->Signal(GetParam());
  EXPECT_EQ(program->WaitForExit(15s), 0) << ReadText(Log("first"));

  ExpectSettingsFilesComplete();
  const std::string ini = ReadText(UserFolder() / "Corvix.ini");
  EXPECT_EQ(FindProfileString(ini, "Settings", "diskspaceLimited"), "500");
  EXPECT_EQ(FindProfileString(ini, "Settings", "spy_rgn_mode"), "0");

  // The saved parameters must equal a default CDataClass except for the caption and the video
  // folder under ~/Desktop. That folder path ends in a slash and the folder does not exist yet.
  CDataClass loaded(UserFolder() / "0.bin");
  loaded.LoadParameters();
  CDataClass expected;
  expected.CaptionText = "Orvanta屏幕录像";
  expected.VideoFolder = (Home() / "Desktop" / "Orvanta屏幕录像").string() + "/";  // not created before use
  EXPECT_FALSE(fs::exists(expected.VideoFolder));
  EXPECT_EQ(loaded.Serialize(), expected.Serialize());
}

// The name generator turns each signal number into its abbreviation with glibc's sigabbrev_np,
// giving test names such as TERM, INT and HUP.
INSTANTIATE_TEST_SUITE_P(Signals, ProgramEndsOnSignal, ::testing::Values(SIGTERM, SIGINT, SIGHUP),
                         [](const auto& testInfo) { return std::string(sigabbrev_np(testInfo.param)); });

// Asking the window manager to close the window must only hide it. The process keeps running and
// writes no settings until SIGTERM, after which the files are complete.
TEST_F(ProgramTest, CloseBoxOnlyHidesTheWindow) {
  auto [program, window] = StartShown("first");
  ASSERT_NE(window, 0u);
  RequestClose(window);
  // Polls for up to ten seconds in 100 ms steps, since the hiding happens asynchronously in the
  // other process.
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  while (WindowShown(window) && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(100ms);
  EXPECT_FALSE(WindowShown(window));
  EXPECT_TRUE(program->Running());
  EXPECT_FALSE(fs::exists(UserFolder() / "Corvix.ini"));
  program->Signal(SIGTERM);
  EXPECT_EQ(program->WaitForExit(15s), 0);
  ExpectSettingsFilesComplete();
}

// A second start while one runs must show a message box with "程序已启动.", which also appears in its
// log. It must exit 0 once Return dismisses the box, leaving the first instance running with its
// window shown.
TEST_F(ProgramTest, SecondStartShowsMessageAndLeavesTheFirstRunning) {
  auto [first, firstWindow] = StartShown("first");
  ASSERT_NE(firstWindow, 0u);

  auto second = Start("second");
  const auto box = WaitForWindowOf(second->Pid());
  ASSERT_TRUE(box) << ReadText(Log("second"));
  EXPECT_NE(ReadText(Log("second")).find("程序已启动."), std::string::npos);
  PressKey(*box, "Return");
  EXPECT_EQ(second->WaitForExit(15s), 0);

  // The second start wrote back what it had read; the first was not disturbed.
  ExpectSettingsFilesComplete();
  EXPECT_TRUE(first->Running());
  EXPECT_TRUE(WindowShown(firstWindow));

  first->Signal(SIGTERM);
  EXPECT_EQ(first->WaitForExit(15s), 0);
}

// Repeats for an orderly end (SIGTERM) and an abrupt one (SIGKILL). Whatever the ended run left
// behind must not make the next start act as a second start, so the next window carries the normal
// main title.
TEST_F(ProgramTest, StartAfterTheFirstEndedOrWasKilledRunsNormally) {
  for (const int ending : {SIGTERM, SIGKILL}) {
    {
      auto [first, window] = StartShown("first");
      ASSERT_NE(window, 0u);
      first->Signal(ending);
      first->WaitForExit(10s);
    }
    // The inner block ends the first Process object's scope before this start, so the two runs
    // never overlap in the test.
    auto [again, window] = StartShown("again");
    ASSERT_NE(window, 0u);
    EXPECT_EQ(WindowTitle(window), "Orvanta屏幕录像/直播(v1.2)");
    again->Signal(SIGTERM);
    EXPECT_EQ(again->WaitForExit(15s), 0) << sigabbrev_np(ending);
  }
}

// Settings already on disk must survive a run. Other sections and comments stay. The lowercase
// [settings] header and the spaced " TopWindow = True " line are expected back as
// Settings/TopWindow=True. Unknown keys are kept, and the hotkey table and 0.bin come back byte
// for byte.
TEST_F(ProgramTest, StoredSettingsSurviveARun) {
  fs::create_directories(UserFolder());
  {
    std::ofstream ini(UserFolder() / "Corvix.ini");
    ini << "; kept comment\n[Other]\nx=1\n[settings]\n TopWindow = True \nstartMode=abc\n"
           "spy_rgn_mode=5\nUnknownKey=kept\n";
  }
  // The hotkey table starts from the defaults with row 1 changed to Alt+Q, so config.bin differs
  // from what a first start would write.
  HotkeyEntry table[kHotkeyCount];
  const auto defaults = DefaultHotkeys();
  std::copy(defaults.begin(), defaults.end(), table);
  SetKeyName(table[1], u"Q");
  table[1].Alt = 1;
  { std::ofstream(UserFolder() / "config.bin", std::ios::binary) << WriteHotkeyTable(table); }
  CDataClass stored(UserFolder() / "0.bin");
  stored.VideoFolder = (Home() / "videos").string();
  fs::create_directory(stored.VideoFolder);
  stored.CaptionText = "值班室";
  stored.Port = 9000;
  stored.Orientation = 2;
  // 0.bin is written before the program starts, and its exact bytes are compared after the run.
  ASSERT_TRUE(stored.SaveParameters());
  const std::string storedBytes = ReadText(UserFolder() / "0.bin");

  auto [program, window] = StartShown("first");
  ASSERT_NE(window, 0u);
  program->Signal(SIGTERM);
  ASSERT_EQ(program->WaitForExit(15s), 0);

  const std::string ini = ReadText(UserFolder() / "Corvix.ini");
  EXPECT_NE(ini.find("; kept comment\n[Other]\nx=1\n"), std::string::npos) << ini;
  EXPECT_EQ(FindProfileString(ini, "Settings", "TopWindow"), "True");
  EXPECT_EQ(FindProfileString(ini, "Settings", "startMode"), "abc");
  // spy_rgn_mode is expected as 1 after the run although 5 was stored, while the unrecognised
  // startMode value abc is kept as written.
  EXPECT_EQ(FindProfileString(ini, "Settings", "spy_rgn_mode"), "1");
  EXPECT_EQ(FindProfileString(ini, "Settings", "UnknownKey"), "kept");
  EXPECT_EQ(ReadText(UserFolder() / "config.bin"), WriteHotkeyTable(table));
  EXPECT_EQ(ReadText(UserFolder() / "0.bin"), storedBytes);
}

// With a folder where config.bin belongs, writing it fails, but the exit still returns 0 and
// Corvix.ini and 0.bin are still written.
TEST_F(ProgramTest, UnwritableSettingsFileDoesNotStopTheExit) {
  fs::create_directories(UserFolder() / "config.bin");  // a folder where the file should go
  auto [program, window] = StartShown("first");
  ASSERT_NE(window, 0u);
  program->Signal(SIGTERM);
  EXPECT_EQ(program->WaitForExit(15s), 0);
  EXPECT_TRUE(fs::is_directory(UserFolder() / "config.bin"));
  EXPECT_TRUE(FindProfileString(ReadText(UserFolder() / "Corvix.ini"), "Settings", "historyDays"));
  EXPECT_TRUE(fs::exists(UserFolder() / "0.bin"));
}

// A plain file named Documents stops the user folder from being made. The program must report this
// in a message box and exit with status 1 once Return is pressed.
TEST_F(ProgramTest, UserFolderThatCannotBeCreatedIsReported) {
  std::ofstream(Home() / "Documents") << "a file where the Documents folder should be";
  auto program = Start("first");
  const auto box = WaitForWindowOf(program->Pid());
  ASSERT_TRUE(box) << ReadText(Log("first"));
  EXPECT_NE(ReadText(Log("first")).find("Cannot create User folder directory."), std::string::npos);
  PressKey(*box, "Return");
  EXPECT_EQ(program->WaitForExit(15s), 1);
}

// With another application focused, the hotkeys drive the program: F2 records, F4 pauses and
// resumes, F5 stops; a row set to Ctrl+R runs on Ctrl+R and Ctrl+Shift+R only; a row whose
// command is the exit command ends the program with everything saved. The focused application
// still gets every key.
TEST_F(ProgramTest, HotkeysWorkWhileAnotherApplicationHasTheFocus) {
  fs::create_directories(UserFolder());
  HotkeyEntry table[kHotkeyCount];
  const auto defaults = DefaultHotkeys();
  std::copy(defaults.begin(), defaults.end(), table);
  SetKeyName(table[4], u"R");  // "拍照" on Ctrl+R
  table[4].Ctrl = 1;
  table[5].Command = 15;  // "拷贝"'s row (F7) runs the exit command, as an edited table may
  { std::ofstream(UserFolder() / "config.bin", std::ios::binary) << WriteHotkeyTable(table); }

  auto [program, window] = StartShown("program");
  ASSERT_NE(window, 0u);
  const fs::path videos = Home() / "Desktop" / "Orvanta屏幕录像";
  // A separate helper window takes the focus and logs each key it receives, showing that the
  // hotkeys do not swallow keys; its log says ready once it can take input.
  test::Process witness({ORVANTA_KEY_WITNESS}, {}, Log("witness"));
  ASSERT_TRUE(WaitUntil([&] { return ReadText(Log("witness")).find("ready") != std::string::npos; }));
  const std::string witnessWindow = Shell("xdotool search --sync --name 'key witness' | head -n1");
  Shell("xdotool windowactivate --sync " + witnessWindow);
  // Counts files with the given extension in the video folder; the error_code makes a missing
  // folder count as zero instead of throwing.
  const auto files = [&](const char* extension) {
    int count = 0;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(videos, ec)) count += e.path().extension() == extension;
    return count;
  };

  // F2 starts a recording: a .wmv appears in ~/Desktop/Orvanta屏幕录像 and the main window hides.
  Shell("xdotool key F2");
  ASSERT_TRUE(WaitUntil([&] { return files(".wmv") == 1; })) << ReadText(Log("program"));
  EXPECT_TRUE(WaitUntil([&] { return !WindowShown(window); })) << "a recording hides the main window";
  // 1.5 s recording, 1.5 s paused between the two F4 presses, 1.5 s recording again, then F5
  // stops, so the file should last about 3 s.
  std::this_thread::sleep_for(1500ms);
  Shell("xdotool key F4");
  std::this_thread::sleep_for(1500ms);
  Shell("xdotool key F4");
  std::this_thread::sleep_for(1500ms);
  Shell("xdotool key F5");

  // r without Ctrl must not take a picture. ctrl+r makes one .jpg, and so does ctrl+shift+r since
  // Shift is ignored, while ctrl+alt+r makes none.
  Shell("xdotool key r");
  std::this_thread::sleep_for(700ms);
  EXPECT_EQ(files(".jpg"), 0) << "R alone is not the hotkey";
  Shell("xdotool key ctrl+r");
  ASSERT_TRUE(WaitUntil([&] { return files(".jpg") == 1; }));
  Shell("xdotool key ctrl+alt+r");
  std::this_thread::sleep_for(700ms);
  EXPECT_EQ(files(".jpg"), 1) << "Ctrl+Alt+R is another combination";
  Shell("xdotool key ctrl+shift+r");
  ASSERT_TRUE(WaitUntil([&] { return files(".jpg") == 2; })) << "Shift is not looked at";

  // Row 5 was set to command 15, so F7 ends the program as an orderly exit with all files written.
  Shell("xdotool key F7");  // the exit command
  EXPECT_EQ(program->WaitForExit(15s), 0);
  ExpectSettingsFilesComplete();

  std::string wmv;
  for (const auto& e : fs::directory_iterator(videos)) {
    if (e.path().extension() == ".wmv") wmv = e.path().string();
  }
  // ffprobe prints the duration in seconds; atof reads 0 if the output is empty.
  const double duration = std::atof(Shell("ffprobe -v error -show_entries format=duration -of csv=p=0 '" + wmv + "'").c_str());
  EXPECT_NEAR(duration, 3.0, 1.0) << "recorded 1.5 s, paused 1.5 s, recorded 1.5 s";
  const int frames = std::atoi(Shell("ffprobe -v error -count_frames -select_streams v:0 -show_entries "
                                     "stream=nb_read_frames -of csv=p=0 '" + wmv + "'").c_str());
  // About 3 s at the default 21 frames a second gives some 63 frames; requiring more than 40
  // allows for timing slack.
  EXPECT_GT(frames, 40);

  const std::string seen = ReadText(Log("witness"));
  // Every key sent must appear in the witness log; "\nr\n" matches the bare r line, not the ctrl+r
  // one.
  for (const char* key : {"F2\n", "F4\n", "F5\n", "\nr\n", "ctrl+r\n", "F7\n"}) {
    EXPECT_NE(seen.find(key), std::string::npos) << "the focused window did not get " << key << " in:\n" << seen;
  }
}

// The icon sits in the window manager's tray; a left click opens the command menu.
TEST_F(ProgramTest, TrayIconOpensTheMenu) {
  auto [program, window] = StartShown("program");
  ASSERT_NE(window, 0u);
  const std::string pid = std::to_string(program->Pid());
  const auto visible = [&] {
    std::istringstream ids(Shell("xdotool search --onlyvisible --pid " + pid + " 2>/dev/null"));
    std::vector<std::string> list;
    for (std::string id; ids >> id;) list.push_back(id);
    return list;
  };
  // The tray icon: a small visible window of the program, docked at the bottom of the screen.
  std::string icon;
  // Keeps the last visible program window whose reported geometry starts with 2 or 3, as a tray
  // icon a few tens of pixels wide would, retrying until one shows.
  ASSERT_TRUE(WaitUntil([&] {
    for (const std::string& id : visible()) {
      const std::string geometry = Shell("xdotool getwindowgeometry " + id);
      if (geometry.find("Geometry: 3") != std::string::npos || geometry.find("Geometry: 2") != std::string::npos) icon = id;
    }
    return !icon.empty();
  })) << "no tray icon";
  // A click at (8, 8) inside the icon must add at least one visible window, the menu; Escape
  // closes it before the exit.
  const auto before = visible().size();
  Shell("xdotool mousemove --window " + icon + " 8 8 click 1");
  EXPECT_TRUE(WaitUntil([&] { return visible().size() > before; }, 5s)) << "no menu";
  Shell("xdotool key Escape");
  program->Signal(SIGTERM);
  EXPECT_EQ(program->WaitForExit(15s), 0);
}

// Settings changed on the pages as a user would (mouse and keys) shape the next recording.
TEST_F(ProgramTest, SettingsChangedOnThePagesShapeTheRecording) {
  auto [program, window] = StartShown("program");
  ASSERT_NE(window, 0u);
  const std::string id = std::to_string(window);
  const auto click = [&](int x, int y) {
    Shell("xdotool mousemove --window " + id + " " + std::to_string(x) + " " + std::to_string(y) + " click 1");
    std::this_thread::sleep_for(400ms);
  };
  Shell("xdotool windowactivate --sync " + id);
  // The click coordinates are relative to the main window at its 611 x 385 size.
  click(309, 357);  // the third page indicator
  click(120, 45);   // ComboBox_profile: "原始大小" -> "2/4"
  // Two Down steps in the open list move from "原始大小" to "2/4", which is saved as SizeIndex 2.
  Shell("xdotool key Down Down Return");
  std::this_thread::sleep_for(300ms);
  click(266, 45);   // ComboBox_profile_fps: "21 FPS" -> "10 FPS"
  // Eleven Up steps move from "21 FPS" (index 20) to "10 FPS" (index 9); frame rate index n means
  // n + 1 frames a second.
  Shell("xdotool key Up Up Up Up Up Up Up Up Up Up Up Return");
  std::this_thread::sleep_for(300ms);
  click(20, 94);    // the bit-rate bar, then Home: its lowest rate
  // Home moves the bar to its lowest rate, which is saved as 222 kbps.
  Shell("xdotool key Home");
  std::this_thread::sleep_for(300ms);

  Shell("xdotool key F2");
  const fs::path videos = Home() / "Desktop" / "Orvanta屏幕录像";
  std::string wmv;
  ASSERT_TRUE(WaitUntil([&] {
    std::error_code ec;
    // Takes whatever file appears in the video folder as the recording.
    for (const auto& e : fs::directory_iterator(videos, ec)) wmv = e.path().string();
    return !wmv.empty();
  }));
  std::this_thread::sleep_for(3s);
  Shell("xdotool key F5");
  program->Signal(SIGTERM);
  ASSERT_EQ(program->WaitForExit(15s), 0);

  const std::string probe = Shell("ffprobe -v error -select_streams v:0 -show_entries stream=width,height,r_frame_rate -of csv=p=0 '" +
                                  wmv + "'");
  // Expects half of the full test display at size index 2, with the ten frames a second chosen on
  // the page.
  EXPECT_EQ(probe, "960,540,10/1\n");
  CDataClass saved(UserFolder() / "0.bin");
  saved.LoadParameters();
  EXPECT_EQ(saved.SizeIndex, 2);
  EXPECT_EQ(saved.FrameRateIndex, 9);
  EXPECT_EQ(saved.BitRateKbps, 222);
}

// Ending the program with SIGTERM while it records (as the desktop does at log-out) finishes
// the recording: a complete file, nothing left to repair.
TEST_F(ProgramTest, TerminationFinishesARunningRecording) {
  auto [program, window] = StartShown("program");
  ASSERT_NE(window, 0u);
  const fs::path videos = Home() / "Desktop" / "Orvanta屏幕录像";
  Shell("xdotool key F2");
  std::string wmv;
  ASSERT_TRUE(WaitUntil([&] {
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(videos, ec)) wmv = e.path().string();
    return !wmv.empty();
  }));
  std::this_thread::sleep_for(2s);
  program->Signal(SIGTERM);
  EXPECT_EQ(program->WaitForExit(15s), 0);
  // IsUnfinishedAsf must be false, meaning the file was completed. The marker file must also be
  // gone, so the next start has nothing to repair.
  EXPECT_FALSE(platform::IsUnfinishedAsf(wmv));
  EXPECT_FALSE(fs::exists(UserFolder() / "recording.inprogress"));
  // About 2 s were recorded before SIGTERM; 0.8 s of slack allows for start and stop timing.
  EXPECT_NEAR(std::atof(Shell("ffprobe -v error -show_entries format=duration -of csv=p=0 '" + wmv + "'").c_str()), 2.0, 0.8);
  ExpectSettingsFilesComplete();
}

} // namespace orvanta::test
