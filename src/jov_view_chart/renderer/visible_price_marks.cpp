#include "jov_view_chart/renderer/visible_price_marks.h"

#include "jov_view_chart/renderer/chart_axis_format.h"
#include "jov_view_chart/renderer/chart_paint.h"
#include "jov_view_chart/renderer/chart_text_painter.h"
#include "jov_view_chart/renderer/painter_save.h"

#include <QPainter>

#include <algorithm>
#include <cmath>
#include <optional>

namespace kw {

std::vector<VisiblePriceMark> VisiblePriceMarks::layout(const ChartTextPainter& text, const QRectF& rect,
                                                        std::span<const KLineEntity> visible, qint64 start,
                                                        const JovPriceBounds& bounds, int decimals, double scrollOffset,
                                                        double candleWidth, const VisiblePriceMarkCover& cover) {
  std::vector<VisiblePriceMark> marks;
  const double range = bounds.max - bounds.min;
  if (visible.empty() || !(range > 0) || !std::isfinite(range) || !(rect.width() > 0) || !(rect.height() > 0)) {
    return marks;
  }
  std::optional<size_t> highest;
  std::optional<size_t> lowest;
  for (size_t i = 0; i < visible.size(); ++i) {
    if (std::isfinite(visible[i].high) && (!highest || visible[i].high > visible[*highest].high)) highest = i;
    if (std::isfinite(visible[i].low) && (!lowest || visible[i].low < visible[*lowest].low)) lowest = i;
  }
  const auto add = [&](size_t i, double price) {
    const double y = rect.top() + (bounds.max - price) / range * rect.height();
    if (!(y >= rect.top() && y <= rect.bottom())) return;
    const qint64 index = start + static_cast<qint64>(i);
    const double x = rect.left() + (static_cast<double>(index) - scrollOffset + 0.5) * candleWidth;
    if (!std::isfinite(x)) return;
    VisiblePriceMark mark;
    mark.index = index;
    mark.price = price;
    mark.lineStart = QPointF(x, y);
    mark.text = ChartAxisFormat::formatAxisPrice(decimals, price);
    const QSizeF size = text.layout(mark.text, kFontSize, Qt::white).size;
    const double least = rect.top() + std::max(0.0, cover.topInset);
    const double top = std::clamp(y - size.height() / 2, least, std::max(least, rect.bottom() - size.height()));
    mark.textTopLeft = QPointF(x + kLineLength + kTextGap, top);
    if (!cover.panel.isEmpty() && cover.panel.intersects(QRectF(mark.textTopLeft, size))) {
      mark.textTopLeft.setX(cover.panel.right() + kTextGap);
    }
    marks.push_back(std::move(mark));
  };
  if (highest) add(*highest, visible[*highest].high);
  const bool sameMark =
      highest && lowest && *highest == *lowest && std::fabs(visible[*highest].high - visible[*lowest].low) < kSamePrice;
  if (lowest && !sameMark) add(*lowest, visible[*lowest].low);
  return marks;
}

void VisiblePriceMarks::paint(QPainter& painter, const ChartTextPainter& text, const QRectF& rect,
                              std::span<const KLineEntity> visible, qint64 start, const JovPriceBounds& bounds,
                              int decimals, double scrollOffset, double candleWidth, const VisiblePriceMarkCover& cover) {
  const std::vector<VisiblePriceMark> marks =
      layout(text, rect, visible, start, bounds, decimals, scrollOffset, candleWidth, cover);
  if (marks.empty()) return;
  PainterSave saved(painter);
  painter.setClipRect(rect, Qt::IntersectClip);
  QPen pen = chartPen(Qt::white, 1);
  pen.setCapStyle(Qt::RoundCap);
  for (const VisiblePriceMark& mark : marks) {
    painter.setPen(pen);
    painter.drawLine(mark.lineStart, mark.lineStart + QPointF(kLineLength, 0));
    ChartTextPainter::paint(painter, text.layout(mark.text, kFontSize, Qt::white), mark.textTopLeft);
  }
}

}  // namespace kw
