#pragma once
// Windows vanish between two requests; their errors must not end the program. Xlib keeps one
// error handler for the process, so it is installed once and only counts the errors.
namespace orvanta::platform {

void InstallX11ErrorHandler();
// Errors seen so far in the process; a request failed when the count moved across it (after
// an XSync).
int X11ErrorCount();

} // namespace orvanta::platform
