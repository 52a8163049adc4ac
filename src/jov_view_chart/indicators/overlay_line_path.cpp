/*
 * Turns a series of optional values into one clipped polyline over the price pane. stroke walks
 * the visible candles, places each usable value with xFor and yFor, and paints the collected path
 * once at the end. boundsOf gives a series' price range in the form yFor and stroke take.
 */
#include "jov_view_chart/indicators/overlay_line_path.h"

#include <QPainter>
#include <QPainterPath>
#include <QPen>

#include <algorithm>
#include <cmath>

namespace kw {

std::optional<JovPriceBounds> OverlayLinePath::boundsOf(const Series& series) {
  std::optional<JovPriceBounds> bounds;
  for (const std::optional<double>& v : series) {
    if (!v || !std::isfinite(*v)) continue;
    // Values 3, absent, 5 give max 5 and min 3; a series with no finite value leaves the result
    // empty.
    bounds = bounds ? JovPriceBounds{std::max(bounds->max, *v), std::min(bounds->min, *v)} : JovPriceBounds{*v, *v};
  }
  return bounds;
}

double OverlayLinePath::yFor(const QRectF& rect, const JovPriceBounds& bounds, double value, bool centreFlatRange) {
  double span = bounds.max - bounds.min;
  // Tested before the substitution below, which would give a flat range a span of 1 and put its
  // value at the top edge.
  if (centreFlatRange && (span == 0 || !std::isfinite(span))) return rect.center().y();
  if (std::abs(span) < 1e-12) span = 1;
  return rect.top() + (bounds.max - value) * rect.height() / span;
}

double OverlayLinePath::xFor(const QRectF& rect, qint64 index, double candleWidth, double scrollOffset) {
  const double offset = std::isfinite(scrollOffset) ? scrollOffset : 0.0;
  return (double(index) - offset) * candleWidth + rect.left() + candleWidth / 2;
}

void OverlayLinePath::stroke(QPainter& painter, const QRectF& rect, const Series& series, bool held,
                             qint64 startIndex, qint64 visibleCount, double candleWidth, double scrollOffset,
                             const JovPriceBounds& bounds, const Look& look) {
  if (!std::isfinite(bounds.max) || !std::isfinite(bounds.min)) return;
  QPainterPath path;
  bool penDown = false;
  for (qint64 j = 0; j < visibleCount; ++j) {
    const qint64 e = startIndex + j;
    // A held series is indexed by position in the whole list, any other by place in the view; x
    // uses e for both.
    const qint64 at = held ? e : j;
    if (at < 0 || at >= qint64(series.size())) continue;
    const std::optional<double>& value = series[size_t(at)];
    if (!value || !std::isfinite(*value)) {
      if (!look.bridgeGaps) penDown = false;
      continue;
    }
    const double x = xFor(rect, e, candleWidth, scrollOffset);
    if (x < rect.left() - candleWidth || x > rect.right() + candleWidth) {
      // Leaving the pane lifts the pen even when gaps are bridged.
      penDown = false;
      continue;
    }
    // A value far outside the range would hand the rasteriser huge
    // coordinates; the clip hides everything past a few pane heights anyway.
    const double reach = 4 * rect.height() + 4;
    const double y = std::clamp(yFor(rect, bounds, *value, look.centreFlatRange), rect.top() - reach, rect.bottom() + reach);
    if (penDown) {
      path.lineTo(x, y);
    } else {
      path.moveTo(x, y);
    }
    penDown = true;
  }
  // A lone moveTo counts as empty in Qt, so a single point paints nothing.
  if (path.isEmpty()) return;
  painter.save();
  painter.setClipRect(rect);
  painter.setRenderHint(QPainter::Antialiasing, true);
  painter.setPen(QPen(look.color, look.width));
  painter.setBrush(Qt::NoBrush);
  painter.drawPath(path);
  painter.restore();
}

}  // namespace kw
