#include "jov_view_chart/renderer/chart_paint.h"

#include <algorithm>
#include <cmath>

namespace kw {

QColor chartColorAtOpacity(QColor color, double opacity) {
  const double x = std::isnan(opacity) ? 1.0 : std::clamp(opacity, 0.0, 1.0);
  color.setAlpha(static_cast<int>(std::round(255.0 * x)));
  return color;
}

QColor chartColorAtOpacity(quint32 argb, double opacity) {
  return chartColorAtOpacity(QColor::fromRgba(argb), opacity);
}

QPen chartPen(QColor color, double width) {
  QPen pen(color, width);
  pen.setCapStyle(Qt::FlatCap);
  pen.setJoinStyle(Qt::MiterJoin);
  return pen;
}

const QPen& ChartPenCache::pen(const QColor& color) {
  const QRgb key = color.rgba();
  for (const auto& [rgba, pen] : pens_) {
    if (rgba == key) return pen;
  }
  // Strategy bar colours can bring many: the oldest pen makes room.
  if (pens_.size() == kMaxPens) pens_.erase(pens_.begin());
  if (pens_.capacity() < kMaxPens) pens_.reserve(kMaxPens);
  pens_.emplace_back(key, chartPen(color, width_));
  return pens_.back().second;
}

}  // namespace kw
