#pragma once

#include <QWidget>

#include <functional>

namespace kw {

// What the kit asks of the window shell, which installs it at start-up
// (the kit knows no engine views). A hook left empty, or one that answers
// nothing, leaves the answer to Qt.
struct KitShellHooks {
  // The view that holds the primary keyboard focus.
  std::function<QWidget*()> focusedView{};

  static void install(KitShellHooks hooks);
  // The installed hook's view, else Qt's focus widget, else the active
  // window; null when no window of the application holds the keyboard.
  static QWidget* focusedContext();
};

}  // namespace kw
