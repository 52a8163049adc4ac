#include "jov_view_chart/indicators/indicator_line_path.h"

#include <QPainter>
#include <QPen>

#include <algorithm>
#include <cmath>
#include <vector>

namespace kw {

double IndicatorLinePath::mapY(const QRectF& rect, double maximum, double minimum, double value) {
  const double range = maximum - minimum;
  if (range == 0 || std::abs(range) < 1e-12 || !std::isfinite(range)) return rect.center().y();
  return rect.top() + rect.height() * (maximum - value) / range;
}

double IndicatorLinePath::candleX(const QRectF& rect, qint64 index, double width, double scrollOffset) {
  const double offset = std::isfinite(scrollOffset) ? scrollOffset : 0.0;
  return (double(index) - offset) * width + rect.left() + width / 2;
}

void IndicatorLinePath::drawClipped(QPainter& painter, const QRectF& rect, const QPainterPath& path, const QPen& pen) {
  if (path.isEmpty()) return;
  painter.save();
  painter.setClipRect(rect);
  painter.setRenderHint(QPainter::Antialiasing, true);
  painter.setBrush(Qt::NoBrush);
  painter.setPen(pen);
  stroke(painter, path);
  painter.restore();
}

void IndicatorLinePath::stroke(QPainter& painter, const QPainterPath& path) {
  const QPen& pen = painter.pen();
  if (pen.style() != Qt::SolidLine || pen.capStyle() != Qt::SquareCap || pen.widthF() <= 1.0) {
    painter.drawPath(path);
    return;
  }
  std::vector<QLineF> segments;
  segments.reserve(size_t(path.elementCount()));
  QPointF from;
  for (int i = 0; i < path.elementCount(); ++i) {
    const QPainterPath::Element element = path.elementAt(i);
    if (element.isCurveTo()) {
      painter.drawPath(path);
      return;
    }
    const QPointF to(element.x, element.y);
    if (element.isLineTo()) segments.emplace_back(from, to);
    from = to;
  }
  painter.drawLines(segments.data(), int(segments.size()));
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
    const double x = candleX(rect, startIndex + qint64(j), width, scrollOffset);
    const bool outside = !nearPane(rect, x, width);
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
  for (size_t l = 0; l < lines.size(); ++l) {
    if (lines[l].shown) drawClipped(painter, rect, pens[l].path(), QPen(lines[l].color, lineWidth));
  }
}

}  // namespace kw
