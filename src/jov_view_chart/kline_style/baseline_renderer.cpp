#include "jov_view_chart/kline_style/baseline_renderer.h"

#include "jov_view_chart/core/jov_chart_style.h"
#include "jov_view_chart/renderer/chart_paint.h"
#include "jov_view_chart/renderer/dashed_line.h"
#include "jov_view_chart/renderer/painter_save.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <cmath>
#include <optional>
#include <vector>

namespace kw {
namespace {

constexpr double kMinRange = 1e-12;
constexpr quint32 kBaseLineColor = 0xFF797979;
constexpr double kBaseLineOpacity = 0.8;
constexpr double kBaseDash = 5;
constexpr double kLineWidth = 1.5;

// The closed areas between the close and the base line, one list per side,
// and each side's line.
class BaselineSides {
 public:
  explicit BaselineSides(double baseY) : baseY_(baseY) {}

  void add(QPointF point) {
    const bool above = point.y() <= baseY_;  // a close at the base counts as above
    if (!previous_) {
      startSegment(above, point);
    } else if (above == previousAbove_) {
      segment_.lineTo(point);
      line(above).lineTo(point);
    } else {
      const double cx =
          previous_->x() + (point.x() - previous_->x()) * (baseY_ - previous_->y()) / (point.y() - previous_->y());
      segment_.lineTo(cx, baseY_);
      line(previousAbove_).lineTo(cx, baseY_);
      closeSegment(cx);
      startSegment(above, QPointF(cx, baseY_));
      segment_.lineTo(point);
      line(above).lineTo(point);
    }
    previous_ = point;
    previousAbove_ = above;
  }

  void finish() {
    if (previous_) closeSegment(previous_->x());
  }

  const std::optional<QPointF>& last() const { return previous_; }
  bool lastAbove() const { return previousAbove_; }
  const std::vector<QPainterPath>& segments(bool above) const { return above ? upperSegments_ : lowerSegments_; }
  const QPainterPath& linePath(bool above) const { return above ? upperLine_ : lowerLine_; }

 private:
  QPainterPath& line(bool above) { return above ? upperLine_ : lowerLine_; }

  void startSegment(bool above, QPointF point) {
    segmentAbove_ = above;
    segment_ = QPainterPath();
    segment_.moveTo(point.x(), baseY_);
    segment_.lineTo(point);
    hasSegment_ = true;
    line(above).moveTo(point);
  }

  void closeSegment(double x) {
    if (!hasSegment_) return;
    segment_.lineTo(x, baseY_);
    segment_.closeSubpath();
    (segmentAbove_ ? upperSegments_ : lowerSegments_).push_back(segment_);
    hasSegment_ = false;
  }

  double baseY_;
  QPainterPath upperLine_;
  QPainterPath lowerLine_;
  std::vector<QPainterPath> upperSegments_;
  std::vector<QPainterPath> lowerSegments_;
  QPainterPath segment_;
  bool hasSegment_ = false;
  bool segmentAbove_ = true;
  std::optional<QPointF> previous_;
  bool previousAbove_ = true;
};

QLinearGradient fade(QPointF from, QPointF to, const QColor& color) {
  QLinearGradient gradient(from, to);
  gradient.setColorAt(0.0, chartColorAtOpacity(color, 0.35));
  gradient.setColorAt(1.0, chartColorAtOpacity(color, 0.05));
  return gradient;
}

}  // namespace

void BaselineRenderer::drawKLine(QPainter& painter, const KLineFrame& frame) const {
  if (!frame.drawable() || frame.candles.empty() || std::fabs(frame.range()) < kMinRange) return;
  // The base is the first visible close; a slice without one has nothing to draw.
  std::optional<double> basePrice;
  for (const KLineEntity& candle : frame.candles) {
    if (std::isfinite(candle.close)) {
      basePrice = candle.close;
      break;
    }
  }
  if (!basePrice) return;
  const QRectF& rect = frame.rect;
  const double baseY = frame.clampedY(*basePrice);
  PainterSave saved(painter);
  painter.setClipRect(rect, Qt::IntersectClip);

  DashedLine::draw(painter, QPointF(rect.left(), baseY), QPointF(rect.right(), baseY),
                   chartPen(chartColorAtOpacity(kBaseLineColor, kBaseLineOpacity), 1), kBaseDash, kBaseDash);

  const double margin = kLineMarginCandles * frame.candleWidth;
  BaselineSides sides(baseY);
  frame.forEachClosePoint(margin, [&sides](qint64, QPointF point) { sides.add(point); });
  sides.finish();
  if (!sides.last()) return;

  const QPointF top(rect.center().x(), rect.top());
  const QPointF bottom(rect.center().x(), rect.bottom());
  painter.setPen(Qt::NoPen);
  painter.setBrush(fade(top, bottom, style().upColor));
  for (const QPainterPath& segment : sides.segments(true)) painter.drawPath(segment);
  painter.setBrush(fade(bottom, top, style().downColor));
  for (const QPainterPath& segment : sides.segments(false)) painter.drawPath(segment);
  painter.setBrush(Qt::NoBrush);
  painter.setPen(chartPen(style().upColor, kLineWidth));
  painter.drawPath(sides.linePath(true));
  painter.setPen(chartPen(style().downColor, kLineWidth));
  painter.drawPath(sides.linePath(false));
  drawEndDot(painter, *sides.last(), sides.lastAbove() ? style().upColor : style().downColor);
}

}  // namespace kw
