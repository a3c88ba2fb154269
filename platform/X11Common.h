#pragma once
// Pieces shared by the Xlib clients of the platform layer.
#include <X11/Xlib.h>

#include <optional>

#include "capture/Cdataclass.h"

namespace orvanta::platform {

// Windows vanish between two requests; their errors must not end the program. Xlib keeps one
// error handler for the process, so it is installed once and only counts the errors.

void InstallX11ErrorHandler();
// Errors seen so far in the process; a request failed when the count moved across it (after
// an XSync).
int X11ErrorCount();

// The window's rectangle on the screen; nothing when it is gone.
std::optional<RectI> ScreenRectOf(Display* display, Window window);

} // namespace orvanta::platform
