/*
 * Collects a free-hand stroke point by point, then hit-tests, paints and moves it as one polyline.
 * Points are held in chart data units and turned into pixels at each hit test or paint. A move
 * runs startMoving, updateMoving, finishMoving, with every step rebuilt from a snapshot taken at
 * the start.
 */
#include "jov_view_chart/drawing/shapes/stroke_object.h"

#include "jov_view_chart/core/drawing/drawing_geometry.h"
#include "jov_view_chart/drawing/drawing_painting.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace kw {

using G = DrawingGeometry;

void StrokeObject::addPoint(double index, double price) {
  if (!G::usable(ChartDataPoint{index, price})) return;
  if (!points_.empty()) {
    const ChartDataPoint last = points_.back();
    const bool sameHeight = mapper()
                                ? std::fabs(mapper()->priceToScreenY(price) - mapper()->priceToScreenY(last.price)) < 1
                                : price == last.price;
    // Both tests are strict. After a point at index 10, a sample at 10.4 on the same pixel row is
    // dropped, while one at 10.5 is kept.
    if (std::fabs(index - last.index) < 0.5 && sameHeight) return;
  }
  points_.push_back({index, price});
}

bool StrokeObject::hitTest(double index, double price) const {
  if (!mapper() || points_.size() < 2) return false;
  const std::optional<QPointF> p = mapped({index, price});
  if (!p) return false;
  for (size_t i = 1; i < points_.size(); ++i) {
    const std::optional<QPointF> a = mapped(points_[i - 1]);
    const std::optional<QPointF> b = mapped(points_[i]);
    // A point that cannot be mapped costs only the segments touching it; paint, in contrast, gives
    // up the whole stroke.
    if (!a || !b || *a == *b) continue;
    if (G::distanceToSegment(*p, *a, *b) <= reach()) return true;
  }
  return false;
}

void StrokeObject::paint(QPainter& canvas, const ToScreen& toScreen) {
  if (points_.size() < 2) {
    // A lone point has no segment to stroke, so it shows only through its marks.
    if (isSelected || isHovered) paintSelection(canvas, toScreen);
    return;
  }
  QPainterPath path;
  for (size_t i = 0; i < points_.size(); ++i) {
    const std::optional<QPointF> at = this->canvas(points_[i], toScreen);
    if (!at) return;
    if (i == 0) {
      path.moveTo(*at);
    } else {
      path.lineTo(*at);
    }
  }
  canvas.strokePath(path, strokePen());
  if (isSelected || isHovered) paintSelection(canvas, toScreen);
}

void StrokeObject::paintSelection(QPainter& canvas, const ToScreen& toScreen) {
  if (points_.empty()) return;
  const std::optional<QPointF> first = this->canvas(points_.front(), toScreen);
  const std::optional<QPointF> last = this->canvas(points_.back(), toScreen);
  if (first && last) DrawingPainting::handles(canvas, {*first, *last}, color);
}

void StrokeObject::startMoving(double index, double price) {
  dragOrigin_ = ChartDataPoint{index, price};
  dragPoints_ = points_;
}

void StrokeObject::updateMoving(double index, double price) {
  if (!dragOrigin_) return;
  const double di = index - dragOrigin_->index;
  const double dp = price - dragOrigin_->price;
  points_.clear();
  // Offsets apply to the snapshot, not the current points, so rounding does not build up: grabbed
  // at 5, with the pointer at 8 and then 7, a point from 20 goes to 23, then 22.
  for (const ChartDataPoint& from : dragPoints_) points_.push_back({from.index + di, from.price + dp});
}

void StrokeObject::finishMoving() {
  dragOrigin_.reset();
  dragPoints_.clear();
}

QPen BrushObject::strokePen() const { return DrawingPainting::pen(color, strokeWidth()); }

QPen HighlighterObject::strokePen() const { return DrawingPainting::pen(DrawingPainting::faded(color, 0.3), kWidth); }

std::vector<DrawingToolbarActionId> HighlighterObject::toolbarActions() const {
  using enum DrawingToolbarActionId;
  // Here color is the enumerator, which hides the inherited colour field of that name.
  return {color, lock, remove};
}

}  // namespace kw
