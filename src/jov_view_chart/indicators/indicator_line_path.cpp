#include "jov_view_chart/indicators/indicator_line_path.h"

#include <algorithm>
#include <cmath>

namespace kw {

QPainterPath IndicatorLinePath::build(const std::vector<std::optional<double>>& series, size_t visibleCount,
                                      qint64 firstIndex, qint64 startIndex, const QRectF& rect, double width,
                                      double scrollOffset, const std::function<double(double)>& mapY) {
  IndicatorPenPath pen;
  for (size_t j = 0; j < visibleCount; ++j) {
    const qint64 index = firstIndex + qint64(j);
    if (index < 0 || index >= qint64(series.size())) continue;
    const std::optional<double>& value = series[size_t(index)];
    if (!value || !std::isfinite(*value)) {
      pen.lift();
      continue;
    }
    const double x = (double(startIndex + qint64(j)) - scrollOffset) * width + rect.left() + width / 2;
    if (x < rect.left() - width || x > rect.right() + width) {
      pen.lift();
      continue;
    }
    pen.add(QPointF(x, mapY(*value)));
  }
  return pen.path();
}

double IndicatorLinePath::mapY(const QRectF& rect, double maximum, double minimum, double value) {
  const double range = maximum - minimum;
  if (range == 0 || std::abs(range) < 1e-12 || !std::isfinite(range)) return rect.center().y();
  return rect.top() + rect.height() * (maximum - value) / range;
}

std::optional<double> IndicatorLinePath::valueAtY(const JovPriceBounds& bounds, const QRectF& paneRect, double y) {
  const double height = paneRect.bottom() - paneRect.top();
  if (!(height > 0)) return std::nullopt;
  const double t = std::clamp((y - paneRect.top()) / height, 0.0, 1.0);
  return bounds.max - t * (bounds.max - bounds.min);
}

}  // namespace kw
