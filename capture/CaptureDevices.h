#pragma once
// The audio capture devices: ids (the sound server's source names) and friendly names
// (their descriptions), index for index.
#include <string>
#include <vector>

namespace orvanta {

// Appends every audio capture device to the two lists; no server or no device adds nothing.
void EnumAudioCaptureDevices(std::vector<std::string>& ids, std::vector<std::string>& names);

} // namespace orvanta
