#pragma once

#include <QColor>
#include <QPen>
#include <QtGlobal>

#include <utility>
#include <vector>

namespace kw {

// The chart's colour rule: a colour "at opacity x" has its alpha replaced by
// round(255 * x) (halves away from zero), not multiplied. x is clamped to
// [0, 1]; NaN counts as 1.
QColor chartColorAtOpacity(QColor color, double opacity);
QColor chartColorAtOpacity(quint32 argb, double opacity);

// The chart's stroke: flat ends and mitred joins (Qt's default pen has
// square ends, which would lengthen every dash and wick).
QPen chartPen(QColor color, double width);

// The chart's strokes of one width for a pass, one pen per colour: a frame's
// candles use a handful of colours, and a new pen per candle allocates.
class ChartPenCache {
 public:
  explicit ChartPenCache(double width) : width_(width) {}
  const QPen& pen(const QColor& color);

 private:
  static constexpr size_t kMaxPens = 16;
  double width_;
  std::vector<std::pair<QRgb, QPen>> pens_;
};

}  // namespace kw
