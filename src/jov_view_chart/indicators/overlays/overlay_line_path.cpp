/*
 * Maps a series of optional prices to pane coordinates and strokes it as one clipped pen path. The
 * vertical scale comes from the caller's bounds, which boundsOf can supply from a series.
 */
#include "jov_view_chart/indicators/overlays/overlay_line_path.h"

#include "jov_view_chart/indicators/indicator_line_path.h"

#include <QPen>

#include <algorithm>
#include <cmath>

namespace kw {

std::optional<JovPriceBounds> OverlayLinePath::boundsOf(const Series& series) {
  std::optional<JovPriceBounds> bounds;
  for (const std::optional<double>& v : series) {
    if (!v || !std::isfinite(*v)) continue;
    bounds = bounds ? JovPriceBounds{std::max(bounds->max, *v), std::min(bounds->min, *v)} : JovPriceBounds{*v, *v};
  }
  return bounds;
}

double OverlayLinePath::yFor(const QRectF& rect, const JovPriceBounds& bounds, double value, bool centreFlatRange) {
  double span = bounds.max - bounds.min;
  // This test must precede the substitution below, which would otherwise hide a zero span from it.
  if (centreFlatRange && (span == 0 || !std::isfinite(span))) return rect.center().y();
  if (std::abs(span) < 1e-12) span = 1;
  // Prices grow upward and y grows downward, hence max minus value: with bounds 100 to 50 and a
  // height of 200, a value of 75 lies 100 below the top.
  return rect.top() + (bounds.max - value) * rect.height() / span;
}

void OverlayLinePath::stroke(QPainter& painter, const QRectF& rect, const Series& series, bool held,
                             qint64 startIndex, qint64 visibleCount, double candleWidth, double scrollOffset,
                             const JovPriceBounds& bounds, const Look& look) {
  if (!std::isfinite(bounds.max) || !std::isfinite(bounds.min)) return;
  IndicatorPenPath pen;
  for (qint64 j = 0; j < visibleCount; ++j) {
    const qint64 e = startIndex + j;
    // With startIndex 100 and j 5, a held series is read at 105 and a visible one at 5; x uses 105
    // in both cases.
    const qint64 at = held ? e : j;
    if (at < 0 || at >= qint64(series.size())) continue;
    const std::optional<double>& value = series[size_t(at)];
    if (!value || !std::isfinite(*value)) {
      // When gaps are bridged the pen stays down, so the next present point joins the last one
      // across the gap.
      if (!look.bridgeGaps) pen.lift();
      continue;
    }
    const double x = IndicatorLinePath::candleX(rect, e, candleWidth, scrollOffset);
    if (!IndicatorLinePath::nearPane(rect, x, candleWidth)) {
      pen.lift();
      continue;
    }
    // A value far outside the range would hand the rasteriser huge
    // coordinates; the clip hides everything past a few pane heights anyway.
    const double reach = 4 * rect.height() + 4;
    const double y = std::clamp(yFor(rect, bounds, *value, look.centreFlatRange), rect.top() - reach, rect.bottom() + reach);
    pen.add(QPointF(x, y));
  }
  IndicatorLinePath::drawClipped(painter, rect, pen.path(), QPen(look.color, look.width));
}

}  // namespace kw
