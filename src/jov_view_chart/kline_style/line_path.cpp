#include "jov_view_chart/kline_style/line_path.h"

#include "jov_view_chart/renderer/chart_paint.h"

#include <QPainter>

#include <algorithm>
#include <optional>

namespace kw {
namespace {

constexpr double kLineWidth = 1.5;

}  // namespace

LinePath LinePath::throughCloses(const KLineFrame& frame, double margin, Shape shape) {
  LinePath path;
  frame.forEachClosePoint(margin, [&](qint64 i, QPointF point) {
    if (i == 0) {
      path.moveTo(point);
      return;
    }
    const std::optional<QPointF> before = frame.closePoint(i - 1);
    if (shape == Shape::steps && !before) return;
    if (path.boundsEmpty() && before) path.moveTo(*before);
    if (shape == Shape::straight) {
      path.lineTo(point);
      return;
    }
    const double xs = std::clamp(point.x(), frame.rect.left() - margin, frame.rect.right() + margin);
    path.lineTo(QPointF(xs, before->y()));
    path.lineTo(QPointF(xs, point.y()));
  });
  return path;
}

void LinePath::include(QPointF point) {
  if (!hasPoint_) {
    minX_ = maxX_ = point.x();
    minY_ = maxY_ = point.y();
    hasPoint_ = true;
    return;
  }
  minX_ = std::min(minX_, point.x());
  maxX_ = std::max(maxX_, point.x());
  minY_ = std::min(minY_, point.y());
  maxY_ = std::max(maxY_, point.y());
}

void LinePath::moveTo(QPointF point) {
  include(point);
  path_.moveTo(point);
}

void LinePath::lineTo(QPointF point) {
  include(point);
  path_.lineTo(point);
}

void LinePath::strokeWithEndDot(QPainter& painter, QColor color, const KLineFrame& frame, double margin) const {
  if (boundsEmpty() || frame.candles.empty()) return;
  painter.setPen(chartPen(color, kLineWidth));
  painter.setBrush(Qt::NoBrush);
  painter.drawPath(path_);
  const std::optional<QPointF> last = frame.closePoint(static_cast<qint64>(frame.candles.size()) - 1);
  if (!last || !(last->x() >= frame.rect.left() - margin && last->x() <= frame.rect.right() + margin)) return;
  KLineRenderer::drawEndDot(painter, *last, color);
}

}  // namespace kw
