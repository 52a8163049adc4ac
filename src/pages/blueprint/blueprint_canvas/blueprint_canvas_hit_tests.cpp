/*
 * Reports a miss for every point: the optional results are empty and the yes-or-no tests are
 * false, so a caller takes its branch for empty canvas. The two distance functions return 0 for
 * any input, and hitTestConnection decides without calling them.
 */
#include "pages/blueprint/blueprint_canvas/blueprint_canvas_hit_tests.h"

namespace kw {

std::optional<QString> hitTestNodeId(const BlueprintCanvasFrame&, QPointF) { return std::nullopt; }
std::optional<CanvasGroupVisual> hitTestGroupVisual(QPointF, const std::vector<CanvasGroupVisual>&) {
  return std::nullopt;
}
bool isPointOnCanvasGroupTitle(QPointF, const CanvasGroupVisual&) { return false; }
bool isPointOnCanvasGroupResizeHotzone(QPointF, const CanvasGroupVisual&) { return false; }
std::optional<QString> hitTestConnection(QPointF, const std::vector<CanvasConnectionLine>&, double) {
  return std::nullopt;
}
double distanceToConnectionLine(const CanvasConnectionLine&, QPointF) { return 0; }
double distanceToSegment(QPointF, QPointF, QPointF) { return 0; }
std::optional<CanvasPortHit> hitTestOutputPort(QPointF, const BlueprintCanvasFrame&, const CanvasPortAccepts&) {
  return std::nullopt;
}
std::optional<CanvasPortHit> hitTestInputPort(QPointF, const BlueprintCanvasFrame&, const CanvasPortAccepts&) {
  return std::nullopt;
}

}  // namespace kw
