#pragma once

#include <QContextMenuEvent>
#include <QPoint>

#include <functional>

namespace kw::detail {

// Opens the field's edit menu at the pointer for a context-menu request;
// without a menu the request goes on to the parent.
inline void requestInputMenu(const std::function<void(QPoint)>& openMenu, QContextMenuEvent* event) {
  if (!openMenu) return event->ignore();
  openMenu(event->globalPos());
  event->accept();
}

}  // namespace kw::detail
