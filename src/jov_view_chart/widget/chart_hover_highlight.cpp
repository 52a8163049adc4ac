#include "jov_view_chart/widget/chart_hover_highlight.h"

#include "jov_view_chart/core/chart_coordinate_mapper.h"
#include "jov_view_chart/core/drawing/drawing_controller.h"
#include "jov_view_chart/renderer/painter.h"

#include <QPainter>
#include <QPicture>

#include <algorithm>

namespace kw {

bool ChartHoverHighlight::takeHoverChange(const DrawingController& drawings, const ChartCoordinateMapper* mapper,
                                          QRegion& dirty) {
  const DrawingObject::Ptr& hovered = drawings.hoveredObject();
  if (hovered == known_.lock()) return false;
  known_ = hovered;
  // The old drawing is no longer flagged hovered: its handles go by where they were.
  const DrawingObject::Ptr old = shown_.lock();
  shown_ = listed(drawings, hovered) ? hovered : nullptr;
  if (mapper) {
    if (old && !old->isSelected) dirty += regionOf(old, *mapper);
    dirty += region(*mapper);
  }
  return true;
}

void ChartHoverHighlight::mainRendered(const DrawingController& drawings) {
  if (!listed(drawings, shown_.lock())) shown_.reset();
}

bool ChartHoverHighlight::listed(const DrawingController& drawings, const DrawingObject::Ptr& drawing) {
  if (!drawing) return false;
  const std::vector<DrawingController::DrawingPtr> all = drawings.objects();
  return std::find(all.begin(), all.end(), drawing) != all.end();
}

DrawingObject::Ptr ChartHoverHighlight::shownDrawing() const {
  DrawingObject::Ptr drawing = shown_.lock();
  // A selected drawing has its handles in the main layer already.
  if (!drawing || !drawing->isHovered || drawing->isSelected) return nullptr;
  return drawing;
}

void ChartHoverHighlight::paint(QPainter& canvas, const ChartCoordinateMapper& mapper) const {
  if (const DrawingObject::Ptr drawing = shownDrawing()) Painter::paintHoverHandles(canvas, mapper, *drawing);
}

QRegion ChartHoverHighlight::region(const ChartCoordinateMapper& mapper) const {
  return regionOf(shownDrawing(), mapper);
}

QRegion ChartHoverHighlight::regionOf(const DrawingObject::Ptr& drawing, const ChartCoordinateMapper& mapper) {
  if (!drawing) return QRegion();
  // The handles recorded once: their bounds whatever the drawing's kind.
  QPicture picture;
  {
    QPainter recorder(&picture);
    Painter::paintHoverHandles(recorder, mapper, *drawing);
  }
  const QRect bounds = picture.boundingRect();
  if (!bounds.isValid()) return QRegion();
  const QRect pane = mapper.mainRect().toAlignedRect();
  return QRegion(bounds.adjusted(-kMargin, -kMargin, kMargin, kMargin) & pane);
}

}  // namespace kw
