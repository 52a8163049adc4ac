/*
 * Measures rows and maps heights to row indices by summing fixed row heights from the top of the
 * list. Painting and hit-testing agree because both rest on contextMenuItemHeight.
 */
#include "kit/widgets/menus/context_menu_item.h"

#include "kit/style/context_menu_style.h"

#include <cmath>

namespace kw {

double contextMenuItemHeight(const ContextMenuItem& item) {
  return item.isDivider ? st::contextMenu.dividerHeight : st::contextMenu.rowHeight;
}

double estimateContextMenuHeight(const std::vector<ContextMenuItem>& items) {
  double height = 0;
  for (const ContextMenuItem& item : items) height += contextMenuItemHeight(item);
  return height;
}

std::optional<int> hitTestContextMenu(const std::vector<ContextMenuItem>& items, double y) {
  if (!std::isfinite(y) || y < 0) return std::nullopt;
  double top = 0;
  for (size_t i = 0; i < items.size(); ++i) {
    const double bottom = top + contextMenuItemHeight(items[i]);
    // Bands are half-open: with rows of 36, 13 (divider) and 36, y = 36 falls on the divider and
    // gives none, while y = 49 gives index 2.
    if (y < bottom) return items[i].isInteractive() ? std::optional<int>(static_cast<int>(i)) : std::nullopt;
    top = bottom;
  }
  return std::nullopt;
}

double contextMenuRowTop(const std::vector<ContextMenuItem>& items, int index) {
  double top = 0;
  for (int i = 0; i < index && i < static_cast<int>(items.size()); ++i) top += contextMenuItemHeight(items[i]);
  return top;
}

}  // namespace kw
