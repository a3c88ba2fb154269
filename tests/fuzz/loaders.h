#pragma once
// Properties of the three settings loaders that must hold for any input whatsoever. A broken
// property aborts, so that both the fuzzers and the regression test see it.
#include <string_view>

namespace orvanta::fuzz {

// "Corvix.ini": reading never fails; a written key reads back and leaves other keys alone.
void CheckIniText(std::string_view data);
// "config.bin": whatever is loaded saves to 416 bytes that load back to the same table.
void CheckConfigBin(std::string_view data);
// "0.bin": whatever is loaded saves to a record that loads back to the same record.
void CheckSessionBin(std::string_view data);

} // namespace orvanta::fuzz
