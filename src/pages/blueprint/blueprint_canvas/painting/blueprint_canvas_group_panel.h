#pragma once
// The group frames (background boards) of the canvas: their look, resize
// hot zones, the nodes that move with a group, and the colour text.

#include "kit/style/kit_color.h"
#include "pages/blueprint/blueprint_canvas/frame/blueprint_canvas_frame.h"

#include <QColor>

class QPainter;

namespace kw {

// Draws every group visual of the frame in canvas units; the dragged group
// follows `dragOffset`.
void paintCanvasGroupPanels(QPainter& painter, const BlueprintCanvasFrame& frame,
                            const std::optional<QString>& draggingGroupId, QPointF dragOffset);

struct CanvasGroupResizeHotzone {
  BlueprintCanvasGroupResizeHandle handle;
  QRectF rect;  // canvas units
  Qt::CursorShape cursor;
};
// The eight zones of an expanded group, later ones on top; none when collapsed.
std::vector<CanvasGroupResizeHotzone> buildCanvasGroupResizeHotzones(const CanvasGroupVisual& visual);

QSet<QString> resolveDragNodeIdsForCanvasGroup(const BlueprintCanvasBodyCache& cache, const BlueprintCanvasGroup& group,
                                               const QRectF& visualRect);
QSet<QString> resolveMovableNodeIdsForCanvasGroup(const BlueprintCanvasBodyCache& cache,
                                                  const BlueprintCanvasGroup& group, const QRectF& visualRect);
bool isNodeRectInsideCanvasGroup(const QRectF& frame, const QRectF& nodeRect);

QColor parseCanvasGroupColor(const QString& text);
QString canvasGroupColorToHex(const QColor& color);

}  // namespace kw
