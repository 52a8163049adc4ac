/*
 * Fits a straight line to candle closes between two anchors and draws it with a band on each side.
 * The anchors mainly supply the index range: computeRegression turns them into a Fit, and
 * painting, handles and hit-testing all read prices from that fit, so they agree on where the line
 * is. Every caller computes the fit again, so changed anchors or candles show up without any cache
 * to reset.
 */
#include "jov_view_chart/drawing/lines/regression_trend_object.h"

#include "jov_view_chart/core/drawing/drawing_geometry.h"
#include "jov_view_chart/drawing/drawing_painting.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace kw {

RegressionTrendObject::Fit RegressionTrendObject::computeRegression() const {
  const ChartDataPoint s = start();
  const ChartDataPoint e = end();
  const auto twoPoint = [&] {
    double dx = e.index - s.index;
    // Anchors at the same index would divide by zero; with 1 the line still passes through the
    // start. The zero deviation below makes paint leave out the bands.
    if (std::fabs(dx) < 1e-6) dx = 1;
    const double slope = (e.price - s.price) / dx;
    return Fit{slope, s.price - slope * s.index, 0};
  };
  if (!mapper() || mapper()->candles().empty()) return twoPoint();
  const auto candles = mapper()->candles();
  const double lower = std::min(s.index, e.index);
  const double upper = std::max(s.index, e.index);
  // Must come before the casts to qint64, which are undefined for infinite or NaN values.
  if (!std::isfinite(lower) || !std::isfinite(upper)) return twoPoint();
  // Anchors at 2.3 and 5.6 take in candles 2 to 6, five in all; with only five candles in the list
  // the window ends at index 4.
  const double from = std::max(std::floor(lower), 0.0);
  const double to = std::min(double(candles.size()) - 1, std::ceil(upper));
  // Also catches windows that lie wholly before or after the candles.
  if (from >= to) return twoPoint();
  double n = 0, sx = 0, sy = 0, sxx = 0, sxy = 0;
  for (auto i = qint64(from); i <= qint64(to); ++i) {
    const double x = double(i);
    const double y = candles[size_t(i)].close;
    n += 1;
    sx += x;
    sy += y;
    sxx += x * x;
    sxy += x * y;
  }
  // For closes 10, 12, 14 at indices 0, 1, 2 this is 3 * 5 - 9 = 6, the slope (3 * 40 - 3 * 36) /
  // 6 = 2 and the intercept (36 - 3 * 2) / 3 = 10.
  const double d = n * sxx - sx * sx;
  Fit fit;
  fit.slope = std::fabs(d) >= 1e-9 ? (n * sxy - sx * sy) / d : 0;
  fit.intercept = (sy - sx * fit.slope) / n;
  // Needs a second pass, because the residuals depend on the finished slope and intercept. The
  // mean divides by n, not n - 1.
  double squares = 0;
  for (auto i = qint64(from); i <= qint64(to); ++i) {
    const double r = candles[size_t(i)].close - fit.at(double(i));
    squares += r * r;
  }
  fit.deviation = std::sqrt(squares / n);
  return fit;
}

std::optional<int> RegressionTrendObject::hitTestHandles(double index, double price, double, double priceTolerance,
                                                         double) const {
  const Fit fit = computeRegression();
  if (DrawingGeometry::nearAnchor(index, price, {start().index, fit.at(start().index)}, priceTolerance)) return 0;
  if (DrawingGeometry::nearAnchor(index, price, {end().index, fit.at(end().index)}, priceTolerance)) return 1;
  return std::nullopt;
}

void RegressionTrendObject::updateHandle(int handle, double index, double price) {
  // The pointer's price is stored, but it shapes the line only when the fit falls back to the two
  // anchors; otherwise just the index counts.
  setAnchor(handle == 0 ? 0 : 1, {index, price});
}

bool RegressionTrendObject::hitTest(double index, double price) const {
  const Fit fit = computeRegression();
  return nearSegment({start().index, fit.at(start().index)}, {end().index, fit.at(end().index)}, index, price);
}

