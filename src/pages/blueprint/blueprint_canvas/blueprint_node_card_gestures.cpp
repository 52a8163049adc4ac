#include "pages/blueprint/blueprint_canvas/blueprint_node_card_gestures.h"

namespace kw {

CanvasGestureTargets canvasElementTargetsAt(BlueprintCanvasBody&, QPointF) { return {}; }
void commitCurrentNodeDrag(BlueprintCanvasBody&) {}
std::optional<BlueprintConnectionEndpoint> hitTestNodeOwnedConnectionEndpoint(QPointF, const BlueprintNodeInstance&,
                                                                              const BlueprintNodeSchema*,
                                                                              const BlueprintConnection*, double) {
  return std::nullopt;
}
QRectF resolveSpecificNodeBounds(const BlueprintCanvasBodyCache&, QPointF, const QSet<QString>&) { return {}; }
std::optional<QString> resolveDropGroupIdForNodeBounds(const std::vector<CanvasGroupVisual>&, const QRectF&) {
  return std::nullopt;
}

}  // namespace kw
