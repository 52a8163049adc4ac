#pragma once

#include "kit/widgets/menus/context_menu_item.h"
#include "pages/window/shortcuts/shortcut_bridge.h"

#include <QPointF>

#include <vector>

class QWidget;

namespace kw {

class BlueprintController;

// What the resource tree's node families (accounts, blueprint folders,
// mounted strategies) need of the page that shows them. The page implements
// it; the node builders keep a reference only while the page lives.
class ResourceTreeHost {
 public:
  virtual ~ResourceTreeHost() = default;

  // The editor's controller, with its workspace loading started; null when
  // the registry has none, and then an action that needs it does nothing.
  virtual BlueprintController* blueprintRootOrNull() = 0;
  // Focuses the tree, so that the page's shortcut scope is active, and makes
  // the handlers the whole map of the page's shortcut bridge.
  virtual void bindCommands(ShortcutBridgeHandlers::Map handlers) = 0;
  // Opens a node's menu at a global pointer position in the page's menu host.
  virtual void showContextMenu(QPointF globalPosition, std::vector<ContextMenuItem> items) = 0;
  virtual void closeContextMenu() = 0;
  // The page's own widget: alerts and windows open over its window, and a
  // continuation that outlives it (checked through a guard on it) stops.
  virtual QWidget* view() = 0;
};

}  // namespace kw
