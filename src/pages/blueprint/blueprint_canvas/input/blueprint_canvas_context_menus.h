#pragma once
// The canvas's four context menus, built when they open.

#include "blueprint_core/models/blueprint_canvas_group.h"
#include "blueprint_core/models/blueprint_connection.h"
#include "kit/widgets/menus/context_menu_item.h"

#include <functional>
#include <vector>

class QWidget;

namespace kw {

class BlueprintCanvasController;

std::vector<ContextMenuItem> buildNodeContextMenuItems(BlueprintCanvasController& canvas, const QString& nodeId);
std::vector<ContextMenuItem> buildCanvasContextMenuItems(BlueprintCanvasController& canvas);
// `dialogContext`: where the edit dialog opens.
std::vector<ContextMenuItem> buildGroupContextMenuItems(BlueprintCanvasController& canvas,
                                                        const BlueprintCanvasGroup& group, QWidget* dialogContext);
std::vector<ContextMenuItem> buildConnectionContextMenuItems(BlueprintCanvasController& canvas,
                                                             const BlueprintConnection& connection);

}  // namespace kw
