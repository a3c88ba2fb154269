/*
 * libFuzzer entry point that checks each input against the session record properties.
 */
#include <cstddef>
#include <cstdint>

#include "tests/fuzz/loaders.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  orvanta::fuzz::CheckSessionBin({reinterpret_cast<const char*>(data), size});
  return 0;
}
