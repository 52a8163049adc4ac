#pragma once

#include "kit/widgets/icons/icon_widget.h"
#include "kit/widgets/kit_action.h"

#include <QString>

#include <functional>
#include <optional>
#include <vector>

class QWidget;

namespace kw {

// Makes the control a menu row shows; each opening of a menu builds its rows
// afresh, so an item keeps the recipe rather than a widget.
using ContextMenuControl = std::function<QWidget*()>;

// One row of a context menu; a plain value, built afresh for each opening.
struct ContextMenuItem {
  QString label{};  // a translation key, or plain text shown unchanged
  QString id{};     // the caller's name for the row; the menu ignores it
  KitAction<> onTap{};
  ContextMenuControl leading{};  // replaces both icons when set
  std::optional<IconWidgetOptions> icon{};         // while not checked
  std::optional<IconWidgetOptions> checkedIcon{};  // while checked
  bool isChecked = false;
  QString shortcut{};  // shown at the row's right end; none when empty
  // A non-empty list makes the row open a sub-menu; it has no action of
  // its own then. Sub-menus do not nest: these rows' own children are ignored.
  std::vector<ContextMenuItem> children{};
  bool isDivider = false;  // a separator line; the other fields are ignored
  // A disabled row shows dimmed, is never highlighted and cannot be chosen.
  bool isEnabled = true;

  static ContextMenuItem divider() { return {.isDivider = true}; }
  bool hasSubMenu() const { return !isDivider && !children.empty(); }
  // Hover and choice reach it: not a divider, not disabled.
  bool isInteractive() const { return !isDivider && isEnabled; }
};

// The row's height: 13 for a divider, 36 for any other.
double contextMenuItemHeight(const ContextMenuItem& item);
// The rows' heights summed, without the panel's inner margins.
double estimateContextMenuHeight(const std::vector<ContextMenuItem>& items);
// The row whose band holds y (from the top of the rows); none for a
// divider, a disabled row, or outside every band.
std::optional<int> hitTestContextMenu(const std::vector<ContextMenuItem>& items, double y);
// The top of row index, from the top of the rows.
double contextMenuRowTop(const std::vector<ContextMenuItem>& items, int index);

}  // namespace kw
