#pragma once

#include "jov_view_chart/renderer/k_line_renderer.h"

#include <QColor>
#include <QPainterPath>

namespace kw {

// The close line of the line and step-line styles, with the bounding box of
// every point it was given (moves included), which decides whether the line
// has started and whether it is drawn at all.
class LinePath {
 public:
  enum class Shape { straight, steps };

  // The line through the closes of the candles within the margin of the
  // plot. A line whose first candles lie off the plot enters from the one
  // before; `steps` goes across at the previous close, then up or down.
  static LinePath throughCloses(const KLineFrame& frame, double margin, Shape shape);

  void moveTo(QPointF point);
  void lineTo(QPointF point);
  // No extent in x or in y: a single point or a flat line.
  bool boundsEmpty() const { return !hasPoint_ || maxX_ - minX_ <= 0 || maxY_ - minY_ <= 0; }

  // Strokes the line 1.5 px wide and puts the end dot on the slice's last
  // candle when that lies within the margin of the plot; a line without
  // extent draws nothing, not even the dot.
  void strokeWithEndDot(QPainter& painter, QColor color, const KLineFrame& frame, double margin) const;

 private:
  void include(QPointF point);

  QPainterPath path_;
  bool hasPoint_ = false;
  double minX_ = 0, maxX_ = 0, minY_ = 0, maxY_ = 0;
};

}  // namespace kw
