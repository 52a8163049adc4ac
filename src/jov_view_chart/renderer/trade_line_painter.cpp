#include "jov_view_chart/renderer/trade_line_painter.h"

#include "jov_view_chart/renderer/chart_paint.h"
#include "jov_view_chart/renderer/dashed_line.h"
#include "jov_view_chart/renderer/painter_save.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace kw {

std::vector<TradeLinePaintState> TradeLinePainter::activeTradeLines(const std::vector<JovTradeLine>& lines,
                                                                    std::optional<int> draggingIndex,
                                                                    const std::optional<JovTradeLine>& draggingOrigin,
                                                                    std::optional<double> previewPrice) {
  const bool dragging = draggingIndex && draggingOrigin && previewPrice;
  std::vector<TradeLinePaintState> states;
  const auto keep = [&states](TradeLinePaintState state) {
    if (state.line.visible && std::isfinite(state.line.price)) states.push_back(std::move(state));
  };
  for (size_t i = 0; i < lines.size(); ++i) {
    if (dragging && static_cast<qint64>(i) == *draggingIndex) {
      keep({*draggingOrigin, true, false});
      keep({lines[i].copyWith({.price = *previewPrice}), false, true});
    } else {
      keep({lines[i], false, false});
    }
  }
  return states;
}

QColor TradeLinePainter::lineColor(const JovTradeLine& line) {
  const double opacity = std::isnan(line.opacity) ? 1.0 : std::clamp(line.opacity, 0.0, 1.0);
  QColor color = QColor::fromRgba(line.color);
  color.setAlpha(std::clamp(static_cast<int>(std::round(color.alpha() * opacity)), 0, 255));
  return color;
}

std::optional<double> TradeLinePainter::lineY(const QRectF& mainRect, const JovPriceBounds& bounds, double price) {
  double range = bounds.max - bounds.min;
  if (range == 0) range = kFlatRange;
  const double y = mainRect.top() + (bounds.max - price) / range * mainRect.height();
  if (!(y >= mainRect.top() && y <= mainRect.bottom())) return std::nullopt;
  return y;
}

void TradeLinePainter::paint(QPainter& painter, const QRectF& mainRect, const JovPriceBounds& bounds,
                             const std::vector<TradeLinePaintState>& states) {
  if (states.empty() || !(mainRect.height() > 0)) return;
  PainterSave saved(painter);
  for (const TradeLinePaintState& state : states) {
    const std::optional<double> y = lineY(mainRect, bounds, state.line.price);
    if (!y) continue;
    const QPen pen = chartPen(lineColor(state.line), kLineWidth);
    const QPointF from(mainRect.left(), *y);
    const QPointF to(mainRect.right(), *y);
    switch (state.line.strokeStyle) {
      case JovTradeLineStrokeStyle::solid:
        painter.setPen(pen);
        painter.drawLine(from, to);
        break;
      case JovTradeLineStrokeStyle::dashed:
        DashedLine::draw(painter, from, to, pen, kDashedDash, kGap);
        break;
      case JovTradeLineStrokeStyle::dotted:
        DashedLine::draw(painter, from, to, pen, kDottedDash, kGap);
        break;
    }
  }
}

}  // namespace kw
