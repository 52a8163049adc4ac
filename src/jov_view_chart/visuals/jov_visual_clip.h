#pragma once

#include <QPainterPath>
#include <QPointF>
#include <QPolygonF>
#include <QRectF>

#include <optional>
#include <vector>

namespace kw {

// Strategy geometry cut to the area that can show it, exactly, before it
// reaches the rasteriser: a value far off the pane's scale maps to pixels
// millions away, which the rasteriser would walk scanline by scanline.
// What shows inside the area is unchanged.
class JovVisualClip {
 public:
  // The part of a segment a→b inside an area.
  struct Segment {
    QPointF from;
    QPointF to;
    bool cutStart = false;  // `from` is on the area's edge, not a
    bool cutEnd = false;    // `to` is on the area's edge, not b
    double startDistance = 0.0;  // from a to `from`; 0 when it is too far to tell
  };
  // The part of the segment a→b inside `area`; none when it misses the area
  // or a coordinate is not finite. Worked out from the end nearer the area,
  // so a far end (a value off the scale) keeps the near part exact.
  static std::optional<Segment> segment(QPointF a, QPointF b, const QRectF& area);
  // The open polyline through the points, cut into the runs inside `area`.
  static QPainterPath polyline(const std::vector<QPointF>& points, const QRectF& area);
  // The closed polygon cut to `area` (its outside edges run along the
  // area's border). Empty when nothing is left or a point is not finite.
  static QPolygonF polygon(const QPolygonF& polygon, const QRectF& area);
};

}  // namespace kw
