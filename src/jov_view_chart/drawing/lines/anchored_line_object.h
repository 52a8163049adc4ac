/*
 * Defines lines fixed by one anchor that reach to the edges of the chart. The base class does the
 * hit testing and painting and asks a derived kind only for its segments, so a new kind needs just
 * buildSegments() and copyWith(). Segments are canvas coordinates built anew for each call and not
 * stored, so they follow the current rectangle and anchor.
 */
#pragma once

#include "jov_view_chart/drawing/shapes/point_drawing.h"

#include <QPointF>
#include <QRectF>

#include <vector>

namespace kw {

// A canvas segment of a straight-line drawing.
struct AnchoredLineSegment {
  // Dashes are laid from this point, so swapping start and end shifts the pattern of a dashed
  // line.
  QPointF start;
  QPointF end;
  // The points are compared in order, so a segment and its reverse are not equal.
  bool operator==(const AnchoredLineSegment&) const = default;
};

// A line through one anchor that spans the chart; the kinds differ only in
// the segments they build from the chart rectangle and the anchor's point.
class AnchoredLineObject : public OnePointDrawing {
 public:
  // hitTest() and paint() call this only with a rectangle that is not empty and an anchor that
  // could be mapped, so implementations need no checks of their own.
  virtual std::vector<AnchoredLineSegment> buildSegments(const QRectF& chartRect, QPointF anchor) const = 0;

  // Within 8 px of a segment; needs the mapper's chart rectangle.
  bool hitTest(double index, double price) const override;
  void paint(QPainter& canvas, const ToScreen& toScreen) override;

 protected:
  AnchoredLineObject(MapperPtr mapper, ChartDataPoint at) : OnePointDrawing(std::move(mapper), at) {}
  template <class T>
  Ptr copyAnchored(ChartDataPoint start) const {
    // Only the mapper and the anchor are handed over; DrawingCreation::complete() applies colour
    // and width to the copy afterwards.
    return std::make_shared<T>(mapper(), start);
  }
};

// Takes only the height from the anchor, so moving the anchor sideways leaves the line where it
// is.
class HorizontalLineObject final : public AnchoredLineObject {
 public:
  HorizontalLineObject(MapperPtr mapper, ChartDataPoint at) : AnchoredLineObject(std::move(mapper), at) {}
  std::vector<AnchoredLineSegment> buildSegments(const QRectF& rect, QPointF anchor) const override {
    return {{{rect.left(), anchor.y()}, {rect.right(), anchor.y()}}};
  }
  // The unnamed first argument is the end point, which a line with one anchor has no use for.
  Ptr copyWith(ChartDataPoint, ChartDataPoint start) const override {
    return copyAnchored<HorizontalLineObject>(start);
  }
};

// Starts at the anchor itself, so to its left only the hit distance around that point still counts
// as a hit.
class HorizontalRayObject final : public AnchoredLineObject {
 public:
  HorizontalRayObject(MapperPtr mapper, ChartDataPoint at) : AnchoredLineObject(std::move(mapper), at) {}
  std::vector<AnchoredLineSegment> buildSegments(const QRectF& rect, QPointF anchor) const override {
    return {{anchor, {rect.right(), anchor.y()}}};
  }
  Ptr copyWith(ChartDataPoint, ChartDataPoint start) const override { return copyAnchored<HorizontalRayObject>(start); }
};

// Takes only the x from the anchor, so its price has no effect on the line.
class VerticalLineObject final : public AnchoredLineObject {
 public:
  VerticalLineObject(MapperPtr mapper, ChartDataPoint at) : AnchoredLineObject(std::move(mapper), at) {}
  std::vector<AnchoredLineSegment> buildSegments(const QRectF& rect, QPointF anchor) const override {
    return {{{anchor.x(), rect.top()}, {anchor.x(), rect.bottom()}}};
  }
  Ptr copyWith(ChartDataPoint, ChartDataPoint start) const override { return copyAnchored<VerticalLineObject>(start); }
};

class CrossLineObject final : public AnchoredLineObject {
 public:
  CrossLineObject(MapperPtr mapper, ChartDataPoint at) : AnchoredLineObject(std::move(mapper), at) {}
  // In a rectangle from (0, 0) to (800, 400), an anchor at (300, 150) gives (0, 150) to (800, 150)
  // and (300, 0) to (300, 400). A pointer near either one hits the drawing.
  std::vector<AnchoredLineSegment> buildSegments(const QRectF& rect, QPointF anchor) const override {
    return {{{rect.left(), anchor.y()}, {rect.right(), anchor.y()}},
            {{anchor.x(), rect.top()}, {anchor.x(), rect.bottom()}}};
  }
  Ptr copyWith(ChartDataPoint, ChartDataPoint start) const override { return copyAnchored<CrossLineObject>(start); }
};

}  // namespace kw
