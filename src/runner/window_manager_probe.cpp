/*
 * Asks the X server, over Qt's own connection, whether a living window manager has announced
 * itself. The answer is fetched anew on each call and not cached, so a manager started or stopped
 * later is noticed, at the price of blocking round trips.
 */
#include "runner/window_manager_probe.h"

#include <QGuiApplication>

#ifdef KW_HAVE_XCB
#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#endif

namespace kw {
namespace {

#ifdef KW_HAVE_XCB
// The window a compliant manager names in the property, or 0.
xcb_window_t supportingWindow(xcb_connection_t* connection, xcb_window_t window, xcb_atom_t atom) {
  // The length is counted in 32-bit units, so 1 asks for a single window id. A failed request
  // gives a null reply and ends as 0.
  xcb_get_property_reply_t* reply = xcb_get_property_reply(
      connection, xcb_get_property(connection, 0, window, atom, XCB_ATOM_WINDOW, 0, 1), nullptr);
  xcb_window_t named = 0;
  if (reply && reply->type == XCB_ATOM_WINDOW && reply->format == 32 && xcb_get_property_value_length(reply) >= 4) {
    std::memcpy(&named, xcb_get_property_value(reply), sizeof named);
  }
  std::free(reply);
  return named;
}

// The EWMH check: the root names a window that names itself.
bool x11WindowManagerRuns(xcb_connection_t* connection) {
  const char name[] = "_NET_SUPPORTING_WM_CHECK";
  // The 1 means "only if it exists": an atom that nobody has interned comes back as none, which
  // already settles the answer.
  xcb_intern_atom_reply_t* atomReply = xcb_intern_atom_reply(
      connection, xcb_intern_atom(connection, 1, sizeof name - 1, name), nullptr);
  const xcb_atom_t atom = atomReply ? atomReply->atom : xcb_atom_t(XCB_ATOM_NONE);
  std::free(atomReply);
  if (atom == XCB_ATOM_NONE) return false;
  const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
  if (!screen) return false;
  const xcb_window_t child = supportingWindow(connection, screen->root, atom);
  // The root's property can outlive the manager that set it. Requiring the named window to name
  // itself too rules out such a leftover.
  return child != 0 && supportingWindow(connection, child, atom) == child;
}
#endif

}  // namespace

bool windowManagerRuns() {
#ifdef KW_HAVE_XCB
  if (auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr) {
    if (xcb_connection_t* connection = x11->connection()) return x11WindowManagerRuns(connection);
  }
#endif
  return true;
}

}  // namespace kw
