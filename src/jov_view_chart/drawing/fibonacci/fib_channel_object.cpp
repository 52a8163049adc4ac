/*
 * Draws a channel as copies of the base line, each shifted by a ratio of the vector from the start
 * to the third anchor. Hit testing builds the lines in data space through levelLine(), while
 * paint() applies the same shift to mapped points, so a change to one formula needs the same
 * change in the other. Until the third anchor exists, both use the base line alone.
 */
#include "jov_view_chart/drawing/fibonacci/fib_channel_object.h"

#include "jov_view_chart/core/drawing/drawing_geometry.h"
#include "jov_view_chart/drawing/drawing_painting.h"
#include "jov_view_chart/drawing/fibonacci/fibonacci_levels.h"

#include <QPainter>

namespace kw {

void FibChannelObject::nextStep() {
  if (step_ < 2) {
    step_ = 2;
    // paint() draws the levels only with a third anchor and a step above 1, so both are set
    // together here. Further calls go from 2 to 3 and then change nothing.
    setThird(end());
  } else if (step_ == 2) {
    step_ = 3;
  }
}

std::pair<ChartDataPoint, ChartDataPoint> FibChannelObject::levelLine(double ratio) const {
  const ChartDataPoint s = start();
  const ChartDataPoint t = third().value_or(s);
  // With start (10, 100), end (20, 110), third (10, 120) and ratio 0.5, the line runs from (10,
  // 110) to (20, 120).
  const ChartDataPoint from{s.index + (t.index - s.index) * ratio, s.price + (t.price - s.price) * ratio};
  return {from, {from.index + end().index - s.index, from.price + end().price - s.price}};
}

std::optional<int> FibChannelObject::hitTestHandles(double index, double price, double, double priceTolerance,
                                                    double) const {
  // The third anchor is tested first because nextStep() sets it on the end; where the two
  // coincide, handle 2 wins.
  if (third() && DrawingGeometry::nearAnchor(index, price, *third(), priceTolerance)) return 2;
  return DrawingGeometry::startOrEndHandle(index, price, start(), end(), priceTolerance);
}

bool FibChannelObject::hitTest(double index, double price) const {
  if (start() == end()) return false;
  if (!third()) return nearSegment(start(), end(), index, price);
  for (double r : FibonacciLevels::kRatios) {
    const auto [a, b] = levelLine(r);
    if (nearSegment(a, b, index, price)) return true;
  }
  return false;
}

void FibChannelObject::paint(QPainter& canvas, const ToScreen& toScreen) {
  if (!mapper()) return;
  const std::optional<QPointF> s = mapped(start());
  const std::optional<QPointF> e = mapped(end());
  if (!s || !e) return;
  if (!third()) {
    canvas.setPen(DrawingPainting::pen(color, strokeWidth()));
    canvas.drawLine(*s, *e);
  } else if (step_ > 1) {
    const std::optional<QPointF> t = mapped(*third());
    if (!t) return;
    const QPointF d = *e - *s;
    const QPointF v = *t - *s;
    const auto& ratios = FibonacciLevels::kRatios;
    for (size_t i = 0; i < ratios.size(); ++i) {
      const QColor c = FibonacciLevels::levelColor(i);
      const QPointF a = *s + v * ratios[i];
      const QPointF b = a + d;
      // Eleven lines have ten bands between them, so the last line fills none. Each band is
      // painted before both lines that border it, which keeps those lines on top.
      if (i + 1 < ratios.size()) {
        const QPointF next = *s + v * ratios[i + 1];
        DrawingPainting::fill(canvas, {a, b, next + d, next}, DrawingPainting::faded(c, 0.1));
      }
      canvas.setPen(DrawingPainting::pen(c, strokeWidth()));
      canvas.drawLine(a, b);
      // The same price levelLine() gives its first point: start 100, third 120 and ratio 0.5 make
      // 110.
      const double levelPrice = start().price + (third()->price - start().price) * ratios[i];
      FibonacciLevels::paintLabel(canvas, FibonacciLevels::retracementLabel(ratios[i], priceText(levelPrice)), c,
                                  QPointF(b.x() + 8, b.y()));
    }
  }
  finishPaint(canvas, toScreen);
}

std::vector<DrawingToolbarActionId> FibChannelObject::toolbarActions() const {
  using enum DrawingToolbarActionId;
  return {width, lock, remove};
}

}  // namespace kw
