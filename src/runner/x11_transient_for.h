#pragma once

class QWindow;

namespace kw {

// Tells an X window manager that the child window is transient for the
// parent (null: for no window), also when the child is shown already: Qt 6.4
// writes WM_TRANSIENT_FOR only as it maps a window, so a transient parent
// given to a shown window never reached the window manager. Does nothing on
// other platforms and for windows without a native window.
void updateX11TransientFor(QWindow* child, QWindow* parent);

}  // namespace kw
