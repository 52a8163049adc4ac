#pragma once
// The gestures of node cards and their port halves, and of group frames,
// title strips and resize zones: what each element under a point takes.

#include "pages/blueprint/blueprint_canvas/input/blueprint_canvas_gestures.h"
#include "pages/blueprint/blueprint_canvas/frame/blueprint_canvas_frame.h"

namespace kw {

class BlueprintCanvasBody;

// The elements under `point` (canvas units) that take gestures, innermost
// first: the topmost card's port half, then the card; then the topmost
// group's resize zone, title strip and frame. The background is not here.
CanvasGestureTargets canvasElementTargetsAt(BlueprintCanvasBody& body, QPointF point);

// A node drag ends: its drop joins the group under the dragged nodes.
void commitCurrentNodeDrag(BlueprintCanvasBody& body);

std::optional<BlueprintConnectionEndpoint> hitTestNodeOwnedConnectionEndpoint(QPointF point,
                                                                              const BlueprintNodeInstance& node,
                                                                              const BlueprintNodeSchema* schema,
                                                                              const BlueprintConnection* connection,
                                                                              double zoom);
QRectF resolveSpecificNodeBounds(const BlueprintCanvasBodyCache& cache, QPointF offset, const QSet<QString>& nodeIds);
std::optional<QString> resolveDropGroupIdForNodeBounds(const std::vector<CanvasGroupVisual>& visuals,
                                                       const QRectF& bounds);

// Shift, Control or Meta (Command) held: a tap adds to or takes from the selection.
bool isAdditiveSelectionPressed();
// A global pointer position in canvas units at the live offset and zoom;
// none while the body has no size yet.
std::optional<QPointF> globalToCanvasPosition(const BlueprintCanvasBody& body, QPointF global);

}  // namespace kw
