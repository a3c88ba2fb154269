#include "capture/CaptureDevices.h"

#include "platform/PulseAudioSources.h"

namespace orvanta {

void EnumAudioCaptureDevices(std::vector<std::string>& ids, std::vector<std::string>& names) {
  for (const auto& source : platform::ListAudioSources()) {
    // A device without a friendly name is in neither list, so the lists stay index for index.
    if (source.id.empty() || source.friendlyName.empty()) continue;
    ids.push_back(source.id);
    names.push_back(source.friendlyName);
  }
}

} // namespace orvanta
