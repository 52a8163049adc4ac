#pragma once

#include "jov_view_chart/core/visuals/jov_visual_enums.h"

#include <QColor>
#include <QLineF>
#include <QRectF>

#include <cstddef>
#include <optional>
#include <vector>

class QPainter;
class QPen;

namespace kw {

// Solid, dashed and dotted strokes of strategy lines, levels and box
// borders. A stroke is first cut to the area that can show it, so an item
// anchored millions of candles away costs what its visible part costs; the
// dash pattern still starts at the stroke's own start point, so dashes stand
// still while the chart scrolls.
class JovVisualStroke {
 public:
  static constexpr double kDashLength = 5.0;
  static constexpr double kDashGap = 5.0;
  static constexpr double kDotLength = 1.5;
  static constexpr double kDotGap = 4.0;
  // Strokes shorter than this draw nothing in a patterned style.
  static constexpr double kMinPatternLength = 0.001;

  // The pieces to stroke for the segment in the style, limited to `area`
  // (pieces are cut at its edges).
  static std::vector<QLineF> pieces(QPointF from, QPointF to, JovVisualStrokeStyle style, const QRectF& area);

  // A stroke of the width with square caps. `visible` is the area that
  // shows (the clip); the stroke is cut a little outside it.
  static void strokeLine(QPainter& canvas, QPointF from, QPointF to, const QColor& color, JovVisualStrokeStyle style,
                         double width, const QRectF& visible);
  // `solid` strokes the rectangle once (mitred corners); a patterned style
  // strokes the edges top, right, bottom, left, each pattern starting at
  // the edge's first corner in that clockwise walk.
  static void strokeRect(QPainter& canvas, const QRectF& rect, const QColor& color, JovVisualStrokeStyle style,
                         double width, const QRectF& visible);

  // The polyline cut to `area` and stroked with the pen. An opaque,
  // round-capped line
  // goes in pieces of kPiecePoints points that share their end points (the
  // rasteriser walks a whole outline once per band it fits in memory, so
  // one long outline costs far more than the same length in pieces); with
  // a round cap the pieces' caps cover the joins, and the overlap drawn
  // twice in an opaque colour differs only at its antialiased edge. A
  // translucent line is stroked whole, so no overlap shows darker.
  static constexpr std::size_t kPiecePoints = 32;
  static void strokePolyline(QPainter& canvas, const std::vector<QPointF>& points, const QRectF& area,
                             const QPen& pen);

  // A normalised rectangle cut to cutArea(visible, width): what shows of
  // it, filled or stroked, is unchanged. None when it misses the area or a
  // coordinate is not finite.
  static std::optional<QRectF> cutRect(const QRectF& rect, double width, const QRectF& visible);
  // `visible` grown so that a cut stroke's caps and joins of `width` stay
  // outside what shows.
  static QRectF cutArea(const QRectF& visible, double width);
};

}  // namespace kw
