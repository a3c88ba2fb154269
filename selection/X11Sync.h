#pragma once
// Small questions to the display server about this program's own windows.
#include <cstdint>

namespace orvanta {

// Returns when the display server has carried out every request this program's windows sent
// so far (a round trip on the user interface's connection).
void WaitForDisplayServer();

// The child of the root window that holds `window`: the window manager's frame around it, or
// the window itself when it is not framed.
std::uint64_t TopLevelOf(std::uint64_t window);

} // namespace orvanta
