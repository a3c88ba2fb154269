#pragma once
namespace orvanta {
// Returns when the display server has carried out every request this program's windows sent
// so far (a round trip on the user interface's connection).
void WaitForDisplayServer();
} // namespace orvanta
