/*
 * Asks the X server over the connection the Qt application already holds. When there is no
 * application or no X11 connection, both functions return at once without asking.
 */
#include "selection/X11Sync.h"

#include <QGuiApplication>
#include <xcb/xcb.h>

#include <cstdlib>

namespace orvanta {
namespace {
xcb_connection_t* Connection() {
  auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  return x11 ? x11->connection() : nullptr;
}
} // namespace

void WaitForDisplayServer() {
  xcb_connection_t* connection = Connection();
  if (!connection) return;
  // The input-focus query is a small request whose reply comes only after the server has handled
  // every earlier request; the reply is freed unread.
  std::free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
}

std::uint64_t TopLevelOf(std::uint64_t window) {
  xcb_connection_t* connection = Connection();
  if (!connection) return window;
  auto current = static_cast<xcb_window_t>(window);
  // The walk stops after 16 levels and returns whatever window it has reached by then.
  for (int depth = 0; depth < 16; ++depth) {
    xcb_query_tree_reply_t* tree = xcb_query_tree_reply(connection, xcb_query_tree(connection, current), nullptr);
    // A failed query, such as for a window that is gone, returns the last window reached.
    if (!tree) break;
    const bool topLevel = tree->parent == tree->root || tree->parent == XCB_NONE;
    const xcb_window_t parent = tree->parent;
    std::free(tree);
    if (topLevel) break;
    current = parent;
  }
  return current;
}

} // namespace orvanta
