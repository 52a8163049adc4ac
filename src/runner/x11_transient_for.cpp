/*
 * Sets or removes the WM_TRANSIENT_FOR property directly over Qt's X connection.
 */
#include "runner/x11_transient_for.h"

#include <QGuiApplication>
#include <QWindow>

#ifdef KW_HAVE_XCB
#include <xcb/xcb.h>
#endif

namespace kw {

void updateX11TransientFor(QWindow* child, QWindow* parent) {
#ifdef KW_HAVE_XCB
  auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  xcb_connection_t* connection = x11 ? x11->connection() : nullptr;
  // The handle is tested before winId(), which would otherwise create a native window as a side
  // effect.
  if (!connection || !child || !child->handle()) return;
  const auto window = static_cast<xcb_window_t>(child->winId());
  // A parent that has no native window yet is treated like no parent: the property is removed.
  if (parent && parent->handle()) {
    const auto target = static_cast<xcb_window_t>(parent->winId());
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_TRANSIENT_FOR, XCB_ATOM_WINDOW, 32, 1,
                        &target);
  } else {
    xcb_delete_property(connection, window, XCB_ATOM_WM_TRANSIENT_FOR);
  }
  // xcb buffers its requests; without the flush the change could wait there unsent.
  xcb_flush(connection);
#else
  (void)child;
  (void)parent;
#endif
}

}  // namespace kw
