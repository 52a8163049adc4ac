/*
 * Gives the same answer for every group: nothing is painted, there are no resize hotzones, no
 * nodes are dragged or moved along, and one fixed colour stands for any colour text.
 */
#include "pages/blueprint/blueprint_canvas/blueprint_canvas_group_panel.h"

namespace kw {

void paintCanvasGroupPanels(QPainter&, const BlueprintCanvasFrame&, const std::optional<QString>&, QPointF) {}
std::vector<CanvasGroupResizeHotzone> buildCanvasGroupResizeHotzones(const CanvasGroupVisual&) { return {}; }
QSet<QString> resolveDragNodeIdsForCanvasGroup(const BlueprintCanvasBodyCache&, const BlueprintCanvasGroup&,
                                               const QRectF&) {
  return {};
}
QSet<QString> resolveMovableNodeIdsForCanvasGroup(const BlueprintCanvasBodyCache&, const BlueprintCanvasGroup&,
                                                  const QRectF&) {
  return {};
}
bool isNodeRectInsideCanvasGroup(const QRectF&, const QRectF&) { return false; }
// fromRgba reads the top byte as alpha, so this is opaque: red 255, green 87, blue 20.
QColor parseCanvasGroupColor(const QString&) { return QColor::fromRgba(0xFFFF5714); }
QString canvasGroupColorToHex(const QColor&) { return {}; }

}  // namespace kw
