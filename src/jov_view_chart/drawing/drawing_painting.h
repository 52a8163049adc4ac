#pragma once

#include "jov_view_chart/core/drawing/drawing_object.h"

#include <QColor>
#include <QPen>
#include <QPointF>

#include <vector>

class QPainter;

namespace kw {

// The strokes, fills and handles every drawing paints with.
class DrawingPainting {
 public:
  static constexpr double kHandleRadius = 4.0;

  // A pen of the colour and width with the cap, round joins, no brush use.
  static QPen pen(const QColor& color, double width, Qt::PenCapStyle cap = Qt::RoundCap);
  static QColor faded(QColor color, double opacity);

  // One straight piece by the line style: solid, 5 on 5 off, or 1 on 4 off
  // from `a`, the last dash cut at `b`; nothing for 0.001 px or less.
  static void styledLine(QPainter& canvas, QPointF a, QPointF b, const QPen& pen, LineStyle style);
  // Dashes of its own lengths from `a`, whatever the style.
  static void dashedLine(QPainter& canvas, QPointF a, QPointF b, const QPen& pen, double dash, double gap);
  static void fill(QPainter& canvas, const std::vector<QPointF>& corners, const QColor& color);

  // The handle look: a white disc, then a ring in the drawing's colour.
  static void handle(QPainter& canvas, QPointF at, const QColor& color, double ringWidth = 1.0);
  static void handles(QPainter& canvas, const std::vector<QPointF>& at, const QColor& color, double ringWidth = 1.0);
};

}  // namespace kw
