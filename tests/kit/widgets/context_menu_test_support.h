#pragma once

#include "kit/widgets/kit_window_shell.h"
#include "kit/widgets/menus/context_menu_host.h"
#include "kit/widgets/menus/context_menu_item.h"
#include "kit/widgets/menus/context_menu_panel.h"

#include <QString>
#include <QTest>

namespace kw::testing {

// A window shell of one window that is always focused, so a menu opens at once.
class OneWindowShell : public KitWindowShell {
 public:
  std::optional<qint64> viewIdOf(const QWidget*) const override { return 1; }
  void requestViewFocus(qint64) override {}
  QCoro::Task<bool> activateWindowByViewId(qint64) override { co_return true; }
  QCoro::Task<bool> focusCurrentWindow() override { co_return true; }
};

// Moves the pointer onto the open menu's row `id` and clicks it, as a user
// does; false when no menu is open or it has no such row.
inline bool chooseContextMenuRow(ContextMenuHost& host, const QString& id) {
  if (!host.menu()) return false;
  const std::vector<ContextMenuItem>& items = host.menu()->items();
  for (size_t i = 0; i < items.size(); ++i) {
    if (items[i].id != id) continue;
    QWidget* panel = host.menu();
    const QPoint at(20, int(5 + contextMenuRowTop(items, int(i)) + 18));
    QTest::mouseMove(panel, at);
    QTest::mousePress(panel, Qt::LeftButton, {}, at);
    QTest::mouseRelease(panel, Qt::LeftButton, {}, at);
    return true;
  }
  return false;
}

}  // namespace kw::testing
