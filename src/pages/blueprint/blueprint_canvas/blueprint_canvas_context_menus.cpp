#include "pages/blueprint/blueprint_canvas/blueprint_canvas_context_menus.h"

namespace kw {

std::vector<ContextMenuItem> buildNodeContextMenuItems(BlueprintCanvasController&, const QString&) { return {}; }
std::vector<ContextMenuItem> buildCanvasContextMenuItems(BlueprintCanvasController&) { return {}; }
std::vector<ContextMenuItem> buildGroupContextMenuItems(BlueprintCanvasController&, const BlueprintCanvasGroup&,
                                                        QWidget*) {
  return {};
}
std::vector<ContextMenuItem> buildConnectionContextMenuItems(BlueprintCanvasController&, const BlueprintConnection&) {
  return {};
}

}  // namespace kw