void RegressionTrendObject::paintGuides(QPainter& canvas) const {
  if (!mapper()) return;
  const QRectF rect = mapper()->chartRect();
  canvas.setPen(DrawingPainting::pen(DrawingPainting::faded(color, 0.5), 1));
  for (double index : {start().index, end().index}) {
    const double x = mapper()->indexToScreenX(index);
    if (DrawingGeometry::usable(QPointF(x, 0))) canvas.drawLine(QPointF(x, rect.top()), QPointF(x, rect.bottom()));
  }
}

void RegressionTrendObject::paint(QPainter& canvas, const ToScreen& toScreen) {
  // Anchors that cannot be placed draw nothing, guides included.
  if (!this->canvas(start(), toScreen) || !this->canvas(end(), toScreen)) return;
  // Identical anchors span no line, so only the guides appear, whatever showGuides_ says.
  if (start() == end()) {
    paintGuides(canvas);
    return finishPaint(canvas, toScreen);
  }
  const Fit fit = computeRegression();
  // Projects the point on the fitted line at an index, moved up or down by a price offset. The
  // projection can fail, so every result is checked before use.
  const auto on = [&](double index, double offset) { return this->canvas({index, fit.at(index) + offset}, toScreen); };
  const std::optional<QPointF> a = on(start().index, 0);
  const std::optional<QPointF> b = on(end().index, 0);
  if (!a || !b) return;
  const QPen pen = DrawingPainting::pen(color, strokeWidth());
  if (lineStyle == LineStyle::solid) {
    canvas.setPen(pen);
    canvas.drawLine(*a, *b);
  } else {
    DrawingPainting::dashedLine(canvas, *a, *b, pen, lineStyle == LineStyle::dashed ? 6 : 1, 4);
  }
  if (fit.deviation > 0) {
    // A deviation of 1.5 puts the band edges 3 above and 3 below the line. If one of the four
    // corners has no position, both bands are dropped.
    const double o = kBandDeviations * fit.deviation;
    const auto u1 = on(start().index, o), u2 = on(end().index, o);
    const auto l1 = on(start().index, -o), l2 = on(end().index, -o);
    if (u1 && u2 && l1 && l2) {
      const QColor upper = QColor::fromRgba(0xFF2E8BFF);
      const QColor lower = QColor::fromRgba(0xFFE35A5A);
      DrawingPainting::fill(canvas, {*u1, *u2, *b, *a}, DrawingPainting::faded(upper, 0.12));
      canvas.setPen(DrawingPainting::pen(upper, strokeWidth()));
      canvas.drawLine(*u1, *u2);
      DrawingPainting::fill(canvas, {*a, *b, *l2, *l1}, DrawingPainting::faded(lower, 0.12));
      canvas.setPen(DrawingPainting::pen(lower, strokeWidth()));
      canvas.drawLine(*l1, *l2);
    }
  }
  if (showGuides_) paintGuides(canvas);
  finishPaint(canvas, toScreen);
}

void RegressionTrendObject::paintSelection(QPainter& canvas, const ToScreen& toScreen) {
  const Fit fit = computeRegression();
  const std::optional<QPointF> a = this->canvas({start().index, fit.at(start().index)}, toScreen);
  const std::optional<QPointF> b = this->canvas({end().index, fit.at(end().index)}, toScreen);
  if (a && b) DrawingPainting::handles(canvas, {*a, *b}, color);
}

DrawingObject::Ptr RegressionTrendObject::copyWith(ChartDataPoint end, ChartDataPoint start) const {
  // Built on the start and then updated to the end, like a drawing being placed. The style is
  // copied field by field, so a new style field has to be added here too.
  auto copy = std::make_shared<RegressionTrendObject>(mapper(), start, false);
  copy->update(end.index, end.price);
  copy->color = color;
  copy->setStrokeWidth(strokeWidth());
  copy->lineStyle = lineStyle;
  return copy;
}

}  // namespace kw
