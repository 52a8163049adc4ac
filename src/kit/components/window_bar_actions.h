#pragma once

#include <QPointF>

#include <functional>

namespace kw {

// What a window bar may do to the native window that shows it. The window
// shell binds these to that window (WindowBarBinding); an action left empty
// does nothing.
struct WindowBarActions {
  // A window-manager move of the window with the press still held; given
  // the press's screen position.
  std::function<void(QPointF globalPosition)> startMove{};
  std::function<void()> minimize{};
  // Maximises a restored window, restores a maximised one.
  std::function<void()> toggleMaximize{};
};

}  // namespace kw
