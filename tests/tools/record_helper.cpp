// Records the screen with a capture session until it is killed: the test kills it outright
// to leave a cut-off recording behind. Usage: record_helper USER_FOLDER VIDEO_FOLDER
#include <cstdio>
#include <thread>

#include "capture/Usbcamera.h"
#include "tests/support/CaptureDoubles.h"

int main(int argc, char** argv) {
  if (argc < 3) return 2;
  orvanta::test::RecordingOwner owner;
  orvanta::UsbCamera session(&owner, nullptr, argv[1], argv[2]);
  session.Params.CaptureMode = 1;
  session.Params.RegionRect = {0, 0, 320, 240};
  session.Params.TimeOn = true;
  if (!session.StartRecording()) return 1;
  std::printf("%s\n", session.OutputPath.c_str());
  std::fflush(stdout);
  for (;;) std::this_thread::sleep_for(std::chrono::seconds(1));
}
