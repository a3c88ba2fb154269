#pragma once
// Lists the sound server's capture sources (PulseAudio, or PipeWire speaking its protocol).
#include <chrono>
#include <string>
#include <vector>

namespace orvanta::platform {

struct AudioSource {
  std::string id;            // the source's name, stable across restarts of the server
  std::string friendlyName;  // its description, as the desktop's sound settings show it
};

// Every source in the server's order, monitors of outputs included. No server, a refused
// connection or no answer within `timeout` gives an empty list. Never starts a server.
std::vector<AudioSource> ListAudioSources(std::chrono::milliseconds timeout = std::chrono::seconds(3));

} // namespace orvanta::platform
