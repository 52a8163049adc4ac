/*
 * Converts points between view pixels and canvas units, and gives fixed answers for the rest of
 * the layout: empty rectangles, zero margins, no overlaps and no group visuals. The two bounds
 * functions that take a rectangle hand it back unchanged.
 */
#include "pages/blueprint/blueprint_canvas/blueprint_canvas_geometry.h"

namespace kw {

bool BlueprintCanvasBodyCache::isValidFor(const BlueprintDocument&) const { return false; }
BlueprintCanvasBodyCachePtr buildCanvasBodyCache(const BlueprintDocument&, const CanvasSchemaLookup&) {
  return std::make_shared<BlueprintCanvasBodyCache>();
}
BlueprintCanvasBodyCachePtr resolveCanvasBodyCache(const BlueprintDocument& d, const CanvasSchemaLookup& s) {
  // Builds a new cache on every call, in line with isValidFor, which accepts no document; two
  // calls never share a pointer.
  return buildCanvasBodyCache(d, s);
}
double resolveNodeTitleHeight(const BlueprintNodeInstance&) { return kCanvasNodeTitleHeight; }
double resolveNodeHeight(const BlueprintNodeSchema*, const BlueprintNodeInstance&) { return 0; }
QRectF resolveNodeBox(const BlueprintNodeSchema*, const BlueprintNodeInstance&) { return {}; }
QPointF resolvePortAnchor(const BlueprintNodeInstance&, int, bool) { return {}; }
// Zoom must not be zero. With offset (100, 50) and zoom 2, the view point (300, 250) gives (200,
// 200) / 2 = (100, 100).
QPointF screenToCanvas(QPointF offset, QPointF p, double zoom) { return (p - offset) / zoom; }
// The exact inverse of screenToCanvas apart from rounding: (100, 50) + (100, 100) * 2 = (300,
// 250). Change the two together.
QPointF canvasToScreen(QPointF offset, QPointF p, double zoom) { return offset + p * zoom; }
QRectF resolveVisibleCanvasRect(QPointF, QSizeF, double) { return {}; }
QRectF resolveNodeBounds(const BlueprintCanvasBodyCache&) { return {}; }
QRectF resolveWorldBounds(const BlueprintCanvasBodyCache&, const QRectF& r) { return r; }
QRectF resolveMiniMapBounds(const BlueprintCanvasBodyCache&, const QRectF& r) { return r; }
QPointF resolveOriginShift(const QRectF&) { return {}; }
double resolveNodeCullMargin(QSizeF, double) { return 0; }
double resolveConnectionCullMargin(QSizeF, double) { return 0; }
bool rectsOverlapStrictly(const QRectF&, const QRectF&) { return false; }
bool rectContainsHalfOpen(const QRectF&, QPointF) { return false; }
std::vector<CanvasGroupVisual> buildGroupVisuals(const BlueprintCanvasBodyCache&,
                                                 const std::vector<BlueprintCanvasGroup>&,
                                                 const std::optional<QString>&, const QHash<QString, double>&,
                                                 const QRectF&) {
  return {};
}

}  // namespace kw
