#include "jov_view_chart/indicators/indicator_line_path.h"

#include <QPainter>
#include <QPen>

#include <algorithm>
#include <cmath>

namespace kw {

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

void IndicatorLinePath::strokeLines(QPainter& painter, std::span<const IndicatorLine> lines, size_t visibleCount,
                                    qint64 firstIndex, qint64 startIndex, const QRectF& rect, double width,
                                    double scrollOffset, const std::function<double(double)>& mapY,
                                    double lineWidth) {
  std::vector<IndicatorPenPath> pens(lines.size());
  for (size_t j = 0; j < visibleCount; ++j) {
    const qint64 index = firstIndex + qint64(j);
    const double x = (double(startIndex + qint64(j)) - scrollOffset) * width + rect.left() + width / 2;
    const bool outside = !std::isfinite(x) || x < rect.left() - width || x > rect.right() + width;
    for (size_t l = 0; l < lines.size(); ++l) {
      if (!lines[l].shown) continue;
      const auto& series = lines[l].series;
      const bool present = index >= 0 && index < qint64(series.size()) && series[size_t(index)] &&
                           std::isfinite(*series[size_t(index)]);
      if (outside || !present) {
        pens[l].lift();
      } else {
        pens[l].add(QPointF(x, mapY(*series[size_t(index)])));
      }
    }
  }
  painter.save();
  painter.setClipRect(rect);
  painter.setRenderHint(QPainter::Antialiasing, true);
  painter.setBrush(Qt::NoBrush);
  for (size_t l = 0; l < lines.size(); ++l) {
    if (!lines[l].shown || pens[l].path().isEmpty()) continue;
    painter.setPen(QPen(lines[l].color, lineWidth));
    painter.drawPath(pens[l].path());
  }
  painter.restore();
}

}  // namespace kw
