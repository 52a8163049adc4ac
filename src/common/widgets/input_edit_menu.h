#pragma once

#include <QContextMenuEvent>
#include <QMenu>

#include <functional>

namespace kw::detail {

// Shows the field's edit menu for a context-menu request, deleted when it
// closes; without a menu the request goes on to the parent.
inline void popUpInputMenu(const std::function<QMenu*()>& menuFactory, QContextMenuEvent* event) {
  if (!menuFactory) return event->ignore();
  QMenu* menu = menuFactory();
  menu->setAttribute(Qt::WA_DeleteOnClose);
  menu->popup(event->globalPos());
  event->accept();
}

}  // namespace kw::detail
