// Records the screen with the capture session, as the program does, for the side-by-side
// benchmark: record_bench WIDTH HEIGHT FPS SECONDS FOLDER [BITRATE_KBPS]
// Caption and stamp are on. Prints the processor seconds used, the peak resident memory and
// the file, as key=value lines.
#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <thread>

#include "bench/BenchDoubles.h"
#include "capture/Usbcamera.h"

namespace {

double CpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

} // namespace

int main(int argc, char** argv) {
  if (argc < 6) {
    std::fprintf(stderr, "usage: %s WIDTH HEIGHT FPS SECONDS FOLDER [BITRATE_KBPS]\n", argv[0]);
    return 2;
  }
  const int width = std::atoi(argv[1]), height = std::atoi(argv[2]), fps = std::atoi(argv[3]);
  const double seconds = std::atof(argv[4]);
  const std::string folder = argv[5];
  orvanta::bench::QuietOwner owner;
  orvanta::bench::NoPreview preview;
  orvanta::UsbCamera session(&owner, &preview, folder, folder + "/videos");
  session.Params.CaptureMode = 1;
  session.Params.RegionRect = {0, 0, width, height};
  session.Params.FrameRateIndex = fps - 1;
  session.Params.CaptionText = "Orvanta屏幕录像";
  session.Params.TimeOn = true;
  session.Params.TimeFormat = 1;
  if (argc > 6) session.Params.BitRateKbps = std::atoi(argv[6]);
  session.Close();  // no preview: only the recording is measured
  const double before = CpuSeconds();
  if (!session.StartRecording()) return 1;
  std::this_thread::sleep_for(std::chrono::milliseconds(static_cast<long>(seconds * 1000)));
  const std::string path = session.OutputPath;
  session.Close();
  const double used = CpuSeconds() - before;
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  if (getenv("ORVANTA_KEEP")) std::fprintf(stderr, "kept %s\n", path.c_str());
  std::printf("cpu_seconds=%.3f\nrss_mb=%.1f\npath=%s\n", used, static_cast<double>(usage.ru_maxrss) / 1024.0, path.c_str());
  return 0;
}
