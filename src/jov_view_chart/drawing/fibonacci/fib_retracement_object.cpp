/*
 * Paints and hit-tests horizontal price levels, measured back from the end of a two-point move or
 * projected from a third anchor. In both kinds levelPrices() gives the prices in ratio order,
 * screenYs() turns them into heights, and paint() uses one position to look up the ratio, price
 * and height. The three sequences must therefore keep the same order and length. Anchors move the
 * levels, but only the segments between anchors can be hit.
 */
#include "jov_view_chart/drawing/fibonacci/fib_retracement_object.h"

#include "jov_view_chart/core/drawing/drawing_geometry.h"
#include "jov_view_chart/drawing/drawing_painting.h"
#include "jov_view_chart/drawing/fibonacci/fibonacci_levels.h"

#include <QPainter>

#include <algorithm>

namespace kw {

namespace {

// The levels' heights; none when one would land far off the canvas.
std::optional<std::vector<double>> screenYs(const ChartCoordinateMapper& mapper, const std::vector<double>& prices) {
  std::vector<double> ys;
  for (double p : prices) {
    const double y = mapper.priceToScreenY(p);
    // One unusable height rejects the whole set instead of being skipped, so on success entry i
    // still belongs to price i.
    if (!DrawingGeometry::usable(QPointF(0, y))) return std::nullopt;
    ys.push_back(y);
  }
  return ys;
}

}  // namespace

std::vector<double> FibRetracementObject::levelPrices() const {
  std::vector<double> out;
  // For a move from 100 to 200, ratio 0 gives 200, 0.382 gives 161.8, 1 gives 100 and 1.618 gives
  // 38.2, which lies beyond the start.
  for (double r : FibonacciLevels::kRatios) out.push_back(end().price + (start().price - end().price) * r);
  return out;
}

bool FibRetracementObject::hitTest(double index, double price) const {
  return start() != end() && nearSegment(start(), end(), index, price);
}

void FibRetracementObject::paint(QPainter& canvas, const ToScreen& toScreen) {
  const auto segment = mappedSegment();
  if (!segment) return;
  const auto [s, e] = *segment;
  const std::vector<double> prices = levelPrices();
  const std::optional<std::vector<double>> levelYs = screenYs(*mapper(), prices);
  if (!levelYs) return;
  const std::vector<double>& ys = *levelYs;
  // The levels span the move's width, whichever way it was drawn.
  const double left = std::min(s.x(), e.x());
  const double right = std::max(s.x(), e.x());
  // Painted first, so the translucent box and the levels lie over the trend line.
  DrawingPainting::dashedLine(canvas, s, e, DrawingPainting::pen(DrawingPainting::faded(color, 0.7), strokeWidth()), 4,
                              4);
  // The box takes its edges from the levels, not the anchors, because ratios above 1 reach past
  // the start. Which ratio is topmost depends on the move's direction, so both extremes are
  // searched for. The list is never empty here, so both iterators can be dereferenced.
  const auto [top, bottom] = std::minmax_element(ys.begin(), ys.end());
  canvas.fillRect(QRectF(QPointF(left, *top), QPointF(right, *bottom)), DrawingPainting::faded(color, 0.1));
  const QPen level = DrawingPainting::pen(DrawingPainting::faded(color, 0.8), strokeWidth());
  for (size_t i = 0; i < prices.size(); ++i) {
    canvas.setPen(level);
    canvas.drawLine(QPointF(left, ys[i]), QPointF(right, ys[i]));
    FibonacciLevels::paintLabel(canvas,
                                FibonacciLevels::retracementLabel(FibonacciLevels::kRatios[i], priceText(prices[i])),
                                color, QPointF(right + 8, ys[i]));
  }
  finishPaint(canvas, toScreen);
}

void FibRetracementObject::paintSelection(QPainter& canvas, const ToScreen& toScreen) {
  if (const auto points = canvasAnchors(toScreen)) DrawingPainting::handles(canvas, *points, color, strokeWidth());
}

std::vector<double> TrendBasedFibExtensionObject::levelPrices() const {
  std::vector<double> out;
  if (!third()) return out;
  // With start 100, end 150 and third 130, ratio 0 gives 130, 0.618 gives 160.9 and 1 gives 180. A
  // falling move makes the difference negative and projects the levels downwards.
  for (double r : FibonacciLevels::kRatios) out.push_back(third()->price + (end().price - start().price) * r);
  return out;
}

std::optional<int> TrendBasedFibExtensionObject::hitTestHandles(double index, double price, double,
                                                                double priceTolerance, double) const {
  if (third() && DrawingGeometry::nearAnchor(index, price, *third(), priceTolerance)) return 2;
  return DrawingGeometry::startOrEndHandle(index, price, start(), end(), priceTolerance);
}

bool TrendBasedFibExtensionObject::hitTest(double index, double price) const {
  // Each leg is skipped when its two anchors coincide, so a leg without length does not stop the
  // other from being hit.
  if (start() != end() && nearSegment(start(), end(), index, price)) return true;
  return third() && end() != *third() && nearSegment(end(), *third(), index, price);
}

void TrendBasedFibExtensionObject::paint(QPainter& canvas, const ToScreen& toScreen) {
  const auto points = strokeBase(canvas);
  if (!points) return;
  const QPointF e = (*points)[1];
  if (points->size() > 2) {
    const QPointF t = (*points)[2];
    // No pen is set here: the line uses the one the canvas holds after strokeBase(), so nothing
    // that changes the pen may come between them.
    canvas.drawLine(e, t);
    const double left = std::min(e.x(), t.x());
    const double right = std::max(e.x(), t.x());
    const std::vector<double> prices = levelPrices();
    const std::optional<std::vector<double>> levelYs = screenYs(*mapper(), prices);
    if (!levelYs) return;
    const std::vector<double>& ys = *levelYs;
    // Labels stand beyond the third anchor, on the side away from the end. To its left they are
    // right-aligned, so the text runs away from the levels and not across them.
    const bool labelsRight = t.x() >= e.x();
    for (size_t i = 0; i < prices.size(); ++i) {
      const QColor c = FibonacciLevels::levelColor(i);
      if (i + 1 < prices.size()) {
        // The next level may lie above or below this one, so the rectangle can have a negative
        // height until normalized() swaps its edges.
        canvas.fillRect(QRectF(QPointF(left, ys[i]), QPointF(right, ys[i + 1])).normalized(),
                        DrawingPainting::faded(c, 0.1));
      }
      canvas.setPen(DrawingPainting::pen(c, strokeWidth()));
      canvas.drawLine(QPointF(left, ys[i]), QPointF(right, ys[i]));
      FibonacciLevels::paintLabel(canvas,
                                  FibonacciLevels::extensionLabel(FibonacciLevels::kRatios[i], priceText(prices[i])), c,
                                  QPointF(labelsRight ? t.x() + 8 : t.x() - 8, ys[i]), !labelsRight);
    }
  }
  finishPaint(canvas, toScreen);
}

}  // namespace kw
