#include "selection/X11Sync.h"

#include <QGuiApplication>
#include <xcb/xcb.h>

#include <cstdlib>

namespace orvanta {

void WaitForDisplayServer() {
  auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  if (!x11 || !x11->connection()) return;
  xcb_connection_t* connection = x11->connection();
  std::free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
}

} // namespace orvanta
